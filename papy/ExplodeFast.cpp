// The decoder's fast loops, the tables they use, derived from the format's code lengths, and their
// copy helpers, as the choice of loop in Explode.cpp runs them. Their tuning, with the
// measurements behind it, opens ExplodeFast.h.
#include "papy/ExplodeFast.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "papy/ExplodeFormat.h"

// Each instance of FastLoop is a function of its own (inlined together into the one that picks
// them, the slowest rows ran 1-3 % slower), and the checked loop is inlined into each.
#if defined(__GNUC__)
#define KELP_ALWAYS_INLINE inline __attribute__((always_inline))
#define KELP_NOINLINE __attribute__((noinline))
#else
#define KELP_ALWAYS_INLINE inline
#define KELP_NOINLINE
#endif

namespace Tarn {
namespace Papy {
namespace ExplodeFast {
namespace {

using namespace ExplodeFormat;

// Each code as its code value (the first bit of the stream in bit 0): with a bit buffer that
// holds the next bit in bit 0, every code is found by one table lookup on the buffer's low bits.
using Dcl::kAsciiCode;
using Dcl::kDistanceCode;
using Dcl::kLengthCode;

// The tables hold ready fields, one byte or two each (and a pointer to the next table), so that
// decoding a token is loads, shifts and masks with no field to unpack.

// A distance's high part, looked up by 8 bits.
struct DistanceHigh {
  std::uint16_t base;  // (high << low bits) + 1
  std::uint8_t codeBits;
  std::uint8_t bits;  // code and low bits together
};

// A copy's length, looked up by the flag and the 8 bits after it, so that the index needs no
// shift; the entries for a flag of 0 are never used. Separate per dictionary code, because the
// number of low distance bits that follows depends on it and on whether the length is 2.
struct CopyHead {
  // The distance's table for that number of low bits: a pointer, ready before the distance's bits
  // are, so that the entry's address takes no add after them.
  const DistanceHigh* distance;
  std::uint16_t base;
  std::uint8_t bits;        // flag, code and extra bits together
  std::uint8_t extraShift;  // where the extra bits start
  std::uint8_t extraMask;
  std::uint8_t lowMask;
};

// An ASCII literal, looked up by the 13 bits after the flag.
struct AsciiLiteral {
  std::uint8_t byte;
  std::uint8_t bits;  // flag and code together
};

// The flag and the 8 bits after it, CopyHead's index.
constexpr std::uint64_t kCopyHeadMask = 0x1FF;

constexpr unsigned kAsciiIndexBits = 13;

// A whole short copy, length and distance's high part, looked up by the 11 bits after the flag,
// per dictionary code: one load in place of two that depend on each other. Covers the copies
// whose codes and length extra bits fit in those bits, most of them in data that compresses well;
// the others take CopyHead and DistanceHigh.
struct ShortCopy {
  std::uint16_t distanceBase;  // (high << low bits) + 1
  std::uint8_t length;         // 0 when the bits do not hold the whole copy
  std::uint8_t lowShift;       // flag, length code, extra bits and distance code together
  std::uint8_t bits;           // those and the low distance bits
  std::uint8_t lowMask;
  std::uint8_t unused[2];
};

// A whole token, looked up by the buffer's low 12 bits, flag included, per literal mode and
// dictionary code: a literal whose code fits in those bits, or a copy whose length (up to 16) and
// distance codes do. Decoding such a token takes one lookup and no branch on its kind, which in
// text follows no pattern; the other tokens take the separate lookups above.
struct Token {
  std::uint16_t distanceBase;  // (high << low bits) + 1; 1 for a literal
  std::uint8_t bits;           // all of the token's bits, low distance bits included; 0 if absent
  std::uint8_t length;         // 1 for a literal
  std::uint8_t lowShift;       // where the low distance bits start
  std::uint8_t lowMask;        // 0 for a literal
  std::uint8_t byte;           // a literal's
  std::int8_t literal;         // -1 for a literal, else 0: a mask once widened
};

constexpr std::uint64_t kTokenMask = (1u << kTokenIndexBits) - 1;
// A copy up to this long is one 16-byte chunk.
constexpr std::uint32_t kChunkCopy = 16;

// Indexed by the number of low bits that follow the high part: 2 after a copy of length 2, else
// the dictionary code 4, 5 or 6. Rows 0, 1 and 3 are never used.
struct Distances {
  DistanceHigh entry[7][256];
};

struct Tables {
  AsciiLiteral ascii[1u << kAsciiIndexBits];
  CopyHead copyHead[3][512];
};

struct ShortCopies {
  ShortCopy entry[3][1u << kShortCopyIndexBits];
};

struct TokenTable {
  Token entry[1u << kTokenIndexBits];
};

constexpr Distances BuildDistances() {
  Distances t{};
  for (std::uint32_t lowBits = 2; lowBits <= 6; ++lowBits) {
    for (std::uint32_t high = 0; high < 64; ++high) {
      const std::uint32_t length = kDistanceCodeLength[high];
      for (std::uint32_t rest = 0; rest < (1u << (8 - length)); ++rest) {
        DistanceHigh& d = t.entry[lowBits][kDistanceCode.value[high] | (rest << length)];
        d.base = static_cast<std::uint16_t>((high << lowBits) + 1);
        d.codeBits = static_cast<std::uint8_t>(length);
        d.bits = static_cast<std::uint8_t>(length + lowBits);
      }
    }
  }
  return t;
}

constexpr Distances kDistances = BuildDistances();

constexpr Tables BuildTables() {
  Tables t{};
  for (std::uint32_t dictionaryCode = 4; dictionaryCode <= 6; ++dictionaryCode) {
    for (std::uint32_t c = 0; c < 16; ++c) {
      const std::uint32_t length = kLengthCodeLength[c];
      const std::uint32_t extraBits = kLengthExtraBits[c];
      const std::uint32_t lowBits = kLengthBase[c] == 2 ? 2 : dictionaryCode;
      for (std::uint32_t rest = 0; rest < (1u << (8 - length)); ++rest) {
        CopyHead& h =
            t.copyHead[dictionaryCode - 4][1 | (kLengthCode.value[c] | rest << length) << 1];
        h.base = kLengthBase[c];
        h.bits = static_cast<std::uint8_t>(1 + length + extraBits);
        h.extraShift = static_cast<std::uint8_t>(1 + length);
        h.extraMask = static_cast<std::uint8_t>((1u << extraBits) - 1);
        h.distance = kDistances.entry[lowBits];
        h.lowMask = static_cast<std::uint8_t>((1u << lowBits) - 1);
      }
    }
  }
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    const std::uint32_t length = kAsciiCodeLength[byte];
    for (std::uint32_t rest = 0; rest < (1u << (kAsciiIndexBits - length)); ++rest) {
      AsciiLiteral& a = t.ascii[kAsciiCode.value[byte] | (rest << length)];
      a.byte = static_cast<std::uint8_t>(byte);
      a.bits = static_cast<std::uint8_t>(1 + length);
    }
  }
  return t;
}

constexpr Tables kTables = BuildTables();

// Apart from the other tables, which would take the compiler past its limit of steps at once.
constexpr ShortCopies BuildShortCopies() {
  ShortCopies t{};
  for (std::uint32_t dictionaryCode = 4; dictionaryCode <= 6; ++dictionaryCode) {
    for (std::uint32_t c = 0; c < 16; ++c) {
      const std::uint32_t lengthBits = kLengthCodeLength[c] + kLengthExtraBits[c];
      for (std::uint32_t extra = 0; extra < (1u << kLengthExtraBits[c]); ++extra) {
        const std::uint32_t length = kLengthBase[c] + extra;
        const std::uint32_t lowBits = length == 2 ? 2 : dictionaryCode;
        if (lengthBits > kShortCopyIndexBits || length == kEndLength) {
          continue;
        }
        const std::uint32_t lengthCode = kLengthCode.value[c] | extra << kLengthCodeLength[c];
        for (std::uint32_t high = 0; high < 64; ++high) {
          const std::uint32_t used = lengthBits + kDistanceCodeLength[high];
          if (used > kShortCopyIndexBits) {
            continue;
          }
          const std::uint32_t code = lengthCode | std::uint32_t{kDistanceCode.value[high]}
                                                      << lengthBits;
          for (std::uint32_t rest = 0; rest < (1u << (kShortCopyIndexBits - used)); ++rest) {
            ShortCopy& e = t.entry[dictionaryCode - 4][code | rest << used];
            e.distanceBase = static_cast<std::uint16_t>((high << lowBits) + 1);
            e.length = static_cast<std::uint8_t>(length);
            e.lowMask = static_cast<std::uint8_t>((1u << lowBits) - 1);
            e.lowShift = static_cast<std::uint8_t>(1 + used);
            e.bits = static_cast<std::uint8_t>(1 + used + lowBits);
          }
        }
      }
    }
  }
  return t;
}

constexpr ShortCopies kShortCopies = BuildShortCopies();

// The 13 bits after the flag, masked before the shift: the shift then folds into the scaling of
// the index by the entry's size of 2 bytes.
inline std::size_t AsciiIndex(std::uint64_t bits) {
  return static_cast<std::size_t>(bits & (((1u << kAsciiIndexBits) - 1) << 1)) >> 1;
}

inline std::uint32_t CopyLength(const CopyHead& head, std::uint64_t bits) {
  return head.base + static_cast<std::uint32_t>((bits >> head.extraShift) & head.extraMask);
}

// The distance of a copy whose length came from `head`, with `bits` at its distance code.
inline std::size_t CopyDistance(const CopyHead& head, const DistanceHigh& high,
                                std::uint64_t bits) {
  return high.base + static_cast<std::size_t>((bits >> high.codeBits) & head.lowMask);
}

// Assembled bytewise so that the byte order of the host does not matter; compilers fold it into
// one load.
inline std::uint64_t Load64(const std::uint8_t* p) {
  return std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 |
         std::uint64_t{p[3]} << 24 | std::uint64_t{p[4]} << 32 | std::uint64_t{p[5]} << 40 |
         std::uint64_t{p[6]} << 48 | std::uint64_t{p[7]} << 56;
}

// Values moved between memory and registers by memcpy keep the host's byte order; these move
// the bytes of such a value by whole places in memory order, whatever that order is. The test of
// the order folds away.
inline bool LittleEndianHost() {
  const std::uint16_t one = 1;
  std::uint8_t first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// Towards the first byte in memory, `n` places (below 8); the places left empty are zero.
inline std::uint64_t TowardsStart(std::uint64_t v, unsigned n) {
  return LittleEndianHost() ? v >> (8 * n) : v << (8 * n);
}

inline std::uint64_t TowardsEnd(std::uint64_t v, unsigned n) {
  return LittleEndianHost() ? v << (8 * n) : v >> (8 * n);
}

// A byte at place `n` (below 8) in memory order.
inline std::uint64_t Place(std::uint8_t byte, unsigned n) {
  return TowardsEnd(std::uint64_t{byte} << (LittleEndianHost() ? 0 : 56), n);
}

// Copies that overlap their source. The result must be that of a byte-by-byte copy from the
// oldest byte forward, so the output repeats the `distance` bytes before the copy: a chunk may
// read only bytes written before it, which holds for any chunk no longer than its distance back.

// Writes exactly `length` bytes. The source stays put while the output moves on, so each chunk
// may be as long as everything written since the source, and chunks double.
inline void CopyExact(std::uint8_t* op, std::size_t distance, std::size_t length) {
  const std::uint8_t* const src = op - distance;
  if (distance == 1) {
    std::memset(op, *src, length);
    return;
  }
  while (length != 0) {
    const std::size_t reach = static_cast<std::size_t>(op - src);
    const std::size_t n = length < reach ? length : reach;
    std::memcpy(op, src, n);
    op += n;
    length -= n;
  }
}

// Bytes CopyFast may write past the copy's end.
constexpr std::size_t kCopySlack = 15;

// How a copy from fewer than 16 bytes back repeats its pattern, per distance d: where in the
// distance's bytes each of the pattern's first 8 lies (i mod d, for d below 8), where its second 8
// start (8 mod d), and the largest multiple of d not above 16, the step at which the first 16
// bytes are stored again.
struct Patterns {
  std::uint8_t repeat[8][8];
  std::uint8_t phase[8];
  std::uint8_t step[16];
};

constexpr Patterns BuildPatterns() {
  Patterns t{};
  for (unsigned d = 2; d < 16; ++d) {
    if (d < 8) {
      for (unsigned i = 0; i < 8; ++i) {
        t.repeat[d][i] = static_cast<std::uint8_t>(i % d);
      }
      t.phase[d] = static_cast<std::uint8_t>(8 % d);
    }
    t.step[d] = static_cast<std::uint8_t>(16 / d * d);
  }
  return t;
}

constexpr Patterns kPatterns = BuildPatterns();

constexpr TokenTable BuildTokens(bool binary, std::uint32_t dictionaryCode) {
  TokenTable t{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    // A binary literal's code is the byte itself.
    const std::uint32_t used = 1 + (binary ? 8 : kAsciiCodeLength[byte]);
    const std::uint32_t code = binary ? byte : kAsciiCode.value[byte];
    if (used > kTokenIndexBits) {
      continue;
    }
    for (std::uint32_t rest = 0; rest < (1u << (kTokenIndexBits - used)); ++rest) {
      Token& e = t.entry[(code << 1) | rest << used];
      e.bits = static_cast<std::uint8_t>(used);
      e.length = 1;
      e.distanceBase = 1;
      e.byte = static_cast<std::uint8_t>(byte);
      e.literal = -1;
    }
  }
  for (std::uint32_t c = 0; c < 16; ++c) {
    const std::uint32_t lengthBits = kLengthCodeLength[c] + kLengthExtraBits[c];
    for (std::uint32_t extra = 0; extra < (1u << kLengthExtraBits[c]); ++extra) {
      const std::uint32_t length = kLengthBase[c] + extra;
      const std::uint32_t lowBits = length == 2 ? 2 : dictionaryCode;
      if (length > kChunkCopy || 1 + lengthBits > kTokenIndexBits) {
        continue;
      }
      const std::uint32_t lengthCode = kLengthCode.value[c] | extra << kLengthCodeLength[c];
      for (std::uint32_t high = 0; high < 64; ++high) {
        const std::uint32_t used = 1 + lengthBits + kDistanceCodeLength[high];
        if (used > kTokenIndexBits) {
          continue;
        }
        const std::uint32_t code =
            1 | lengthCode << 1 | std::uint32_t{kDistanceCode.value[high]} << (1 + lengthBits);
        for (std::uint32_t rest = 0; rest < (1u << (kTokenIndexBits - used)); ++rest) {
          Token& e = t.entry[code | rest << used];
          e.distanceBase = static_cast<std::uint16_t>((high << lowBits) + 1);
          e.bits = static_cast<std::uint8_t>(used + lowBits);
          e.length = static_cast<std::uint8_t>(length);
          e.lowShift = static_cast<std::uint8_t>(used);
          e.lowMask = static_cast<std::uint8_t>((1u << lowBits) - 1);
        }
      }
    }
  }
  return t;
}

constexpr TokenTable kTokens[2][3] = {
    {BuildTokens(false, 4), BuildTokens(false, 5), BuildTokens(false, 6)},
    {BuildTokens(true, 4), BuildTokens(true, 5), BuildTokens(true, 6)},
};

// A literal is written as a chunk copied from its own byte value in here: the same chunk store
// as a copy's, from a source picked without a branch.
struct Ramp {
  std::uint8_t byte[256 + kChunkCopy];
};

constexpr Ramp BuildRamp() {
  Ramp r{};
  for (std::uint32_t i = 0; i < 256 + kChunkCopy; ++i) {
    r.byte[i] = static_cast<std::uint8_t>(i);
  }
  return r;
}

constexpr Ramp kRamp = BuildRamp();

// Copies in fixed chunks that may run up to kCopySlack bytes past the copy's end.
inline void CopyFast(std::uint8_t* op, std::size_t distance, std::size_t length) {
  const std::uint8_t* const src = op - distance;
  if (length <= 16 && distance >= length) {
    // Most copies: the bytes the copy reads all lie before it, whatever else the chunk reads.
    // Through a local chunk, as the two may overlap.
    std::uint8_t chunk[16];
    std::memcpy(chunk, src, 16);
    std::memcpy(op, chunk, 16);
    return;
  }
  if (distance >= 16) {
    std::memcpy(op, src, 16);
    if (distance >= length && length > 64) {
      // memcpy moves long blocks in wider steps than 16 bytes.
      std::memcpy(op + 16, src + 16, length - 16);
      return;
    }
    for (std::size_t i = 16; i < length; i += 16) {
      std::memcpy(op + i, src + i, 16);
    }
    return;
  }
  if (distance == 1) {
    if (length <= 16) {
      std::memset(op, *src, 16);
    } else {
      std::memset(op, *src, length);
    }
    return;
  }
  // The first 16 bytes are put together in registers, stored, read back once as one chunk and
  // stored again at every multiple of the distance up to 16 onward. A load of bytes stored by more
  // than one store waits until all of them have completed, so it pays to build the chunk from the
  // source without reading back what this copy stored, and to read back only once.
  std::uint64_t first;
  std::uint64_t second;
  if (distance < 8) {
    // Byte loads, which never wait on wider or narrower stores; only the distance's bytes before
    // `op` are read.
    first = 0;
    for (unsigned i = 0; i < 8; ++i) {
      first |= Place(src[kPatterns.repeat[distance][i]], i);
    }
    // The second 8 bytes start at 8 modulo the distance in the pattern.
    const unsigned phase = kPatterns.phase[distance];
    second =
        TowardsStart(first, phase) | TowardsEnd(first, static_cast<unsigned>(distance) - phase);
  } else {
    // The distance's last bytes after its first 8, then its first bytes again.
    const unsigned tail = static_cast<unsigned>(distance) - 8;
    std::memcpy(&first, src, 8);
    std::uint64_t last;
    std::memcpy(&last, op - 8, 8);
    second = TowardsStart(TowardsStart(last, 7 - tail), 1) | TowardsEnd(first, tail);
  }
  std::memcpy(op, &first, 8);
  std::memcpy(op + 8, &second, 8);
  std::uint8_t pattern[16];
  std::memcpy(pattern, op, 16);
  const std::size_t step = kPatterns.step[distance];
  for (std::size_t i = step; i < length; i += step) {
    std::memcpy(op + i, pattern, 16);
  }
}

// A token takes at most 30 bits (flag, 7 code bits and 8 extra bits of length, 8 code bits and
// 6 low bits of distance), so the buffer refilled to 56 bits or more holds a whole token, or a
// token from the token table (18 bits at most) and then any token.
constexpr unsigned kLongestToken = 30;
constexpr unsigned kBinaryLiterals = 6;
constexpr unsigned kAsciiLiterals = 4;
// TokenLoop's room: two chunks of 16 bytes, and a copy's slack after the second.
constexpr std::size_t kTokenOutRoom = 48;
// FastLoop's: its literals.
constexpr std::size_t kFastOutRoom = kBinaryLiterals;
// The flag bits of six binary literals in a row.
constexpr std::uint64_t kBinaryFlags = 0x0000201008040201;

// Writes a copy whose distance was checked against everything produced: what fits from `op` on,
// the rest counted as dropped (once bytes are dropped nothing more is written). Returns where the
// output goes on.
inline std::uint8_t* Put(std::uint8_t* op, std::uint8_t* outEnd, std::uint64_t& dropped,
                         std::size_t distance, std::size_t length) {
  const std::size_t room = static_cast<std::size_t>(outEnd - op);
  if (room >= length + kCopySlack) {
    CopyFast(op, distance, length);
    return op + length;
  }
  const std::size_t written = length < room ? length : room;
  // With nothing to write and bytes dropped, the source may lie before the output's start.
  if (written != 0) {
    CopyExact(op, distance, written);
  }
  dropped += length - written;
  return op + written;
}

struct Copy {
  std::size_t length;  // kEndLength for the end code, which has no distance
  std::size_t distance;
};

// A copy by its length's and its distance's lookups, with the buffer at its flag and holding all
// of its bits; `head` is the length's entry for them.
inline Copy TakeCopy(const CopyHead& head, std::uint64_t& bits, unsigned& count) {
  Copy copy{CopyLength(head, bits), 0};
  bits >>= head.bits;
  count -= head.bits;
  if (copy.length != kEndLength) {
    const DistanceHigh& high = head.distance[bits & 0xFF];
    copy.distance = CopyDistance(head, high, bits);
    bits >>= high.bits;
    count -= high.bits;
  }
  return copy;
}

// The token loop, for text: FastLoop's refill (below), then a token of the table and another
// token, or another token alone.
// - Bits: after the refill 56 to 63 bits are held: a token of the table (18 bits at most) and
//   then any token (kLongestToken), or any token.
// - Room: the loop runs while `ip` lies 8 bytes or more before the input's end, and while `op`
//   lies kTokenOutRoom bytes or more before the room's end. A token of the table writes one
//   16-byte chunk, even a literal, and moves `op` on by no more than 16, so a turn's two such
//   chunks, or a copy of up to 16 bytes by CopyFast, stay inside. Chunks may read output bytes
//   between `op` and that end which are not written yet, and write past the token's end bytes
//   that later tokens overwrite. Any other copy is checked on its own, as in FastLoop.
// - Windows: every kWindow turns (kFirstWindow at first) it counts the turns that met a token
//   outside the table, and the bytes written; too many of either return kManyMisses, at a
//   token's flag.
// - Slices: at the stream's inStop, when that comes before the input's end, it returns
//   kSliceDone at a token's flag; it is the end the loop tests for the input already.
// Whatever stops it, the next loop takes over from the state stored in the stream.
template <bool kBinary>
End TokenLoopOf(Stream& s) {
  std::uint64_t bits = s.bits;
  unsigned count = s.count;
  const std::uint8_t* ip = s.ip;
  std::uint8_t* op = s.op;
  // Byte stores may alias the stream's fields, so the loop keeps what it reads in locals.
  const CopyHead* const copyHead = kTables.copyHead[s.in[1] - 4];
  const Token* const tokens = kTokens[kBinary][s.in[1] - 4].entry;
  std::uint8_t* const out = s.out;
  std::uint8_t* const outEnd = s.outEnd;
  // The loop runs while ip and op lie below these; a buffer too small for that gets its start,
  // so that no pointer is formed outside it.
  const std::uint8_t* inLimit = s.inSize >= 8 ? s.inEnd - 7 : s.in;
  if (s.inStop < inLimit) {
    inLimit = s.inStop;
  }
  std::uint8_t* const outLimit =
      static_cast<std::size_t>(outEnd - out) >= kTokenOutRoom ? outEnd - (kTokenOutRoom - 1) : out;
  End end = End::kNearTheEnd;
  std::size_t turns = 0;
  std::size_t misses = 0;
  std::size_t window = kFirstWindow;
  std::uint8_t* windowStart = op;
  s.windowPassed = false;

  // A token of the table. False when it ends the loop.
  const auto tableToken = [&](const Token& token) {
    const std::size_t distance =
        token.distanceBase + static_cast<std::size_t>((bits >> token.lowShift) & token.lowMask);
    bits >>= token.bits;
    count -= token.bits;
    const std::size_t length = token.length;
    // Computed as numbers, so that no pointer is formed before the buffer's start, and picked
    // by a mask, as a branch would follow no pattern.
    const std::uintptr_t literalSource = reinterpret_cast<std::uintptr_t>(kRamp.byte + token.byte);
    const std::uintptr_t copySource = reinterpret_cast<std::uintptr_t>(op) - distance;
    const std::uint8_t* const src = reinterpret_cast<const std::uint8_t*>(
        copySource +
        ((literalSource - copySource) & static_cast<std::uintptr_t>(std::intptr_t{token.literal})));
    const std::size_t written = static_cast<std::size_t>(op - out);
    if (distance <= written && distance >= length) {
      // The bytes the copy reads all lie before it, whatever else the chunk reads; through a
      // local chunk, as the two may overlap.
      std::uint8_t chunk[kChunkCopy];
      std::memcpy(chunk, src, kChunkCopy);
      std::memcpy(op, chunk, kChunkCopy);
      op += length;
      return true;
    }
    if (length == 1) {  // a literal before any output
      *op++ = token.byte;
      return true;
    }
    if (distance > written) {
      end = End::kBadDistance;
      return false;
    }
    CopyFast(op, distance, length);
    op += length;
    return true;
  };

  // Any other token, with the buffer holding kLongestToken bits or more. False when it ends
  // the loop.
  const auto otherToken = [&]() {
    if ((bits & 1) == 0) {  // ASCII literals of long codes
      const AsciiLiteral literal = kTables.ascii[AsciiIndex(bits)];
      *op++ = literal.byte;
      bits >>= literal.bits;
      count -= literal.bits;
      return true;
    }
    const Copy copy = TakeCopy(copyHead[bits & kCopyHeadMask], bits, count);
    if (copy.length == kEndLength) {
      end = End::kEndCode;
      return false;
    }
    if (copy.distance > static_cast<std::size_t>(op - out)) {
      end = End::kBadDistance;
      return false;
    }
    if (static_cast<std::size_t>(outEnd - op) >= copy.length + kCopySlack) {
      CopyFast(op, copy.distance, copy.length);
      op += copy.length;
    } else {
      // Near the end of the room; nothing is dropped before it is full, which ends this loop.
      op = Put(op, outEnd, s.dropped, copy.distance, copy.length);
    }
    return true;
  };

  while (op < outLimit && ip < inLimit) {
    // Unconditional: a branch on the bit count would follow no pattern the CPU can predict.
    bits |= Load64(ip) << count;
    ip += (63 - count) >> 3;
    count |= 56;
    if (turns == window) {
      if (misses * kTurnsPerMiss > turns ||
          static_cast<std::size_t>(op - windowStart) > kOutputPerTurn * turns) {
        end = End::kManyMisses;
        break;
      }
      turns = 0;
      misses = 0;
      window = kWindow;
      windowStart = op;
      s.windowPassed = true;
    }
    ++turns;
    const Token& first = tokens[bits & kTokenMask];
    if (first.bits == 0) {
      ++misses;
      if (!otherToken()) {
        break;
      }
      continue;
    }
    if (!tableToken(first)) {
      break;
    }
    const Token& second = tokens[bits & kTokenMask];
    if (second.bits == 0) {
      ++misses;
      if (!otherToken()) {
        break;
      }
    } else if (!tableToken(second)) {
      break;
    }
  }
  // The stop read from the stream again, which the loop's stores make the compiler do anyway.
  if (end == End::kNearTheEnd && ip >= inLimit && op < outLimit && inLimit == s.inStop) {
    end = End::kSliceDone;
  }
  s.bits = bits;
  s.count = count;
  s.ip = ip;
  s.op = op;
  return end;
}

// One token per turn with every check at every step: the end of the input, the end of the room,
// and output dropped beyond it. FastLoop hands it the last tokens of every stream; inlined there,
// as its call costs the shortest streams, runs of 4 KiB in a few copies, 1 % more instructions.
KELP_ALWAYS_INLINE End CheckedLoop(Stream& s) {
  std::uint64_t bits = s.bits;
  unsigned count = s.count;
  const std::uint8_t* ip = s.ip;
  std::uint8_t* op = s.op;
  std::uint64_t dropped = s.dropped;
  // Byte stores may alias the stream's fields, so the loop keeps what it reads in locals.
  const bool binary = s.in[0] == 0;
  const CopyHead* const copyHead = kTables.copyHead[s.in[1] - 4];
  const std::uint8_t* const inEnd = s.inEnd;
  std::uint8_t* const out = s.out;
  std::uint8_t* const outEnd = s.outEnd;
  // Moves past `n` bits, or fails when the input ended before them. Callers read what the bits
  // say first; it counts only when this succeeds.
  const auto skip = [&](unsigned n) {
    if (n > count) {
      return false;
    }
    bits >>= n;
    count -= n;
    return true;
  };
  End end;
  for (;;) {
    // Whole bytes while they fit; near the end of the input the buffer holds what is left.
    while (count <= 56 && ip < inEnd) {
      bits |= std::uint64_t{*ip++} << count;
      count += 8;
    }
    if ((bits & 1) == 0) {
      AsciiLiteral literal{static_cast<std::uint8_t>(bits >> 1), 9};
      if (!binary) {
        literal = kTables.ascii[AsciiIndex(bits)];
      }
      if (!skip(literal.bits)) {
        end = End::kTruncated;
        break;
      }
      if (op < outEnd) {
        *op++ = literal.byte;
      } else {
        ++dropped;
      }
      continue;
    }
    const CopyHead& head = copyHead[bits & kCopyHeadMask];
    const std::uint32_t length = CopyLength(head, bits);
    if (!skip(head.bits)) {
      end = End::kTruncated;
      break;
    }
    if (length == kEndLength) {
      end = End::kEndCode;
      break;
    }
    const DistanceHigh& high = head.distance[bits & 0xFF];
    const std::size_t distance = CopyDistance(head, high, bits);
    if (!skip(high.bits)) {
      end = End::kTruncated;
      break;
    }
    if (distance > static_cast<std::uint64_t>(op - out) + dropped) {
      end = End::kBadDistance;
      break;
    }
    op = Put(op, outEnd, dropped, distance, length);
  }
  s.bits = bits;
  s.count = count;
  s.ip = ip;
  s.op = op;
  s.dropped = dropped;
  return end;
}

// The two-lookup loop: the checked loop's tokens with the checks taken out of the token, on
// these invariants.
// - Refill: every turn ORs the 8 input bytes at `ip` into the buffer above `count`, whatever
//   the count, and moves `ip` past the bytes now held whole. The bits above `count` are then
//   not zero but the stream's own next bits, and the next turn ORs those same bits into the
//   same places again, which changes nothing. After a refill 56 to 63 bits are held: a whole
//   token (kLongestToken), or kBinaryLiterals or kAsciiLiterals literals.
// - Room: the loop runs while `ip` lies 8 bytes or more before the input's end, so that the
//   8-byte load stays inside, and while `op` lies kFastOutRoom bytes or more before the room's
//   end, so that a turn's literals are written unchecked. A copy is checked on its own: with
//   length + kCopySlack bytes of room it goes through CopyFast, whose chunks may read output
//   bytes between `op` and that end which are not written yet, and write past the copy's end
//   bytes that later tokens overwrite; otherwise it is written exactly.
// - kTryShort: the short-copy table is tried first, until more than one copy per
//   kOutputPerLongCopy bytes it has written (after kLongCopyGrace) misses it; the loop then
//   returns kLongCopies at that copy's flag.
// - Slices: without kStretch it stops with kSliceDone at the stream's inStop, as TokenLoop does.
// - Stretch: with kStretch it stops with kStretchDone once `stretch` bytes or more are written,
//   at a token's flag. Without, the loop's end is the room's alone: compiled apart so, the whole
//   streams the loop takes from the start run 5-10 % faster (text in binary mode at 4 KiB
//   0.90-0.95 with the stretch's end a variable).
// Whatever stops it, the next loop takes over from the state stored in the stream.
template <bool kBinary, bool kTryShort, bool kStretch>
KELP_NOINLINE End FastLoopOf(Stream& s, std::size_t stretch) {
  std::uint64_t bits = s.bits;
  unsigned count = s.count;
  const std::uint8_t* ip = s.ip;
  std::uint8_t* op = s.op;
  // Byte stores may alias the stream's fields, so the loop keeps what it reads in locals.
  const CopyHead* const copyHead = kTables.copyHead[s.in[1] - 4];
  const ShortCopy* const shortCopies = kShortCopies.entry[s.in[1] - 4];
  std::uint8_t* const out = s.out;
  std::uint8_t* const outEnd = s.outEnd;
  // The loop runs while ip and op lie below these; a buffer too small for that gets its start,
  // so that no pointer is formed outside it.
  const std::uint8_t* inLimit = s.inSize >= 8 ? s.inEnd - 7 : s.in;
  if (!kStretch && s.inStop < inLimit) {
    inLimit = s.inStop;
  }
  std::uint8_t* const outLimit =
      static_cast<std::size_t>(outEnd - out) >= kFastOutRoom ? outEnd - (kFastOutRoom - 1) : out;
  std::size_t longCopies = 0;
  End end = End::kNearTheEnd;
  std::uint8_t* const start = op;
  // Where the stretch ends, unless the room ends first.
  std::uint8_t* stretchEnd = outLimit;
  if (kStretch && op < outLimit && stretch < static_cast<std::size_t>(outLimit - op)) {
    stretchEnd = op + stretch;
  }
  while (op < stretchEnd && ip < inLimit) {
    // Unconditional: a branch on the bit count would follow no pattern the CPU can predict.
    bits |= Load64(ip) << count;
    ip += (63 - count) >> 3;
    count |= 56;
    if ((bits & 1) == 0) {
      if (kBinary && (bits & kBinaryFlags) == 0) {
        // Six literals in a row, the common case in data that does not compress: their bytes
        // lie at fixed places, so they are stored without a chain of shifts.
        for (unsigned i = 0; i < kBinaryLiterals; ++i) {
          op[i] = static_cast<std::uint8_t>(bits >> (9 * i + 1));
        }
        op += kBinaryLiterals;
        bits >>= 9 * kBinaryLiterals;
        count -= 9 * kBinaryLiterals;
        continue;
      }
      for (unsigned i = 0; i < (kBinary ? kBinaryLiterals : kAsciiLiterals); ++i) {
        if (kBinary) {
          // A binary literal needs no lookup: the byte follows the flag.
          *op++ = static_cast<std::uint8_t>(bits >> 1);
          bits >>= 9;
          count -= 9;
        } else {
          const AsciiLiteral literal = kTables.ascii[AsciiIndex(bits)];
          *op++ = literal.byte;
          bits >>= literal.bits;
          count -= literal.bits;
        }
        if ((bits & 1) != 0) {
          break;
        }
      }
      // A copy right after the literals needs no refill while the buffer holds its bits.
      if ((bits & 1) == 0 || count < kLongestToken) {
        continue;
      }
    }
    const ShortCopy& shortCopy = shortCopies[(bits >> 1) & ((1u << kShortCopyIndexBits) - 1)];
    std::size_t length = kTryShort ? shortCopy.length : 0;
    std::size_t distance;
    if (length != 0) {
      distance = shortCopy.distanceBase +
                 static_cast<std::size_t>((bits >> shortCopy.lowShift) & shortCopy.lowMask);
      bits >>= shortCopy.bits;
      count -= shortCopy.bits;
    } else {
      if (kTryShort && ++longCopies * kOutputPerLongCopy >
                           static_cast<std::size_t>(op - start) + kLongCopyGrace) {
        // Before this copy's bits are used, so that the other loop starts at its flag.
        end = End::kLongCopies;
        break;
      }
      // Where the short copy was looked up, the bits after the flag are at hand already; with the
      // flag set this is the entry at the flag and those bits.
      const Copy copy = TakeCopy(
          copyHead[kTryShort ? ((bits >> 1) & 0xFF) * 2 + 1 : bits & kCopyHeadMask], bits, count);
      if (copy.length == kEndLength) {
        end = End::kEndCode;
        break;
      }
      length = copy.length;
      distance = copy.distance;
    }
    if (distance > static_cast<std::size_t>(op - out)) {
      end = End::kBadDistance;
      break;
    }
    if (static_cast<std::size_t>(outEnd - op) >= length + kCopySlack) {
      CopyFast(op, distance, length);
      op += length;
    } else {
      // Near the end of the room; nothing is dropped before it is full, which ends this loop.
      op = Put(op, outEnd, s.dropped, distance, length);
    }
  }
  if (end == End::kNearTheEnd && op >= stretchEnd && stretchEnd != outLimit && ip < inLimit) {
    end = End::kStretchDone;
  }
  if (!kStretch && end == End::kNearTheEnd && ip >= inLimit && op < outLimit &&
      inLimit == s.inStop) {
    end = End::kSliceDone;
  }
  s.bits = bits;
  s.count = count;
  s.ip = ip;
  s.op = op;
  return end == End::kNearTheEnd ? CheckedLoop(s) : end;
}

}  // namespace

End FastLoop(Stream& stream, bool binary, bool shortCopies, std::size_t stretch) {
  if (stretch != kNoStretch) {
    if (binary) {
      return shortCopies ? FastLoopOf<true, true, true>(stream, stretch)
                         : FastLoopOf<true, false, true>(stream, stretch);
    }
    return shortCopies ? FastLoopOf<false, true, true>(stream, stretch)
                       : FastLoopOf<false, false, true>(stream, stretch);
  }
  if (binary) {
    return shortCopies ? FastLoopOf<true, true, false>(stream, stretch)
                       : FastLoopOf<true, false, false>(stream, stretch);
  }
  return shortCopies ? FastLoopOf<false, true, false>(stream, stretch)
                     : FastLoopOf<false, false, false>(stream, stretch);
}

End TokenLoop(Stream& stream, bool binary) {
  return binary ? TokenLoopOf<true>(stream) : TokenLoopOf<false>(stream);
}

}  // namespace ExplodeFast
}  // namespace Papy
}  // namespace Tarn
