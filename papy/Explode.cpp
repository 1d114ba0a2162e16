// The decoder of the PKWARE Data Compression Library's compressed format.
#include "papy/Explode.h"

#include <cstddef>
#include <cstring>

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

struct PrefixCode {
  std::uint8_t value;
  std::uint8_t length;
};

struct LengthClass {
  std::uint8_t value;
  std::uint8_t length;
  std::uint16_t base;
  std::uint8_t extraBits;
};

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
constexpr std::uint16_t kAsciiCode[256] = {
    0x0490, 0x0FE0, 0x07E0, 0x0BE0, 0x03E0, 0x0DE0, 0x05E0, 0x09E0, 0x01E0, 0x00B8, 0x0062, 0x0EE0,
    0x06E0, 0x0022, 0x0AE0, 0x02E0, 0x0CE0, 0x04E0, 0x08E0, 0x00E0, 0x0F60, 0x0760, 0x0B60, 0x0360,
    0x0D60, 0x0560, 0x1240, 0x0960, 0x0160, 0x0E60, 0x0660, 0x0A60, 0x000F, 0x0250, 0x0038, 0x0260,
    0x0050, 0x0C60, 0x0390, 0x00D8, 0x0042, 0x0002, 0x0058, 0x01B0, 0x007C, 0x0029, 0x003C, 0x0098,
    0x005C, 0x0009, 0x001C, 0x006C, 0x002C, 0x004C, 0x0018, 0x000C, 0x0074, 0x00E8, 0x0068, 0x0460,
    0x0090, 0x0034, 0x00B0, 0x0710, 0x0860, 0x0031, 0x0054, 0x0011, 0x0021, 0x0017, 0x0014, 0x00A8,
    0x0028, 0x0001, 0x0310, 0x0130, 0x003E, 0x0064, 0x001E, 0x002E, 0x0024, 0x0510, 0x000E, 0x0036,
    0x0016, 0x0044, 0x0030, 0x00C8, 0x01D0, 0x00D0, 0x0110, 0x0048, 0x0610, 0x0150, 0x0060, 0x0088,
    0x0FA0, 0x0007, 0x0026, 0x0006, 0x003A, 0x001B, 0x001A, 0x002A, 0x000A, 0x000B, 0x0210, 0x0004,
    0x0013, 0x0032, 0x0003, 0x001D, 0x0012, 0x0190, 0x000D, 0x0015, 0x0005, 0x0019, 0x0008, 0x0078,
    0x00F0, 0x0070, 0x0290, 0x0410, 0x0010, 0x07A0, 0x0BA0, 0x03A0, 0x0240, 0x1C40, 0x0C40, 0x1440,
    0x0440, 0x1840, 0x0840, 0x1040, 0x0040, 0x1F80, 0x0F80, 0x1780, 0x0780, 0x1B80, 0x0B80, 0x1380,
    0x0380, 0x1D80, 0x0D80, 0x1580, 0x0580, 0x1980, 0x0980, 0x1180, 0x0180, 0x1E80, 0x0E80, 0x1680,
    0x0680, 0x1A80, 0x0A80, 0x1280, 0x0280, 0x1C80, 0x0C80, 0x1480, 0x0480, 0x1880, 0x0880, 0x1080,
    0x0080, 0x1F00, 0x0F00, 0x1700, 0x0700, 0x1B00, 0x0B00, 0x1300, 0x0DA0, 0x05A0, 0x09A0, 0x01A0,
    0x0EA0, 0x06A0, 0x0AA0, 0x02A0, 0x0CA0, 0x04A0, 0x08A0, 0x00A0, 0x0F20, 0x0720, 0x0B20, 0x0320,
    0x0D20, 0x0520, 0x0920, 0x0120, 0x0E20, 0x0620, 0x0A20, 0x0220, 0x0C20, 0x0420, 0x0820, 0x0020,
    0x0FC0, 0x07C0, 0x0BC0, 0x03C0, 0x0DC0, 0x05C0, 0x09C0, 0x01C0, 0x0EC0, 0x06C0, 0x0AC0, 0x02C0,
    0x0CC0, 0x04C0, 0x08C0, 0x00C0, 0x0F40, 0x0740, 0x0B40, 0x0340, 0x0300, 0x0D40, 0x1D00, 0x0D00,
    0x1500, 0x0540, 0x0500, 0x1900, 0x0900, 0x0940, 0x1100, 0x0100, 0x1E00, 0x0E00, 0x0140, 0x1600,
    0x0600, 0x1A00, 0x0E40, 0x0640, 0x0A40, 0x0A00, 0x1200, 0x0200, 0x1C00, 0x0C00, 0x1400, 0x0400,
    0x1800, 0x0800, 0x1000, 0x0000,
};
// code value, code length, base length, extra bits
constexpr LengthClass kLengthClass[16] = {
    {0x03, 2, 3, 0},  {0x05, 3, 2, 0},  {0x01, 3, 4, 0},   {0x06, 3, 5, 0},
    {0x0A, 4, 6, 0},  {0x02, 4, 7, 0},  {0x0C, 4, 8, 0},   {0x14, 5, 9, 0},
    {0x04, 5, 10, 1}, {0x18, 5, 12, 2}, {0x08, 5, 16, 3},  {0x30, 6, 24, 4},
    {0x10, 6, 40, 5}, {0x20, 6, 72, 6}, {0x40, 7, 136, 7}, {0x00, 7, 264, 8},
};
constexpr PrefixCode kDistanceCode[64] = {
    {0x03, 2}, {0x0D, 4}, {0x05, 4}, {0x19, 5}, {0x09, 5}, {0x11, 5}, {0x01, 5}, {0x3E, 6},
    {0x1E, 6}, {0x2E, 6}, {0x0E, 6}, {0x36, 6}, {0x16, 6}, {0x26, 6}, {0x06, 6}, {0x3A, 6},
    {0x1A, 6}, {0x2A, 6}, {0x0A, 6}, {0x32, 6}, {0x12, 6}, {0x22, 6}, {0x42, 7}, {0x02, 7},
    {0x7C, 7}, {0x3C, 7}, {0x5C, 7}, {0x1C, 7}, {0x6C, 7}, {0x2C, 7}, {0x4C, 7}, {0x0C, 7},
    {0x74, 7}, {0x34, 7}, {0x54, 7}, {0x14, 7}, {0x64, 7}, {0x24, 7}, {0x44, 7}, {0x04, 7},
    {0x78, 7}, {0x38, 7}, {0x58, 7}, {0x18, 7}, {0x68, 7}, {0x28, 7}, {0x48, 7}, {0x08, 7},
    {0xF0, 8}, {0x70, 8}, {0xB0, 8}, {0x30, 8}, {0xD0, 8}, {0x50, 8}, {0x90, 8}, {0x10, 8},
    {0xE0, 8}, {0x60, 8}, {0xA0, 8}, {0x20, 8}, {0xC0, 8}, {0x40, 8}, {0x80, 8}, {0x00, 8},
};

constexpr std::uint32_t kEndLength = 519;
constexpr std::uint32_t kLongestCopy = 518;
// The original library asks for its input in blocks of this size (see InputTaken).
constexpr std::uint32_t kInputBlock = 2048;

// The tables hold ready fields, one byte or two each (and a pointer to the next table), so that
// decoding a token is loads, shifts and masks with no field to unpack.

// A distance's high part, looked up by 8 bits, for each number of low bits (2, 4, 5 or 6).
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

constexpr Distances BuildDistances() {
  Distances t{};
  for (std::uint32_t lowBits = 2; lowBits <= 6; ++lowBits) {
    for (std::uint32_t high = 0; high < 64; ++high) {
      const PrefixCode& c = kDistanceCode[high];
      for (std::uint32_t rest = 0; rest < (1u << (8 - c.length)); ++rest) {
        DistanceHigh& d = t.entry[lowBits][c.value | (rest << c.length)];
        d.base = static_cast<std::uint16_t>((high << lowBits) + 1);
        d.codeBits = c.length;
        d.bits = static_cast<std::uint8_t>(c.length + lowBits);
      }
    }
  }
  return t;
}

constexpr Distances kDistances = BuildDistances();

constexpr Tables BuildTables() {
  Tables t{};
  for (std::uint32_t dictionaryCode = 4; dictionaryCode <= 6; ++dictionaryCode) {
    for (const LengthClass& c : kLengthClass) {
      const std::uint32_t lowBits = c.base == 2 ? 2 : dictionaryCode;
      for (std::uint32_t rest = 0; rest < (1u << (8 - c.length)); ++rest) {
        CopyHead& h = t.copyHead[dictionaryCode - 4][1 | (c.value | rest << c.length) << 1];
        h.base = c.base;
        h.bits = static_cast<std::uint8_t>(1 + c.length + c.extraBits);
        h.extraShift = static_cast<std::uint8_t>(1 + c.length);
        h.extraMask = static_cast<std::uint8_t>((1u << c.extraBits) - 1);
        h.distance = kDistances.entry[lowBits];
        h.lowMask = static_cast<std::uint8_t>((1u << lowBits) - 1);
      }
    }
  }
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    const std::uint32_t length = kAsciiCodeLength[byte];
    for (std::uint32_t rest = 0; rest < (1u << (kAsciiIndexBits - length)); ++rest) {
      AsciiLiteral& a = t.ascii[kAsciiCode[byte] | (rest << length)];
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
    for (const LengthClass& c : kLengthClass) {
      const std::uint32_t lengthBits = c.length + c.extraBits;
      for (std::uint32_t extra = 0; extra < (1u << c.extraBits); ++extra) {
        const std::uint32_t length = c.base + extra;
        const std::uint32_t lowBits = length == 2 ? 2 : dictionaryCode;
        if (lengthBits > kShortCopyIndexBits || length == kEndLength) {
          continue;
        }
        const std::uint32_t lengthCode = c.value | extra << c.length;
        for (std::uint32_t high = 0; high < 64; ++high) {
          const PrefixCode& d = kDistanceCode[high];
          const std::uint32_t used = lengthBits + d.length;
          if (used > kShortCopyIndexBits) {
            continue;
          }
          const std::uint32_t code = lengthCode | std::uint32_t{d.value} << lengthBits;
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

// Below a distance of 8, where in the distance's bytes each of a pattern's first 8 lies, and
// where its second 8 start.
constexpr std::uint8_t kRepeat[8][8] = {
    {},
    {},
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 2, 0, 1, 2, 0, 1},
    {0, 1, 2, 3, 0, 1, 2, 3},
    {0, 1, 2, 3, 4, 0, 1, 2},
    {0, 1, 2, 3, 4, 5, 0, 1},
    {0, 1, 2, 3, 4, 5, 6, 0},
};
constexpr std::uint8_t kPhase[8] = {0, 0, 0, 2, 0, 3, 2, 1};
// Below a distance of 16, the largest multiple of it not above 16.
constexpr std::uint8_t kPatternStep[16] = {0,  0, 16, 15, 16, 15, 12, 14,
                                           16, 9, 10, 11, 12, 13, 14, 15};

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
      // The library's copy moves long blocks in wider steps than 16 bytes.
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
      first |= Place(src[kRepeat[distance][i]], i);
    }
    // The second 8 bytes start at 8 modulo the distance in the pattern.
    const unsigned phase = kPhase[distance];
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
  const std::size_t step = kPatternStep[distance];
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
    ExplodeStatus status = binary_ ? FastLoop<true, true>() : FastLoop<false, true>();
    if (status == ExplodeStatus::kTruncated && longCopiesAbound_) {
      status = binary_ ? FastLoop<true, false>() : FastLoop<false, false>();
    }
    return Finish(status == ExplodeStatus::kTruncated ? CarefulLoop() : status);
  }

 private:
  // A token takes at most 30 bits (flag, 7 code bits and 8 extra bits of length, 8 code bits and
  // 6 low bits of distance), so the buffer refilled to 56 bits or more holds a whole token, or
  // this many literals of at most 9 or 14 bits.
  static constexpr unsigned kLongestToken = 30;
  static constexpr unsigned kBinaryLiterals = 6;
  static constexpr unsigned kAsciiLiterals = 4;
  static constexpr std::size_t kFastOutRoom = kBinaryLiterals;
  // The flag bits of six binary literals in a row.
  static constexpr std::uint64_t kBinaryFlags = 0x0000201008040201;
  // ShortCopy pays while its branch is predictable: in data whose copies are short and near, as
  // in records. Where more than one copy in this many output bytes misses it, as in text, whose
  // copies reach further, the branch costs more than the lookup saves, and the loop goes on
  // without it. The grace keeps the first few copies from deciding alone.
  static constexpr std::size_t kOutputPerLongCopy = 64;
  static constexpr std::size_t kLongCopyGrace = 512;

  // Runs while a whole token's input can be loaded 8 bytes at a time and its literals written
  // without a check each; returns kTruncated to hand the rest to the careful loop.
  template <bool kBinary, bool kTryShort>
  ExplodeStatus FastLoop() {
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
    ExplodeStatus status = ExplodeStatus::kTruncated;
    while (op < outLimit && ip < inLimit) {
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
                             static_cast<std::size_t>(op - out) + kLongCopyGrace) {
          // Before this copy's bits are used, so that the other loop starts at its flag.
          longCopiesAbound_ = true;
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
          status = ExplodeStatus::kOk;
          break;
        }
        const DistanceHigh& high = head.distance[bits & 0xFF];
        distance = CopyDistance(head, high, bits);
        bits >>= high.bits;
        count -= high.bits;
      }
      if (distance > static_cast<std::size_t>(op - out)) {
        status = ExplodeStatus::kBadDistance;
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
    bits_ = bits;
    count_ = count;
    ip_ = ip;
    op_ = op;
    return status;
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

  // Every check at every step: the end of the input, the end of the output, and dropped output.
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

  ExplodeResult Finish(ExplodeStatus status) {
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
  std::uint64_t bits_ = 0;  // unused bits, next one in bit 0; bits above count_ are ignored
  unsigned count_ = 0;
  std::uint64_t dropped_ = 0;  // bytes produced beyond the room given
  bool longCopiesAbound_ = false;
};

}  // namespace

ExplodeResult Explode(const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                      std::uint32_t outSize) {
  if (inSize < 2 || in[0] > 1 || in[1] < 4 || in[1] > 6) {
    return MakeResult(ExplodeStatus::kBadHeader, inSize < kInputBlock ? inSize : kInputBlock, 0);
  }
  return Decoder(in, inSize, out, outSize).Run();
}

std::uint64_t ExplodeMaxOutput(std::uint32_t inSize) {
  // Header and end code take 32 bits; no token yields more than a 518-byte copy per 22 bits.
  constexpr std::uint64_t kFixedBits = 32;
  constexpr std::uint64_t kDensestCopyBits = 22;
  const std::uint64_t bits = std::uint64_t{inSize} * 8;
  return bits <= kFixedBits ? 0 : (bits - kFixedBits) * kLongestCopy / kDensestCopyBits;
}

}  // namespace Papy
}  // namespace Tarn
