// The decoder of the PKWARE Data Compression Library's compressed format.
#include "papy/Explode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The token table's way through the decoder is kept apart from the other, which keeps its fast
// loops inlined: a call in their place, or their code laid out anew, costs short streams and some
// data a few per cent.
#if defined(__GNUC__)
#define KELP_NOINLINE __attribute__((noinline))
#define KELP_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KELP_NOINLINE
#define KELP_ALWAYS_INLINE inline
#endif

namespace Tarn {
namespace Papy {
namespace {

// Format notes.
//
// Bit order: the bit stream starts at the third byte and is read from each byte's least
// significant bit up. Plain numbers come least significant bit first, and each prefix code is
// stored here as its "code value": the first bit of the stream in bit 0. With a bit buffer that
// holds the next bit in bit 0, a code of length L matches when the buffer's low L bits equal its
// value, so every code is found by one table lookup on the buffer's low bits.
//
// A token is a flag bit, then a literal (flag 0) or a copy (flag 1). The code after the flag is
// found by one lookup on the bits above it: 13 bits hold the longest ASCII literal code, 8 the
// longest length code.
//
// The end code is a copy of length 519: length class 264 with all 8 extra bits set. No
// distance follows it, and the compressor pads the rest of that byte with zero bits.

// The three prefix codes are defined by their code lengths alone: each is a canonical code (the
// codes of one length count up, in symbol order, from where the shorter ones stopped) with every
// bit inverted, written first bit first. So the tables below are built from the lengths.

// Copy lengths, per length class: code length, base length, extra bits.
constexpr std::uint8_t kLengthCodeLength[16] = {2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
constexpr std::uint16_t kLengthBase[16] = {3,  2,  4,  5,  6,  7,  8,   9,
                                           10, 12, 16, 24, 40, 72, 136, 264};
constexpr std::uint8_t kLengthExtraBits[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// A distance's high part 0..63.
constexpr std::uint8_t kDistanceCodeLength[64] = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

// ASCII-mode literals, per byte value.
constexpr std::uint8_t kAsciiCodeLength[256] = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 13, 12, 12, 12, 12, 12, 4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11, 12, 6,  7,  6,  6,  5,  7,  8,
    8,  6,  11, 9,  6,  7,  6,  6,  7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,  6,  10, 5,  5,  5,  5,  8,  7,
    8,  8,  10, 11, 11, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
};

constexpr unsigned kLongestCode = 13;

// Whether the lengths make a complete prefix code: every bit pattern starts exactly one code.
template <std::size_t N>
constexpr bool Complete(const std::uint8_t (&lengths)[N]) {
  std::uint32_t sum = 0;
  for (std::uint8_t length : lengths) {
    sum += 1u << (kLongestCode - length);
  }
  return sum == 1u << kLongestCode;
}

static_assert(Complete(kLengthCodeLength) && Complete(kDistanceCodeLength) &&
                  Complete(kAsciiCodeLength),
              "each code is complete");

template <std::size_t N>
struct CodeValues {
  std::uint16_t value[N];  // first bit of the stream in bit 0
};

template <std::size_t N>
constexpr CodeValues<N> CanonicalCodes(const std::uint8_t (&lengths)[N]) {
  CodeValues<N> codes{};
  std::uint32_t next = 0;  // the next canonical code of this length, first bit most significant
  for (unsigned length = 1; length <= kLongestCode; ++length, next <<= 1) {
    for (std::size_t symbol = 0; symbol < N; ++symbol) {
      if (lengths[symbol] != length) {
        continue;
      }
      const std::uint32_t inverted = ~next & ((1u << length) - 1);
      std::uint32_t value = 0;
      for (unsigned bit = 0; bit < length; ++bit) {
        value |= ((inverted >> (length - 1 - bit)) & 1) << bit;
      }
      codes.value[symbol] = static_cast<std::uint16_t>(value);
      ++next;
    }
  }
  return codes;
}

constexpr CodeValues<16> kLengthCode = CanonicalCodes(kLengthCodeLength);
constexpr CodeValues<64> kDistanceCode = CanonicalCodes(kDistanceCodeLength);
constexpr CodeValues<256> kAsciiCode = CanonicalCodes(kAsciiCodeLength);

constexpr std::uint32_t kEndLength = 519;
constexpr std::uint32_t kLongestCopy = 518;
// The original library asks for its input in blocks of this size (see InputTaken).
constexpr std::uint32_t kInputBlock = 2048;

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

constexpr unsigned kShortCopyIndexBits = 11;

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

constexpr unsigned kTokenIndexBits = 12;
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

// Printable ASCII, a tab or a line break.
inline bool IsTextByte(std::uint8_t byte) {
  return (byte >= 0x20 && byte <= 0x7E) || byte == '\t' || byte == '\n' || byte == '\r';
}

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

// Trailing input. The original library keeps a bit buffer one byte ahead of what it has used:
// when using bits would leave fewer than 8 loaded, it loads the next byte, and when its block of
// 2048 bytes (counted from the first header byte) is used up it asks for the next block. At the
// end code it has therefore asked for every block up to the one holding the byte after the end
// code's last byte, if that byte exists. Bytes in those blocks count as taken; a caller that
// requires all input taken thereby accepts exactly the trailing bytes the library accepted.
inline std::uint32_t InputTaken(std::uint64_t consumedBits, std::uint32_t inSize) {
  const std::uint64_t through = (consumedBits + 7) / 8;  // bytes up to the last bit used
  if (through >= inSize) {
    return inSize;
  }
  const std::uint64_t blockEnd = (through / kInputBlock + 1) * kInputBlock;
  return blockEnd < inSize ? static_cast<std::uint32_t>(blockEnd) : inSize;
}

// The first two fields are stored as one 8-byte value: the compilers store them one by one and
// load them back together to return them in one register, and such a load waits until all
// stores before it, a whole stream's copies, have completed.
inline ExplodeResult MakeResult(ExplodeStatus status, std::uint32_t taken, std::uint32_t written) {
  static_assert(offsetof(ExplodeResult, inputTaken) == 4, "status and inputTaken are adjacent");
  const std::uint64_t first = static_cast<std::uint32_t>(status);
  const std::uint64_t both =
      LittleEndianHost() ? first | std::uint64_t{taken} << 32 : first << 32 | taken;
  ExplodeResult result;
  std::memcpy(&result, &both, 8);
  result.outputWritten = written;
  return result;
}

class Decoder {
 public:
  Decoder(const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize)
      : in_(in),
        inSize_(inSize),
        ip_(in + 2),
        inEnd_(in + inSize),
        out_(out),
        op_(out),
        outEnd_(out + outSize),
        binary_(in[0] == 0),
        copyHead_(kTables.copyHead[in[1] - 4]) {}

  ExplodeResult Run() {
    FastEnd end = binary_ ? FastLoop<true, true>(kNoStretch) : FastLoop<false, true>(kNoStretch);
    if (end == FastEnd::kLongCopies) {
      end = binary_ ? FastLoop<true, false>(kNoStretch) : FastLoop<false, false>(kNoStretch);
    }
    return Finish(end);
  }

  // TokenLoop, and FastLoop for stretches where the table misses and near the end. A binary
  // stream takes the table only where its first bytes are text: elsewhere, as in records, the
  // branch on the flag of FastLoop's cheap binary literals tends to follow a pattern.
  template <bool kBinary>
  ExplodeResult RunText() {
    FastEnd end = FastEnd::kStretchDone;
    if (kBinary) {
      end = FastLoopApart<true, true>(kTextProbe);
      if (end == FastEnd::kStretchDone && !LooksLikeText()) {
        end = FastLoopApart<true, true>(kNoStretch);
      }
      if (end == FastEnd::kLongCopies) {
        end = FastLoopApart<true, false>(kNoStretch);
      }
      if (end != FastEnd::kStretchDone) {
        return Finish(end);
      }
    }
    std::size_t stretch = kFirstStretch;
    do {
      end = TokenLoop<kBinary>();
      if (end == FastEnd::kManyMisses || end == FastEnd::kNearTheEnd) {
        const std::size_t part = end == FastEnd::kManyMisses ? stretch : kNoStretch;
        end = FastLoopApart<kBinary, true>(part);
        if (end == FastEnd::kLongCopies) {
          end = FastLoopApart<kBinary, false>(part);
        }
        // Data that keeps missing the table is tried on it again less and less often.
        stretch = windowPassed_               ? kFirstStretch
                  : stretch < kLongestStretch ? stretch * 2
                                              : kLongestStretch;
      }
    } while (end == FastEnd::kStretchDone);
    return Finish(end);
  }

 private:
  // Why a fast loop stopped. Otherwise than at kEndCode and kBadDistance the state stands at a
  // token's flag.
  enum class FastEnd {
    kEndCode,
    kBadDistance,
    kNearTheEnd,   // the input or the room left is too short for its unchecked steps
    kManyMisses,   // too many tokens miss the token table (see kTurnsPerMiss)
    kStretchDone,  // FastLoop has written its stretch
    kLongCopies,   // the short-copy table misses too often (see kOutputPerLongCopy)
  };

  // FastLoop as a function of its own, for RunText.
  template <bool kBinary, bool kTryShort>
  KELP_NOINLINE FastEnd FastLoopApart(std::size_t stretch) {
    return FastLoop<kBinary, kTryShort>(stretch);
  }

  // Whether every byte written so far is text (IsTextByte).
  bool LooksLikeText() const {
    for (const std::uint8_t* p = out_; p != op_; ++p) {
      if (!IsTextByte(*p)) {
        return false;
      }
    }
    return true;
  }

  // The reference: one token per turn, decoded as the format reads, with every check at every
  // step: the end of the input, the end of the room, and output dropped beyond it. The fast loop
  // hands the rest of every stream to it.
  ExplodeStatus CarefulLoop() {
    for (;;) {
      Refill();
      if ((bits_ & 1) == 0) {
        AsciiLiteral literal{static_cast<std::uint8_t>(bits_ >> 1), 9};
        if (!binary_) {
          literal = kTables.ascii[AsciiIndex(bits_)];
        }
        if (!Skip(literal.bits)) {
          return ExplodeStatus::kTruncated;
        }
        if (op_ < outEnd_) {
          *op_++ = literal.byte;
        } else {
          ++dropped_;
        }
        continue;
      }
      const CopyHead& head = copyHead_[bits_ & kCopyHeadMask];
      const std::uint32_t length = CopyLength(head, bits_);
      if (!Skip(head.bits)) {
        return ExplodeStatus::kTruncated;
      }
      if (length == kEndLength) {
        return ExplodeStatus::kOk;
      }
      const DistanceHigh& high = head.distance[bits_ & 0xFF];
      const std::size_t distance = CopyDistance(head, high, bits_);
      if (!Skip(high.bits)) {
        return ExplodeStatus::kTruncated;
      }
      if (distance > static_cast<std::uint64_t>(op_ - out_) + dropped_) {
        return ExplodeStatus::kBadDistance;
      }
      Put(distance, length);
    }
  }

  // Loads whole bytes while they fit; near the end of the input the buffer holds what is left.
  void Refill() {
    while (count_ <= 56 && ip_ < inEnd_) {
      bits_ |= std::uint64_t{*ip_++} << count_;
      count_ += 8;
    }
  }

  // Moves past `n` bits, or fails when the input ended before them. Callers read what the bits
  // say first; it counts only when this succeeds.
  bool Skip(unsigned n) {
    if (n > count_) {
      return false;
    }
    bits_ >>= n;
    count_ -= n;
    return true;
  }

  // Writes what fits from here on and counts the rest as dropped; the distance was checked
  // against everything produced, and once bytes are dropped nothing more is written.
  void Put(std::size_t distance, std::size_t length) {
    const std::size_t room = static_cast<std::size_t>(outEnd_ - op_);
    if (room >= length + kCopySlack) {
      CopyFast(op_, distance, length);
      op_ += length;
      return;
    }
    const std::size_t written = length < room ? length : room;
    // With nothing to write and bytes dropped, the source may lie before `out`.
    if (written != 0) {
      CopyExact(op_, distance, written);
    }
    op_ += written;
    dropped_ += length - written;
  }

  // A token takes at most 30 bits (flag, 7 code bits and 8 extra bits of length, 8 code bits and
  // 6 low bits of distance), so the buffer refilled to 56 bits or more holds a whole token, or a
  // token from the table (18 bits at most) and then any token.
  static constexpr unsigned kLongestToken = 30;
  static constexpr unsigned kBinaryLiterals = 6;
  static constexpr unsigned kAsciiLiterals = 4;
  // TokenLoop's: two chunks of 16 bytes, and a copy's slack after the second.
  static constexpr std::size_t kTokenOutRoom = 48;
  // FastLoop's: its literals.
  static constexpr std::size_t kFastOutRoom = kBinaryLiterals;
  // The token table pays where most tokens are in it: literals and short copies alternating, as
  // in text. Where more than one turn in this many of a window meets a token outside it, as in
  // data of long copies or of bytes that the ASCII code makes long, its branch costs more than
  // the table saves, and FastLoop goes on instead for a stretch of output, longer each time the
  // table fails again. The first window is short, for the many small streams.
  static constexpr std::size_t kTurnsPerMiss = 3;
  // Long copies, too, are FastLoop's: a window that writes more than this per turn.
  static constexpr std::size_t kOutputPerTurn = 24;
  static constexpr std::size_t kFirstWindow = 16;
  static constexpr std::size_t kWindow = 256;
  static constexpr std::size_t kFirstStretch = 16384;
  static constexpr std::size_t kLongestStretch = 1u << 20;
  static constexpr std::size_t kNoStretch = ~std::size_t{0};
  // The bytes of a binary stream looked at for text.
  static constexpr std::size_t kTextProbe = 256;
  // The flag bits of six binary literals in a row.
  static constexpr std::uint64_t kBinaryFlags = 0x0000201008040201;

  // The token loop, for ASCII-mode streams: FastLoop's refill (below), then a token of the table
  // and another token, or another token alone.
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
  // Whatever stops it, FastLoop, the careful loop or the result takes over from the state stored
  // here.
  template <bool kBinary>
  FastEnd TokenLoop() {
    std::uint64_t bits = bits_;
    unsigned count = count_;
    const std::uint8_t* ip = ip_;
    std::uint8_t* op = op_;
    // Byte stores may alias any member, so the loop keeps what it reads in locals.
    const CopyHead* const copyHead = copyHead_;
    const Token* const tokens = kTokens[kBinary][in_[1] - 4].entry;
    std::uint8_t* const out = out_;
    std::uint8_t* const outEnd = outEnd_;
    // The loop runs while ip and op lie below these; a buffer too small for that gets its start,
    // so that no pointer is formed outside it.
    const std::uint8_t* const inLimit = inSize_ >= 8 ? inEnd_ - 7 : in_;
    std::uint8_t* const outLimit = static_cast<std::size_t>(outEnd - out) >= kTokenOutRoom
                                       ? outEnd - (kTokenOutRoom - 1)
                                       : out;
    FastEnd end = FastEnd::kNearTheEnd;
    std::size_t turns = 0;
    std::size_t misses = 0;
    std::size_t window = kFirstWindow;
    std::uint8_t* windowStart = op;
    windowPassed_ = false;

    // A token of the table. False when it ends the loop.
    const auto tableToken = [&](const Token& token) {
      const std::size_t distance =
          token.distanceBase + static_cast<std::size_t>((bits >> token.lowShift) & token.lowMask);
      bits >>= token.bits;
      count -= token.bits;
      const std::size_t length = token.length;
      // Computed as numbers, so that no pointer is formed before the buffer's start, and picked
      // by a mask, as a branch would follow no pattern.
      const std::uintptr_t literalSource =
          reinterpret_cast<std::uintptr_t>(kRamp.byte + token.byte);
      const std::uintptr_t copySource = reinterpret_cast<std::uintptr_t>(op) - distance;
      const std::uint8_t* const src = reinterpret_cast<const std::uint8_t*>(
          copySource + ((literalSource - copySource) &
                        static_cast<std::uintptr_t>(std::intptr_t{token.literal})));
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
        end = FastEnd::kBadDistance;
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
      const CopyHead& head = copyHead[bits & kCopyHeadMask];
      const std::size_t length = CopyLength(head, bits);
      bits >>= head.bits;
      count -= head.bits;
      if (length == kEndLength) {
        end = FastEnd::kEndCode;
        return false;
      }
      const DistanceHigh& high = head.distance[bits & 0xFF];
      const std::size_t distance = CopyDistance(head, high, bits);
      bits >>= high.bits;
      count -= high.bits;
      if (distance > static_cast<std::size_t>(op - out)) {
        end = FastEnd::kBadDistance;
        return false;
      }
      if (static_cast<std::size_t>(outEnd - op) >= length + kCopySlack) {
        CopyFast(op, distance, length);
        op += length;
      } else {
        // Near the end of the room; nothing is dropped before it is full, which ends this loop.
        op_ = op;
        Put(distance, length);
        op = op_;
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
          end = FastEnd::kManyMisses;
          break;
        }
        turns = 0;
        misses = 0;
        window = kWindow;
        windowStart = op;
        windowPassed_ = true;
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
    bits_ = bits;
    count_ = count;
    ip_ = ip;
    op_ = op;
    return end;
  }

  // ShortCopy pays while its branch is predictable: in data whose copies are short and near, as
  // in records. Where more than one copy in this many output bytes misses it, as in text, whose
  // copies reach further, the branch costs more than the lookup saves, and the loop goes on
  // without it. The grace keeps the first few copies from deciding alone.
  static constexpr std::size_t kOutputPerLongCopy = 64;
  static constexpr std::size_t kLongCopyGrace = 512;

  // The fast loop: the careful loop's tokens with the checks taken out of the token, on these
  // invariants.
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
  //   bytes that later tokens overwrite; otherwise through Put, which writes exactly.
  // - kTryShort: the short-copy table is tried first, until more than one copy per
  //   kOutputPerLongCopy bytes it has written (after kLongCopyGrace) misses it; the loop then
  //   returns kLongCopies at that copy's flag and is run again without it.
  // - Stretch: it stops with kStretchDone once `stretch` bytes or more are written, at a token's
  //   flag.
  // Whatever stops it, the careful loop or the result takes over from the state stored here.
  template <bool kBinary, bool kTryShort>
  KELP_ALWAYS_INLINE FastEnd FastLoop(std::size_t stretch) {
    std::uint64_t bits = bits_;
    unsigned count = count_;
    const std::uint8_t* ip = ip_;
    std::uint8_t* op = op_;
    // Byte stores may alias any member, so the loop keeps what it reads in locals.
    const CopyHead* const copyHead = copyHead_;
    const ShortCopy* const shortCopies = kShortCopies.entry[in_[1] - 4];
    std::uint8_t* const out = out_;
    std::uint8_t* const outEnd = outEnd_;
    // The loop runs while ip and op lie below these; a buffer too small for that gets its start,
    // so that no pointer is formed outside it.
    const std::uint8_t* const inLimit = inSize_ >= 8 ? inEnd_ - 7 : in_;
    std::uint8_t* const outLimit =
        static_cast<std::size_t>(outEnd - out) >= kFastOutRoom ? outEnd - (kFastOutRoom - 1) : out;
    std::size_t longCopies = 0;
    FastEnd end = FastEnd::kNearTheEnd;
    std::uint8_t* const start = op;
    // Where the stretch ends, unless the room ends first.
    const bool stretchFits = op<outLimit&& static_cast<std::size_t>(outLimit - op)> stretch;
    std::uint8_t* const stretchEnd = stretchFits ? op + stretch : outLimit;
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
          end = FastEnd::kLongCopies;
          break;
        }
        // Where the short copy was looked up, the bits after the flag are at hand already; with the
        // flag set this is the entry at the flag and those bits.
        const CopyHead& head =
            copyHead[kTryShort ? ((bits >> 1) & 0xFF) * 2 + 1 : bits & kCopyHeadMask];
        length = CopyLength(head, bits);
        bits >>= head.bits;
        count -= head.bits;
        if (length == kEndLength) {
          end = FastEnd::kEndCode;
          break;
        }
        const DistanceHigh& high = head.distance[bits & 0xFF];
        distance = CopyDistance(head, high, bits);
        bits >>= high.bits;
        count -= high.bits;
      }
      if (distance > static_cast<std::size_t>(op - out)) {
        end = FastEnd::kBadDistance;
        break;
      }
      if (static_cast<std::size_t>(outEnd - op) >= length + kCopySlack) {
        CopyFast(op, distance, length);
        op += length;
      } else {
        // Near the end of the room; nothing is dropped before it is full, which ends this loop.
        op_ = op;
        Put(distance, length);
        op = op_;
      }
    }
    if (end == FastEnd::kNearTheEnd && op >= stretchEnd && stretchEnd != outLimit && ip < inLimit) {
      end = FastEnd::kStretchDone;
    }
    bits_ = bits;
    count_ = count;
    ip_ = ip;
    op_ = op;
    return end;
  }

  // The careful loop takes over from where a fast loop stopped, unless that was the end.
  ExplodeResult Finish(FastEnd end) {
    const ExplodeStatus status = end == FastEnd::kEndCode       ? ExplodeStatus::kOk
                                 : end == FastEnd::kBadDistance ? ExplodeStatus::kBadDistance
                                                                : CarefulLoop();
    const std::uint64_t consumedBits = static_cast<std::uint64_t>(ip_ - in_) * 8 - count_;
    return MakeResult(
        status, status == ExplodeStatus::kTruncated ? inSize_ : InputTaken(consumedBits, inSize_),
        static_cast<std::uint32_t>(op_ - out_));
  }

  const std::uint8_t* const in_;
  const std::uint32_t inSize_;
  const std::uint8_t* ip_;
  const std::uint8_t* const inEnd_;
  std::uint8_t* const out_;
  std::uint8_t* op_;
  std::uint8_t* const outEnd_;
  const bool binary_;
  const CopyHead* const copyHead_;
  // Unused bits, next one in bit 0, `count_` of them. Above those: zero bits, or after the fast
  // loop the stream's own following bits (see FastLoop), which the careful loop's refill ORs in
  // again unchanged.
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
  std::uint64_t dropped_ = 0;  // bytes produced beyond the room given
  bool windowPassed_ = false;  // whether TokenLoop's last run kept to the table for a window
};

// Where an ASCII-mode stream expands little, most of its literals have long codes; where a stream
// expands much, most of its bytes come from long copies. Neither is the token table's. The
// expansion is in tenths.
constexpr std::uint64_t kLeastExpansion = 15;
constexpr std::uint64_t kMostExpansion = 33;

bool TokensPay(std::uint32_t inSize, std::uint32_t outSize) {
  const std::uint64_t room = std::uint64_t{outSize} * 10;
  return room >= kLeastExpansion * inSize && room <= kMostExpansion * inSize;
}

// Whether a binary-mode stream starts with literals of printable ASCII, tabs or line breaks, up to
// its first copy or its seventh token. Most other data starts with a number of its format, or with
// a size or counter in bytes of the lowest values, before anything repeats.
bool StartsAsText(const std::uint8_t* in, std::uint32_t inSize) {
  constexpr unsigned kFirstTokens = 7;
  if (inSize < 2 + 8) {
    return false;
  }
  std::uint64_t bits = Load64(in + 2);
  unsigned literals = 0;
  for (; literals < kFirstTokens && (bits & 1) == 0; ++literals, bits >>= 9) {
    if (!IsTextByte(static_cast<std::uint8_t>(bits >> 1))) {
      return false;
    }
  }
  return literals != 0;
}

// Apart from Explode, so that the other streams' way through it stays as compact as it is alone.
KELP_NOINLINE ExplodeResult ExplodeText(const std::uint8_t* in, std::uint32_t inSize,
                                        std::uint8_t* out, std::uint32_t outSize) {
  Decoder decoder(in, inSize, out, outSize);
  return in[0] == 0 ? decoder.RunText<true>() : decoder.RunText<false>();
}

}  // namespace

ExplodeResult Explode(const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                      std::uint32_t outSize) {
  if (inSize < 2 || in[0] > 1 || in[1] < 4 || in[1] > 6) {
    return MakeResult(ExplodeStatus::kBadHeader, inSize < kInputBlock ? inSize : kInputBlock, 0);
  }
  if (TokensPay(inSize, outSize) && (in[0] == 1 || StartsAsText(in, inSize))) {
    return ExplodeText(in, inSize, out, outSize);
  }
  return Decoder(in, inSize, out, outSize).Run();
}

std::uint64_t ExplodeMaxOutput(std::uint64_t inSize) {
  // Header and end code take 32 bits; no token yields more than a 518-byte copy per 22 bits.
  constexpr std::uint64_t kFixedBits = 32;
  constexpr std::uint64_t kDensestCopyBits = 22;
  const std::uint64_t bits = inSize * 8;
  return bits <= kFixedBits ? 0 : (bits - kFixedBits) * kLongestCopy / kDensestCopyBits;
}

}  // namespace Papy
}  // namespace Tarn
