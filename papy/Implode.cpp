// The compressor of the PKWARE Data Compression Library's compressed format.
#include "papy/Implode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "papy/DclCodeLengths.h"

namespace Tarn {
namespace Papy {
namespace {

// Format notes for the writer.
//
// Bits go into each byte from its least significant bit up, starting at the third byte (the two
// before are the literal mode and the dictionary code). Plain numbers go least significant bit
// first; a prefix code is kept as its "code value", its first bit in bit 0, so every field of a
// token is ORed into a bit buffer above the bits already there.
//
// A token is a flag bit, 0 for a literal and 1 for a copy: a length (class code, then extra
// bits), then the distance less one as a high part (prefix code) and low bits (2 of them for a
// copy of length 2, as many as the dictionary code otherwise). The end code is a copy of length
// 519 with no distance. Every code is fixed, so what a token costs is known before it is chosen,
// whatever came before it.

constexpr std::uint32_t kLongestCopy = 518;
constexpr std::uint32_t kEndLength = 519;
// A copy of length 2 has 2 low distance bits and 64 high parts: it reaches 256 bytes at most.
constexpr std::uint32_t kShortCopyReach = 256;
constexpr std::uint32_t kShortCopyLowBits = 2;
constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;

using Dcl::kAsciiCode;
using Dcl::kDistanceCode;
using Dcl::kLengthCode;

// Codes as the format's own tables print them (0x20 is the space, 0x65 the letter e).
static_assert(kLengthCode.value[0] == 0x03 && kLengthCode.value[1] == 0x05 &&
                  kLengthCode.value[10] == 0x08 && kLengthCode.value[15] == 0x00,
              "length codes");
static_assert(kDistanceCode.value[0] == 0x03 && kDistanceCode.value[1] == 0x0D &&
                  kDistanceCode.value[22] == 0x42 && kDistanceCode.value[63] == 0x00,
              "distance codes");
static_assert(kAsciiCode.value[0x20] == 0x000F && kAsciiCode.value[0x65] == 0x001B &&
                  kAsciiCode.value[0x00] == 0x0490 && kAsciiCode.value[0xFF] == 0x0000,
              "ASCII literal codes");

struct LengthTable {
  std::uint8_t lengthClass[kEndLength + 1];
  std::uint8_t bits[kEndLength + 1];  // class code and extra bits
};

constexpr LengthTable MakeLengthTable() {
  LengthTable t{};
  for (std::uint32_t c = 0; c < 16; ++c) {
    const std::uint32_t first = Dcl::kLengthBase[c];
    const std::uint32_t count = 1u << Dcl::kLengthExtraBits[c];
    for (std::uint32_t length = first; length < first + count && length <= kEndLength; ++length) {
      t.lengthClass[length] = static_cast<std::uint8_t>(c);
      t.bits[length] =
          static_cast<std::uint8_t>(Dcl::kLengthCodeLength[c] + Dcl::kLengthExtraBits[c]);
    }
  }
  return t;
}

constexpr LengthTable kLengths = MakeLengthTable();

// What one call's tokens cost and how they are written, for its literal mode and dictionary.
struct Coder {
  std::uint32_t dictionaryBits;  // the header's dictionary code: low distance bits
  std::uint32_t window;
  std::uint8_t literalBits[256];    // flag included
  std::uint32_t literalValue[256];  // flag included, ready for the bit buffer

  explicit Coder(const ImplodeOptions& options) {
    switch (options.dictionarySize) {
      case 1024:
        dictionaryBits = 4;
        break;
      case 2048:
        dictionaryBits = 5;
        break;
      case 4096:
        dictionaryBits = 6;
        break;
      default:
        throw std::invalid_argument("dictionary size not 1024, 2048 or 4096");
    }
    window = options.dictionarySize;
    const bool ascii = options.literals == ImplodeLiterals::kAscii;
    for (std::uint32_t b = 0; b < 256; ++b) {
      literalBits[b] = static_cast<std::uint8_t>(1 + (ascii ? Dcl::kAsciiCodeLength[b] : 8));
      literalValue[b] = (ascii ? std::uint32_t{kAsciiCode.value[b]} : b) << 1;
    }
  }

  std::uint32_t CopyBits(std::uint32_t length, std::uint32_t distance) const {
    const std::uint32_t low = length == 2 ? kShortCopyLowBits : dictionaryBits;
    return 1 + kLengths.bits[length] + Dcl::kDistanceCodeLength[(distance - 1) >> low] + low;
  }
};

// Collects bits least significant first, stores them four bytes at a time into a small buffer
// and appends that to the output whenever it fills: the output then never holds room for the
// longest stream the input could give, which would be written twice.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out), next_(chunk_) {}

  // n <= 32 bits; the buffer holds fewer than 32 before, so it never overflows.
  void Put(std::uint32_t value, std::uint32_t n) {
    buffer_ |= std::uint64_t{value} << count_;
    count_ += n;
    if (count_ >= 32) {
      for (int b = 0; b < 4; ++b) {
        next_[b] = static_cast<std::uint8_t>(buffer_ >> (8 * b));
      }
      next_ += 4;
      buffer_ >>= 32;
      count_ -= 32;
      if (next_ == chunk_ + kChunk) {
        out_.insert(out_.end(), chunk_, next_);
        next_ = chunk_;
      }
    }
  }

  // Writes what is left, padded with zero bits to the byte.
  void Finish() {
    for (; count_ > 0; count_ = count_ > 8 ? count_ - 8 : 0) {
      *next_++ = static_cast<std::uint8_t>(buffer_);
      buffer_ >>= 8;
    }
    out_.insert(out_.end(), chunk_, next_);
    next_ = chunk_;
  }

 private:
  // A multiple of 4 bytes, with 4 to spare for what Finish writes.
  static constexpr std::size_t kChunk = 8192;
  std::vector<std::uint8_t>& out_;
  std::uint8_t chunk_[kChunk + 4];
  std::uint8_t* next_;
  std::uint64_t buffer_ = 0;
  std::uint32_t count_ = 0;
};

class TokenWriter {
 public:
  TokenWriter(const Coder& coder, std::vector<std::uint8_t>& out) : coder_(coder), bits_(out) {}

  void Literal(std::uint8_t byte) {
    bits_.Put(coder_.literalValue[byte], coder_.literalBits[byte]);
  }

  void Copy(std::uint32_t length, std::uint32_t distance) {
    const std::uint32_t c = kLengths.lengthClass[length];
    std::uint32_t value = 1u | std::uint32_t{kLengthCode.value[c]} << 1;
    std::uint32_t n = 1u + Dcl::kLengthCodeLength[c];
    value |= (length - Dcl::kLengthBase[c]) << n;
    n += Dcl::kLengthExtraBits[c];
    const std::uint32_t low = length == 2 ? kShortCopyLowBits : coder_.dictionaryBits;
    const std::uint32_t high = (distance - 1) >> low;
    value |= std::uint32_t{kDistanceCode.value[high]} << n;
    n += Dcl::kDistanceCodeLength[high];
    value |= ((distance - 1) & ((1u << low) - 1)) << n;
    n += low;
    bits_.Put(value, n);
  }

  // Length class 15 with all 8 extra bits set: flag 1, seven 0 bits, eight 1 bits.
  void End() {
    bits_.Put(0xFF01u, 16);
    bits_.Finish();
  }

 private:
  const Coder& coder_;
  BitWriter bits_;
};

// How many bytes from `n` on a and b share, up to `limit`; both hold `limit` bytes.
inline std::uint32_t MatchLength(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t n,
                                 std::uint32_t limit) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Eight bytes at a time: the first differing byte is the lowest set byte of their difference.
  while (n + 8 <= limit) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) {
      return n + static_cast<std::uint32_t>(__builtin_ctzll(x ^ y)) / 8;
    }
    n += 8;
  }
#endif
  while (n < limit && a[n] == b[n]) {
    ++n;
  }
  return n;
}

// Hash tables grow with the input up to 2^most heads: a small input does not pay for clearing
// a large table.
std::uint32_t HashBits(std::uint32_t size, std::uint32_t most) {
  std::uint32_t bits = 10;
  while (bits < most && (1u << bits) < size) {
    ++bits;
  }
  return bits;
}

inline std::uint32_t Hash3(const std::uint8_t* p, std::uint32_t shift) {
  const std::uint32_t key =
      std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
  return (key * 2654435761u) >> shift;
}

inline std::uint32_t Hash2(const std::uint8_t* p, std::uint32_t shift) {
  const std::uint32_t key = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
  return (key * 2654435761u) >> shift;
}

// The nearest earlier position within 256 bytes that holds the same two bytes, exactly: a head
// per hash of two bytes and a chain through the last 256 positions.
class PairChain {
 public:
  PairChain() : head_(std::size_t{1} << kBits, kNoPosition), prev_(kShortCopyReach, kNoPosition) {}

  // Positions are added in increasing order; p needs p + 1 < size.
  void Insert(const std::uint8_t* in, std::uint32_t p) {
    std::uint32_t& head = head_[Hash2(in + p, 32 - kBits)];
    prev_[p & (kShortCopyReach - 1)] = head;
    head = p;
  }

  // p needs p + 1 < size; kNoPosition when there is none.
  std::uint32_t Nearest(const std::uint8_t* in, std::uint32_t p) const {
    std::uint32_t c = head_[Hash2(in + p, 32 - kBits)];
    while (c != kNoPosition && p - c <= kShortCopyReach) {
      if (in[c] == in[p] && in[c + 1] == in[p + 1]) {
        return c;
      }
      c = prev_[c & (kShortCopyReach - 1)];
    }
    return kNoPosition;
  }

 private:
  static constexpr std::uint32_t kBits = 12;
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> prev_;
};

// Bits the literals of in[p, p + n) cost.
inline std::uint32_t LiteralRunBits(const Coder& coder, const std::uint8_t* in, std::uint32_t n) {
  std::uint32_t bits = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    bits += coder.literalBits[in[k]];
  }
  return bits;
}

// Copies of 5 bytes or more always cost less than their literals (18 bits at most against 25 at
// least); shorter ones are weighed.
constexpr std::uint32_t kAlwaysWorthIt = 5;

inline bool WorthIt(const Coder& coder, const std::uint8_t* at, std::uint32_t length,
                    std::uint32_t distance) {
  return length >= kAlwaysWorthIt ||
         coder.CopyBits(length, distance) < LiteralRunBits(coder, at, length);
}

// The longest copy inside which every position is still added to the hash tables: inside longer
// ones only the first and last positions are, which find as much in practice, at a fraction of
// the time on data with long copies.
constexpr std::uint32_t kInsertAll = 32;
constexpr std::uint32_t kInsertEdge = 8;

inline std::uint32_t Load32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// The fast level's table: per hash of three bytes, the last two positions that had it, newest
// first. One way alone finds the nearest three equal bytes, often the start of a short copy where
// the one before holds a long one: two cost a quarter of the speed and save a twentieth of the
// output on text, code and tables, a tenth on images.
constexpr std::uint32_t kFastWays = 2;
constexpr std::uint32_t kFastHashBits = 13;
// After 2^kFastMissShift positions in a row without a copy, positions are searched only every
// other one, then every third, and so on up to every eighth: sound and other data with few copies
// go faster for a few copies missed, and the step falls back to one with the first copy found.
// Without the bound, a long stretch of noise would leave the step so wide that the start of what
// follows it goes out as literals.
constexpr std::uint32_t kFastMissShift = 5;
constexpr std::uint32_t kFastLongestStep = 8;

inline void FastInsert(std::uint32_t* slot, std::uint32_t p) {
  slot[1] = slot[0];
  slot[0] = p;
}

// One slot of the table per position, its two candidates and the distance of the last copy
// (rows of an image or records of a table often continue one another), the longest copy among
// them taken at once. The heads start at position 0, a real position like any other: every
// candidate is checked against the bytes anyway.
void ParseFast(const std::uint8_t* in, std::uint32_t size, const Coder& coder,
               TokenWriter& writer) {
  static_assert(kFastWays == 2, "FastInsert keeps two ways");
  const std::uint32_t bits = HashBits(size, kFastHashBits);
  std::vector<std::uint32_t> head(std::size_t{kFastWays} << bits, 0);
  const std::uint32_t shift = 32 - bits;
  // Binary literals cost 9 bits, so every copy the format allows costs less than its literals.
  const bool weigh = coder.literalBits[0] != 9;
  std::uint32_t p = 0;
  std::uint32_t lastDistance = 1;
  std::uint32_t misses = 0;
  // Four bytes are read at each position.
  while (size - p >= 4) {
    const std::uint32_t word = Load32(in + p);
    std::uint32_t* const slot = &head[kFastWays * (((word & 0xFFFFFFu) * 2654435761u) >> shift)];
    const std::uint32_t limit = size - p < kLongestCopy ? size - p : kLongestCopy;
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
    for (std::uint32_t w = 0; w < kFastWays; ++w) {
      const std::uint32_t c = slot[w];
      const std::uint32_t d = p - c;
      if (d - 1 >= coder.window) {
        continue;
      }
      const std::uint32_t differ = Load32(in + c) ^ word;
      if ((differ & 0xFFFFFFu) == 0) {
        // Only a copy longer than the one in hand is worth the comparison, and none is longer
        // than one that reaches the end.
        if (length == 0 || (length < limit && in[c + length] == in[p + length])) {
          const std::uint32_t n = MatchLength(in + c, in + p, 3, limit);
          if (n > length) {
            length = n;
            distance = d;
          }
        }
      } else if (length == 0 && (differ & 0xFFFFu) == 0 && d <= kShortCopyReach) {
        length = 2;
        distance = d;
      }
    }
    if (lastDistance != distance && lastDistance <= p) {
      const std::uint32_t c = p - lastDistance;
      if ((Load32(in + c) ^ word) << 8 == 0 &&
          (length < 3 || (length < limit && in[c + length] == in[p + length]))) {
        const std::uint32_t n = MatchLength(in + c, in + p, 3, limit);
        if (n > length) {
          length = n;
          distance = lastDistance;
        }
      }
    }
    FastInsert(slot, p);
    if (weigh && length != 0 && !WorthIt(coder, in + p, length, distance)) {
      length = 0;
    }
    if (length == 0) {
      ++misses;
      const std::uint32_t grown = 1 + (misses >> kFastMissShift);
      const std::uint32_t step = grown < kFastLongestStep ? grown : kFastLongestStep;
      // The last four bytes are left to the loop's end.
      const std::uint32_t stop = step < size - p - 3 ? p + step : p + 1;
      for (; p < stop; ++p) {
        writer.Literal(in[p]);
      }
      continue;
    }
    misses = 0;
    writer.Copy(length, distance);
    lastDistance = distance;
    const std::uint32_t end = p + length;
    std::uint32_t q = p + 1;
    if (length > kInsertAll) {
      for (; q < p + kInsertEdge; ++q) {
        FastInsert(&head[kFastWays * Hash3(in + q, shift)], q);
      }
      q = end - kInsertEdge;
    }
    for (; q < end && size - q >= 3; ++q) {
      FastInsert(&head[kFastWays * Hash3(in + q, shift)], q);
    }
    p = end;
  }
  for (; p < size; ++p) {
    writer.Literal(in[p]);
  }
}

// A binary tree per hash of three bytes over the last 8192 positions, for the best level: each
// position is the root of its tree when it is added, with older positions below it, ordered by the
// bytes that follow them. So the search for the bytes at p walks from the nearest candidate to
// older ones, and the nearest position sharing at least L bytes with p lies on that walk for every
// L: the copies it reports, each longer than the one before, are exactly the nearest copy of
// every length. The nearest is never dearer: the distance codes only grow with the distance.
class MatchTree {
 public:
  MatchTree(const std::uint8_t* in, std::uint32_t size, std::uint32_t window)
      : in_(in), size_(size), window_(window) {
    const std::uint32_t bits = HashBits(size, 16);
    shift_ = 32 - bits;
    head_.assign(std::size_t{1} << bits, kNoPosition);
    children_.assign(2 * kTreeSize, kNoPosition);
    runs_.assign(kTreeSize, 0);
  }

  // Adds p (positions in increasing order) and writes into `lengths` and `distances` the copies
  // at p, shortest first, each the nearest of its length and longer than the one before; returns
  // their number. Lengths are 3 at least and at most `limit`. `run` is how many bytes from p on
  // equal in[p].
  std::uint32_t Search(std::uint32_t p, std::uint32_t run, std::uint32_t* lengths,
                       std::uint32_t* distances) {
    const std::uint32_t limit = size_ - p < kLongestCopy ? size_ - p : kLongestCopy;
    if (limit < 3) {
      return 0;
    }
    runs_[p & (kTreeSize - 1)] = static_cast<std::uint16_t>(run < 0xFFFF ? run : 0xFFFF);
    std::uint32_t& head = head_[Hash3(in_ + p, shift_)];
    std::uint32_t candidate = head;
    head = p;
    // The slots to fill with the roots of the smaller and the larger part of the old tree.
    std::uint32_t* smaller = &children_[2 * (p & (kTreeSize - 1))];
    std::uint32_t* larger = smaller + 1;
    std::uint32_t smallerLength = 0;  // bytes every candidate in the smaller part shares with p
    std::uint32_t largerLength = 0;
    std::uint32_t longest = 2;
    std::uint32_t count = 0;
    const std::uint8_t* const current = in_ + p;
    while (candidate != kNoPosition && p - candidate <= window_) {
      std::uint32_t* const pair = &children_[2 * (candidate & (kTreeSize - 1))];
      const std::uint8_t* const older = in_ + candidate;
      std::uint32_t n = smallerLength < largerLength ? smallerLength : largerLength;
      // Two runs of the same byte share the shorter one's length exactly when they differ in
      // length, and at least that otherwise: inside runs every candidate on the walk would
      // otherwise be compared byte by byte over the whole run.
      if (run > 1 && older[0] == current[0]) {
        const std::uint32_t olderRun = runs_[candidate & (kTreeSize - 1)];
        const std::uint32_t shared = olderRun < run ? olderRun : run;
        if (shared >= limit) {
          n = limit;
        } else if (shared > n) {
          n = shared;
        }
        if (olderRun == run && n < limit) {
          n = MatchLength(older, current, n, limit);
        }
      } else {
        n = MatchLength(older, current, n, limit);
      }
      if (n > longest) {
        longest = n;
        lengths[count] = n;
        distances[count] = p - candidate;
        ++count;
      }
      if (n == limit) {
        // Equal as far as p can be compared: p takes the candidate's place.
        *smaller = pair[0];
        *larger = pair[1];
        return count;
      }
      if (older[n] < current[n]) {
        *smaller = candidate;
        smaller = pair + 1;
        candidate = *smaller;
        smallerLength = n;
      } else {
        *larger = candidate;
        larger = pair;
        candidate = *larger;
        largerLength = n;
      }
    }
    *smaller = kNoPosition;
    *larger = kNoPosition;
    return count;
  }

 private:
  // Above the largest window, so a position never shares its slot with one still in reach.
  static constexpr std::uint32_t kTreeSize = 8192;
  const std::uint8_t* in_;
  std::uint32_t size_;
  std::uint32_t window_;
  std::uint32_t shift_;
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> children_;  // per position: smaller, then larger
  // Per position, how many bytes from it on equal its own (at most 0xFFFF).
  std::vector<std::uint16_t> runs_;
};

// The lengths after which a copy's bits grow (the last of each length class), and by how much.
struct Step {
  std::uint32_t length;
  std::uint32_t growth;
};

constexpr std::uint32_t kStepCount = 11;

constexpr std::array<Step, kStepCount> MakeSteps() {
  std::array<Step, kStepCount> steps{};
  std::uint32_t count = 0;
  for (std::uint32_t length = 3; length < kLongestCopy; ++length) {
    if (kLengths.bits[length + 1] > kLengths.bits[length]) {
      steps[count++] = {length, std::uint32_t{kLengths.bits[length + 1]} - kLengths.bits[length]};
    }
  }
  return steps;
}

constexpr std::array<Step, kStepCount> kSteps = MakeSteps();
static_assert(kSteps[0].length == 3 && kSteps[kStepCount - 1].length == 263, "length steps");

// Per length, the first step at or after it.
struct FirstStep {
  std::uint8_t index[kLongestCopy + 1];
};

constexpr FirstStep MakeFirstStep() {
  FirstStep first{};
  std::uint32_t k = 0;
  for (std::uint32_t length = 0; length <= kLongestCopy; ++length) {
    while (k < kStepCount && kSteps[k].length < length) {
      ++k;
    }
    first.index[length] = static_cast<std::uint8_t>(k);
  }
  return first;
}

constexpr FirstStep kFirstStep = MakeFirstStep();

// The most a copy's bits grow when it is two bytes longer.
constexpr std::uint32_t MakeTwoStepGrowth() {
  std::uint32_t most = 0;
  for (std::uint32_t length = 3; length + 2 <= kLongestCopy; ++length) {
    const std::uint32_t growth = std::uint32_t{kLengths.bits[length + 2]} - kLengths.bits[length];
    most = growth > most ? growth : most;
  }
  return most;
}

constexpr std::uint32_t kTwoStepGrowth = MakeTwoStepGrowth();
static_assert(kTwoStepGrowth == 2, "two-step growth");

// From how many equal bytes on a position is searched among the earlier runs of its byte rather
// than in the tree. Inside a run every earlier position of a run of that byte lies on the tree's
// walk, so long runs would make walks of hundreds of nodes.
constexpr std::uint32_t kLongRun = 16;

// The best level's search: every copy, exactly. From a position p inside a run of one byte with
// r >= kLongRun bytes of the run from p on, copies are of two kinds only. Of up to r bytes: from
// p - 1 when the run began before p, else from an earlier run of the byte: from the one that
// ends last among those at least that long, as many bytes before its end as the copy is long.
// Of more than r bytes: only from the position of an earlier run with r bytes of it left, when
// the bytes after both runs are equal; that position is as far back as the run's end is from the
// earlier one's, the same for every p of the run, so those are found once per run. Every other
// position is in the tree, and finds there a copy as near as any from inside a long run (from
// the position with as many bytes of the same run left), but for the one from p - 1 where p - 1
// is not in the tree.
class ExactFinder {
 public:
  ExactFinder(const std::uint8_t* in, std::uint32_t size, const Coder& coder)
      : in_(in),
        size_(size),
        window_(coder.window),
        dictionaryBits_(coder.dictionaryBits),
        tree_(in, size, coder.window),
        runs_(kRunRing) {
    lastRun_.fill(kNoPosition);
    lastLongRun_.fill(kNoPosition);
  }

  // The nearest copy of length 2; needs p + 1 < size.
  std::uint32_t Pair(std::uint32_t p) {
    const std::uint32_t c = pairs_.Nearest(in_, p);
    pairs_.Insert(in_, p);
    return c;
  }

  // As MatchTree::Search, for every position in increasing order; copies of the same distance
  // cost may be given as one, the longest, as a shorter one costs no less from there.
  std::uint32_t Search(std::uint32_t p, std::uint32_t* lengths, std::uint32_t* distances) {
    if (p >= runEnd_) {
      StartRun(p);
    }
    const std::uint32_t run = runEnd_ - p;
    const std::uint32_t limit = size_ - p < kLongestCopy ? size_ - p : kLongestCopy;
    const std::uint32_t inRun = run < limit ? run : limit;
    if (run < kLongRun) {
      std::uint32_t count = tree_.Search(p, run, lengths, distances);
      if (p > runStart_ && run + 1 == kLongRun && inRun >= 3) {
        // p - 1, the nearest copy of the run's bytes, is not in the tree.
        std::uint32_t k = 0;
        while (k < count && lengths[k] <= inRun) {
          ++k;
        }
        std::copy(lengths + k, lengths + count, lengths + 1);
        std::copy(distances + k, distances + count, distances + 1);
        count = count - k + 1;
        lengths[0] = inRun;
        distances[0] = 1;
      }
      return count;
    }
    std::uint32_t count = 0;
    if (p > runStart_) {
      lengths[0] = inRun;
      distances[0] = 1;
      count = 1;
    } else {
      count = FromEarlierRuns(p, inRun, lengths, distances);
    }
    if (run < limit) {
      std::uint32_t longest = count == 0 ? 2 : lengths[count - 1];
      for (std::uint32_t k = 0; k < candidateCount_; ++k) {
        const Candidate& c = candidates_[k];
        if (c.length >= run) {
          const std::uint32_t n = run + c.beyond < limit ? run + c.beyond : limit;
          if (n > longest) {
            longest = n;
            lengths[count] = n;
            distances[count] = c.distance;
            ++count;
          }
        }
      }
    }
    return count;
  }

 private:
  struct Run {
    std::uint32_t end;
    std::uint32_t length;
    std::uint32_t previous;      // of the same byte
    std::uint32_t previousLong;  // of the same byte and at least kLongRun
  };
  struct Candidate {
    std::uint32_t distance;
    std::uint32_t length;  // of its run
    std::uint32_t beyond;  // bytes after its run equal to those after the current one
  };

  // Runs shorter than 3 give no copy a pair does not; 4096 runs of 3 or more span more than any
  // window, so a run still in reach is never overwritten.
  static constexpr std::uint32_t kRunRing = 4096;

  bool Held(std::uint32_t index) const {
    return index != kNoPosition && runCount_ - index <= kRunRing;
  }

  std::uint32_t DistanceBits(std::uint32_t distance) const {
    return Dcl::kDistanceCodeLength[(distance - 1) >> dictionaryBits_];
  }

  void StartRun(std::uint32_t p) {
    if (runEnd_ - runStart_ >= 3) {
      const std::uint8_t byte = in_[runStart_];
      const std::uint32_t length = runEnd_ - runStart_;
      runs_[runCount_ & (kRunRing - 1)] = {runEnd_, length, lastRun_[byte], lastLongRun_[byte]};
      lastRun_[byte] = runCount_;
      if (length >= kLongRun) {
        lastLongRun_[byte] = runCount_;
      }
      ++runCount_;
    }
    runStart_ = p;
    candidateCount_ = 0;
    if (size_ - p < 2 || in_[p + 1] != in_[p]) {
      runEnd_ = p + 1;
      return;
    }
    runEnd_ = p + 1 + MatchLength(in_ + p, in_ + p + 1, 1, size_ - p - 1);
    if (runEnd_ - p < kLongRun || runEnd_ == size_) {
      return;
    }
    const std::uint32_t after = size_ - runEnd_ < kLongestCopy ? size_ - runEnd_ : kLongestCopy;
    for (std::uint32_t index = lastLongRun_[in_[p]]; Held(index);) {
      const Run& earlier = runs_[index & (kRunRing - 1)];
      const std::uint32_t distance = runEnd_ - earlier.end;
      if (distance > window_) {
        break;
      }
      const std::uint32_t beyond = MatchLength(in_ + earlier.end, in_ + runEnd_, 0, after);
      // One nearer, as long and followed by as many equal bytes, gives every copy this one
      // would: when this one is long enough for p, so is the nearer one.
      bool dominated = beyond == 0;
      for (std::uint32_t k = 0; k < candidateCount_ && !dominated; ++k) {
        dominated = candidates_[k].length >= earlier.length && candidates_[k].beyond >= beyond;
      }
      if (!dominated) {
        candidates_[candidateCount_++] = {distance, earlier.length, beyond};
      }
      index = earlier.previousLong;
    }
  }

  // The copies at the first position of a run, of up to inRun bytes, from earlier runs.
  std::uint32_t FromEarlierRuns(std::uint32_t p, std::uint32_t inRun, std::uint32_t* lengths,
                                std::uint32_t* distances) const {
    std::uint32_t count = 0;
    std::uint32_t covered = 2;
    for (std::uint32_t index = lastRun_[in_[p]]; Held(index) && covered < inRun;) {
      const Run& earlier = runs_[index & (kRunRing - 1)];
      const std::uint32_t back = p - earlier.end;
      if (back + 3 > window_) {
        break;
      }
      std::uint32_t reach = earlier.length < inRun ? earlier.length : inRun;
      reach = reach < window_ - back ? reach : window_ - back;
      // From this run a copy of n bytes is nearest from n bytes before its end.
      for (std::uint32_t n = covered + 1; n <= reach; ++n) {
        if (n == reach || DistanceBits(back + n + 1) != DistanceBits(back + n)) {
          lengths[count] = n;
          distances[count] = back + n;
          ++count;
        }
      }
      covered = reach > covered ? reach : covered;
      index = earlier.previous;
    }
    return count;
  }

  const std::uint8_t* in_;
  std::uint32_t size_;
  std::uint32_t window_;
  std::uint32_t dictionaryBits_;
  MatchTree tree_;
  PairChain pairs_;
  std::vector<Run> runs_;
  std::uint32_t runCount_ = 0;
  std::array<std::uint32_t, 256> lastRun_;
  std::array<std::uint32_t, 256> lastLongRun_;
  // The run p is in.
  std::uint32_t runStart_ = 0;
  std::uint32_t runEnd_ = 0;
  // The earlier long runs of its byte within reach, nearest first.
  std::array<Candidate, 4096 / kLongRun + 1> candidates_;
  std::uint32_t candidateCount_ = 0;
};

// The default level's tables and search depth, and the copy length from which it does not search
// the positions a copy covers but its last few: measured on the benchmark's real files, where
// deeper searches gain a few tenths of a per cent for much of the speed, and where searching the
// last 8 positions of a long copy finds the way out of it that searching only its last missed.
constexpr std::uint32_t kChainBits = 15;
constexpr std::uint32_t kTripleBits = 14;
constexpr std::uint32_t kChainDepth = 8;
constexpr std::uint32_t kSkipLength = 32;
constexpr std::uint32_t kSkipTail = 8;

inline std::uint32_t Hash4(const std::uint8_t* p, std::uint32_t shift) {
  std::uint32_t key;
  std::memcpy(&key, p, 4);
  return (key * 2654435761u) >> shift;
}

// The default level's search. A copy of 3 costs least from the nearest position holding the same
// three bytes, so one candidate serves it: the last position per hash of three bytes. Longer
// copies come from up to `depth` candidates of a hash chain on four bytes, nearest first, which
// holds only positions that share four bytes or collide. Copies of length 2 come from the last
// position per hash of two bytes.
class ChainFinder {
 public:
  ChainFinder(const std::uint8_t* in, std::uint32_t size, const Coder& coder, std::uint32_t depth)
      : in_(in), size_(size), window_(coder.window), depth_(depth) {
    const std::uint32_t bits = HashBits(size, kChainBits);
    shift_ = 32 - bits;
    head_.assign(std::size_t{1} << bits, kNoPosition);
    prev_.assign(kChainSize, kNoPosition);
    const std::uint32_t tripleBits = HashBits(size, kTripleBits);
    tripleShift_ = 32 - tripleBits;
    triples_.assign(std::size_t{1} << tripleBits, kNoPosition);
    pairs_.assign(std::size_t{1} << kPairBits, kNoPosition);
  }

  // Needs p + 1 < size.
  std::uint32_t Pair(std::uint32_t p) {
    std::uint32_t& slot = pairs_[Hash2(in_ + p, 32 - kPairBits)];
    const std::uint32_t c = slot;
    slot = p;
    return c != kNoPosition && p - c <= kShortCopyReach && in_[c] == in_[p] &&
                   in_[c + 1] == in_[p + 1]
               ? c
               : kNoPosition;
  }

  std::uint32_t Search(std::uint32_t p, std::uint32_t* lengths, std::uint32_t* distances) {
    if (size_ - p <= 2) {
      return 0;
    }
    const std::uint8_t* const current = in_ + p;
    const std::uint32_t limit = size_ - p < kLongestCopy ? size_ - p : kLongestCopy;
    std::uint32_t longest = 2;
    std::uint32_t count = 0;
    std::uint32_t& triple = triples_[Hash3(current, tripleShift_)];
    const std::uint32_t t = triple;
    triple = p;
    if (t != kNoPosition && p - t <= window_ && in_[t] == current[0] && in_[t + 1] == current[1] &&
        in_[t + 2] == current[2]) {
      longest = MatchLength(in_ + t, current, 3, limit);
      lengths[0] = longest;
      distances[0] = p - t;
      count = 1;
    }
    if (size_ - p <= 3 || longest == limit) {
      if (size_ - p > 3) {
        Link(p);
      }
      return count;
    }
    std::uint32_t& head = head_[Hash4(current, shift_)];
    std::uint32_t c = head;
    prev_[p & (kChainSize - 1)] = c;
    head = p;
    // In a run of one byte every earlier position of the run is on the chain, each a byte
    // shorter than the one before it: the walk jumps to the first that holds the whole run.
    const std::uint32_t run = current[0] == current[1] && current[1] == current[2]
                                  ? 1 + MatchLength(current, current + 1, 2, limit - 1)
                                  : 0;
    for (std::uint32_t depth = depth_; c != kNoPosition && p - c <= window_ && depth > 0; --depth) {
      const std::uint8_t* const older = in_ + c;
      std::uint32_t n = 0;
      if (older[longest] == current[longest] && std::memcmp(older, current, 4) == 0) {
        n = MatchLength(older, current, 4, limit);
        if (n > longest) {
          longest = n;
          lengths[count] = n;
          distances[count] = p - c;
          ++count;
          if (n == limit) {
            break;
          }
        }
      }
      if (n < run && n >= 2 && c >= run - n && in_[c - (run - n)] == current[0]) {
        c -= run - n;
      } else {
        c = prev_[c & (kChainSize - 1)];
      }
    }
    return count;
  }

  void Skip(std::uint32_t p) {
    if (size_ - p > 2) {
      triples_[Hash3(in_ + p, tripleShift_)] = p;
      pairs_[Hash2(in_ + p, 32 - kPairBits)] = p;
      if (size_ - p > 3) {
        Link(p);
      }
    }
  }

 private:
  void Link(std::uint32_t p) {
    std::uint32_t& head = head_[Hash4(in_ + p, shift_)];
    prev_[p & (kChainSize - 1)] = head;
    head = p;
  }

  // Above the largest window, so a position never shares its slot with one still in reach.
  static constexpr std::uint32_t kChainSize = 8192;
  static constexpr std::uint32_t kPairBits = 12;
  const std::uint8_t* in_;
  std::uint32_t size_;
  std::uint32_t window_;
  std::uint32_t depth_;
  std::uint32_t shift_;
  std::uint32_t tripleShift_;
  std::vector<std::uint32_t> head_;
  std::vector<std::uint32_t> prev_;
  std::vector<std::uint32_t> triples_;
  std::vector<std::uint32_t> pairs_;
};

// Both shortest-path levels parse blocks of this size, each by itself, so their work space stays
// bounded.
constexpr std::uint32_t kOptimalBlock = 1u << 20;

// Writes the cheapest path through the block of `n` bytes at `block`, from each position's last
// token in `from` (its length, and its distance << 16). `tokens` is work space of n + 1 entries:
// the walk back leaves at each token's start its length and distance.
void WritePath(const std::vector<std::uint32_t>& from, std::uint32_t n, const std::uint8_t* block,
               std::vector<std::uint32_t>& tokens, TokenWriter& writer) {
  for (std::uint32_t i = n; i > 0;) {
    const std::uint32_t token = from[i];
    i -= token & 0xFFFF;
    tokens[i] = token;
  }
  for (std::uint32_t i = 0; i < n;) {
    const std::uint32_t length = tokens[i] & 0xFFFF;
    if (length == 1) {
      writer.Literal(block[i]);
    } else {
      writer.Copy(length, tokens[i] >> 16);
    }
    i += length;
  }
}

// The default level's shortest path over the block's positions: the edges from p are its literal
// and, for every length the finder's candidates reach, the nearest copy of that length (the
// cheapest: the codes of a length do not depend on the distance but through its high part, and
// those never shrink as it grows). Every token's cost is fixed by the format, so the path is the
// fewest bits over those candidates.
template <class Finder>
void ParseOptimal(const std::uint8_t* in, std::uint32_t size, const Coder& coder, Finder& finder,
                  std::uint32_t skipLength, TokenWriter& writer) {
  const std::uint32_t blockSize = size < kOptimalBlock ? size : kOptimalBlock;
  std::vector<std::uint32_t> cost(std::size_t{blockSize} + 1);
  // Per position, the last token of the cheapest path there: its length, and its distance << 16.
  std::vector<std::uint32_t> from(std::size_t{blockSize} + 1);
  // Without branches: which edge wins is as good as random, and a mispredicted branch costs more
  // than the stores.
  const auto relax = [&cost, &from](std::uint32_t q, std::uint32_t via, std::uint32_t token) {
    const std::uint32_t old = cost[q];
    const std::uint32_t better = 0u - static_cast<std::uint32_t>(via < old);
    cost[q] = (via & better) | (old & ~better);
    from[q] = (token & better) | (from[q] & ~better);
  };
  std::uint32_t lengths[kLongestCopy];
  std::uint32_t distances[kLongestCopy];
  for (std::uint32_t start = 0, n = 0; start < size; start += n) {
    n = size - start < blockSize ? size - start : blockSize;
    std::fill(cost.begin() + 1, cost.begin() + n + 1, 0xFFFFFFFFu);
    cost[0] = 0;
    std::uint32_t searchFrom = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t p = start + i;
      const std::uint32_t here = cost[i];
      relax(i + 1, here + coder.literalBits[in[p]], 1);
      if (i < searchFrom) {
        finder.Skip(p);
        continue;
      }
      const std::uint32_t room = n - i < kLongestCopy ? n - i : kLongestCopy;
      if (room >= 2) {
        const std::uint32_t c = finder.Pair(p);
        if (c != kNoPosition) {
          relax(i + 2, here + coder.CopyBits(2, p - c), 2 | (p - c) << 16);
        }
      }
      const std::uint32_t found = finder.Search(p, lengths, distances);
      if (found != 0 && lengths[found - 1] >= skipLength) {
        searchFrom = i + lengths[found - 1] - kSkipTail;
      }
      std::uint32_t length = 3;
      for (std::uint32_t k = 0; k < found && length <= room; ++k) {
        const std::uint32_t distance = distances[k];
        const std::uint32_t distanceBits = coder.CopyBits(3, distance) - kLengths.bits[3];
        const std::uint32_t last = lengths[k] < room ? lengths[k] : room;
        for (; length <= last; ++length) {
          relax(i + length, here + distanceBits + kLengths.bits[length], length | distance << 16);
        }
      }
    }
    WritePath(from, n, in + start, cost, writer);
  }
}

// The shortest path of ParseOptimal over every copy the format allows.
void ParseBest(const std::uint8_t* in, std::uint32_t size, const Coder& coder,
               TokenWriter& writer) {
  ExactFinder finder(in, size, coder);
  const std::uint32_t blockSize = size < kOptimalBlock ? size : kOptimalBlock;
  std::vector<std::uint32_t> cost(std::size_t{blockSize} + 1);
  // Per position, the last token of the cheapest path there: its length, and its distance << 16.
  std::vector<std::uint32_t> from(std::size_t{blockSize} + 1);
  // Without branches: which edge wins is as good as random, and a mispredicted branch costs more
  // than the stores.
  const auto relax = [&cost, &from](std::uint32_t q, std::uint32_t via, std::uint32_t token) {
    const std::uint32_t old = cost[q];
    const std::uint32_t better = 0u - static_cast<std::uint32_t>(via < old);
    cost[q] = (via & better) | (old & ~better);
    from[q] = (token & better) | (from[q] & ~better);
  };
  std::uint32_t lengths[kLongestCopy];
  std::uint32_t distances[kLongestCopy];
  for (std::uint32_t start = 0, n = 0; start < size; start += n) {
    n = size - start < blockSize ? size - start : blockSize;
    std::fill(cost.begin() + 1, cost.begin() + n + 1, 0xFFFFFFFFu);
    cost[0] = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t p = start + i;
      const std::uint32_t here = cost[i];
      relax(i + 1, here + coder.literalBits[in[p]], 1);
      const std::uint32_t room = n - i < kLongestCopy ? n - i : kLongestCopy;
      // At a block's last byte too: copies of 2 in the next block may start there.
      if (size - p >= 2) {
        const std::uint32_t c = finder.Pair(p);
        if (c != kNoPosition && room >= 2) {
          relax(i + 2, here + coder.CopyBits(2, p - c), 2 | (p - c) << 16);
        }
      }
      const std::uint32_t found = finder.Search(p, lengths, distances);
      // Most copies at p continue one from p - 1 at the same distance, one byte longer for the
      // same bits unless its length crosses into the next class (kSteps): those edges are
      // covered already whenever p costs no less than p - 1, and only the steps whose bits
      // grow by more than that difference can still give a cheaper path.
      const std::int64_t rise = i == 0 ? -1 : std::int64_t{here} - std::int64_t{cost[i - 1]};
      const std::uint32_t roomBefore = n - i + 1 < kLongestCopy ? n - i + 1 : kLongestCopy;
      // When p costs less than p - 1 (a copy of 2 reaches it for 8 bits where a literal
      // reaches p - 1 for 9), the copies from p - 2 may still cover those from p: inside runs of
      // one byte this saves relaxing every length at every other position.
      const std::int64_t rise2 = i < 2 ? -1 : std::int64_t{here} - std::int64_t{cost[i - 2]};
      const std::uint32_t roomBefore2 = n - i + 2 < kLongestCopy ? n - i + 2 : kLongestCopy;
      std::uint32_t length = 3;
      for (std::uint32_t k = 0; k < found && length <= room; ++k) {
        const std::uint32_t distance = distances[k];
        const std::uint32_t distanceBits = coder.CopyBits(3, distance) - kLengths.bits[3];
        const std::uint32_t last = lengths[k] < room ? lengths[k] : room;
        if (rise >= 0 && distance < p && in[p - 1 - distance] == in[p - 1]) {
          const std::uint32_t covered = last < roomBefore - 1 ? last : roomBefore - 1;
          // No step grows by more than 2 bits.
          if (rise < 2) {
            const std::uint32_t end =
                covered < kLongestCopy ? kFirstStep.index[covered + 1] : kStepCount;
            const std::uint32_t base = here + distanceBits;
            const std::uint32_t token = distance << 16;
            if (rise == 0 && length == 3 && end == kStepCount) {
              // Inside runs, every step: unrolled, as its lengths are constants.
              for (std::uint32_t s = 0; s < kStepCount; ++s) {
                relax(i + kSteps[s].length, base + kLengths.bits[kSteps[s].length],
                      kSteps[s].length | token);
              }
            } else {
              for (std::uint32_t s = kFirstStep.index[length]; s < end; ++s) {
                if (kSteps[s].growth > rise) {
                  relax(i + kSteps[s].length, base + kLengths.bits[kSteps[s].length],
                        kSteps[s].length | token);
                }
              }
            }
          }
          if (covered >= length) {
            length = covered + 1;
          }
        } else if (rise2 >= kTwoStepGrowth && distance + 1 < p &&
                   in[p - 1 - distance] == in[p - 1] && in[p - 2 - distance] == in[p - 2]) {
          const std::uint32_t covered = last < roomBefore2 - 2 ? last : roomBefore2 - 2;
          if (covered >= length) {
            length = covered + 1;
          }
        }
        for (; length <= last; ++length) {
          relax(i + length, here + distanceBits + kLengths.bits[length], length | distance << 16);
        }
      }
    }
    WritePath(from, n, in + start, cost, writer);
  }
}

}  // namespace

void Implode(const std::uint8_t* in, std::uint32_t inSize, const ImplodeOptions& options,
             std::vector<std::uint8_t>& out) {
  const Coder coder(options);
  out.push_back(options.literals == ImplodeLiterals::kAscii ? 1 : 0);
  out.push_back(static_cast<std::uint8_t>(coder.dictionaryBits));
  TokenWriter writer(coder, out);
  switch (options.level) {
    case ImplodeLevel::kFast:
      ParseFast(in, inSize, coder, writer);
      break;
    case ImplodeLevel::kDefault: {
      ChainFinder finder(in, inSize, coder, kChainDepth);
      ParseOptimal(in, inSize, coder, finder, kSkipLength, writer);
      break;
    }
    case ImplodeLevel::kBest:
      ParseBest(in, inSize, coder, writer);
      break;
  }
  writer.End();
}

}  // namespace Papy
}  // namespace Tarn
