// Writes streams of the PKWARE Data Compression Library's format token by token, for tests.
#include "tests/support/DclWriter.h"

#include <stdexcept>

namespace Tarn {
namespace Test {
namespace {

// The length classes as their bits appear in the stream, with base and extra bits.
struct LengthClass {
  const char* code;
  std::uint32_t base;
  unsigned extraBits;
};
const LengthClass kLengthClasses[] = {
    {"11", 3, 0},      {"101", 2, 0},     {"100", 4, 0},       {"011", 5, 0},
    {"0101", 6, 0},    {"0100", 7, 0},    {"0011", 8, 0},      {"00101", 9, 0},
    {"00100", 10, 1},  {"00011", 12, 2},  {"00010", 16, 3},    {"000011", 24, 4},
    {"000010", 40, 5}, {"000001", 72, 6}, {"0000001", 136, 7}, {"0000000", 264, 8},
};

// The high part of a distance, in stream order, from the code's pattern: groups of equal length
// whose free bits count down from all ones.
std::string DistanceCode(std::uint32_t high) {
  struct Group {
    std::uint32_t first;
    const char* prefix;
    unsigned freeBits;
    std::uint32_t top;  // the free bits of the group's first member
  };
  const Group groups[] = {{0, "11", 0, 0},    {1, "101", 1, 1},     {3, "100", 2, 3},
                          {7, "01", 4, 15},   {22, "010000", 1, 1}, {24, "00", 5, 31},
                          {48, "0000", 4, 15}};
  for (int g = 6; g >= 0; --g) {
    if (high >= groups[g].first) {
      std::string code = groups[g].prefix;
      const std::uint32_t free = groups[g].top - (high - groups[g].first);
      for (unsigned b = groups[g].freeBits; b-- > 0;) {
        code += ((free >> b) & 1) ? '1' : '0';
      }
      return code;
    }
  }
  return {};
}

// The ASCII-mode literal codes: length in bits, and value with the first stream bit in bit 0.
const std::uint8_t kAsciiLength[256] = {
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
const std::uint16_t kAsciiValue[256] = {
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

}  // namespace

DclWriter::DclWriter(std::uint8_t literalMode, std::uint8_t dictionaryCode)
    : literalMode_(literalMode), dictionaryCode_(dictionaryCode) {
  bytes_ = {literalMode, dictionaryCode};
}

DclWriter& DclWriter::Bits(std::uint32_t value, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    if (bitCount_ % 8 == 0) {
      bytes_.push_back(0);
    }
    if ((value >> i) & 1) {
      bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (1u << (bitCount_ % 8)));
    }
    ++bitCount_;
  }
  return *this;
}

void DclWriter::StreamOrder(const char* bits) {
  for (; *bits != '\0'; ++bits) {
    Bits(*bits == '1' ? 1 : 0, 1);
  }
}

DclWriter& DclWriter::Literal(std::uint8_t byte) {
  Bits(0, 1);
  if (literalMode_ == 0) {
    return Bits(byte, 8);
  }
  return Bits(kAsciiValue[byte], kAsciiLength[byte]);
}

DclWriter& DclWriter::Literals(const std::string& bytes) {
  for (char c : bytes) {
    Literal(static_cast<std::uint8_t>(c));
  }
  return *this;
}

DclWriter& DclWriter::Copy(std::uint32_t length, std::uint32_t distance) {
  if (length < 2 || length > 519) {
    throw std::invalid_argument("DclWriter::Copy: length");
  }
  const LengthClass* lengthClass = nullptr;
  for (const LengthClass& c : kLengthClasses) {
    if (length >= c.base && length - c.base < (1u << c.extraBits)) {
      lengthClass = &c;
    }
  }
  Bits(1, 1);
  StreamOrder(lengthClass->code);
  Bits(length - lengthClass->base, lengthClass->extraBits);
  if (length == 519) {
    return *this;
  }
  const unsigned lowBits = length == 2 ? 2 : dictionaryCode_;
  const std::uint32_t high = (distance - 1) >> lowBits;
  if (distance == 0 || high > 63) {
    throw std::invalid_argument("DclWriter::Copy: distance");
  }
  StreamOrder(DistanceCode(high).c_str());
  return Bits((distance - 1) & ((1u << lowBits) - 1), lowBits);
}

DclWriter& DclWriter::End() { return Copy(519, 0); }

std::vector<std::uint8_t> DclWriter::Bytes() const { return bytes_; }

std::string DclWriter::String() const { return std::string(bytes_.begin(), bytes_.end()); }

std::vector<std::uint8_t> ExpandTokens(const std::vector<DclToken>& tokens) {
  std::vector<std::uint8_t> out;
  for (const DclToken& t : tokens) {
    if (t.length == 0) {
      out.push_back(static_cast<std::uint8_t>(t.distance));
      continue;
    }
    for (std::uint32_t k = 0; k < t.length; ++k) {
      out.push_back(out[out.size() - t.distance]);
    }
  }
  return out;
}

}  // namespace Test
}  // namespace Tarn
