// Writes streams of the PKWARE Data Compression Library's format token by token, for tests.
#include "tests/support/DclWriter.h"

#include <stdexcept>
#include <string>
#include <vector>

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

// The ASCII-mode literal codes' lengths in bits, as the format defines them per byte value.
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
// The ASCII-mode literal codes in stream order. The format gives their lengths; the codes are
// canonical with every bit inverted: in order of length, then of byte value, each code is the one
// before it plus one, widened by a 0 bit per step in length, then every bit flipped.
std::vector<std::string> AsciiCodes() {
  std::vector<std::string> codes(256);
  std::uint32_t next = 0;
  for (unsigned length = 1; length <= 13; ++length, next <<= 1) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      if (kAsciiLength[byte] != length) {
        continue;
      }
      for (unsigned b = length; b-- > 0;) {
        codes[byte] += ((next >> b) & 1) ? '0' : '1';
      }
      ++next;
    }
  }
  return codes;
}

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
  static const std::vector<std::string> codes = AsciiCodes();
  StreamOrder(codes[byte].c_str());
  return *this;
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

namespace {

// A prefix code read bit by bit: the symbol of each code, looked up by the code's length and its
// bits in stream order, first bit most significant.
class CodeReader {
 public:
  void Add(const std::string& code, std::uint32_t symbol) {
    std::uint32_t key = 1;
    for (char bit : code) {
      key = key << 1 | (bit == '1' ? 1 : 0);
    }
    if (symbols_.size() <= key) {
      symbols_.resize(key + 1, -1);
    }
    symbols_[key] = static_cast<std::int32_t>(symbol);
  }

  template <class NextBit>
  std::uint32_t Read(NextBit nextBit) const {
    std::uint32_t key = 1;
    for (;;) {
      key = key << 1 | nextBit();
      if (key >= symbols_.size()) {
        throw std::invalid_argument("ReadTokens: code");
      }
      if (symbols_[key] >= 0) {
        return static_cast<std::uint32_t>(symbols_[key]);
      }
    }
  }

 private:
  std::vector<std::int32_t> symbols_;
};

}  // namespace

std::vector<DclToken> ReadTokens(const std::vector<std::uint8_t>& stream) {
  if (stream.size() < 2 || stream[0] > 1 || stream[1] < 4 || stream[1] > 6) {
    throw std::invalid_argument("ReadTokens: header");
  }
  static const std::vector<std::string> asciiCodes = AsciiCodes();
  CodeReader lengths;
  CodeReader distances;
  CodeReader ascii;
  for (std::uint32_t c = 0; c < 16; ++c) {
    lengths.Add(kLengthClasses[c].code, c);
  }
  for (std::uint32_t high = 0; high < 64; ++high) {
    distances.Add(DistanceCode(high), high);
  }
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    ascii.Add(asciiCodes[byte], byte);
  }
  std::uint64_t bit = 16;
  const auto nextBit = [&]() -> std::uint32_t {
    if (bit / 8 >= stream.size()) {
      throw std::invalid_argument("ReadTokens: no end code");
    }
    const std::uint32_t b = (stream[bit / 8] >> (bit % 8)) & 1;
    ++bit;
    return b;
  };
  const auto number = [&](unsigned count) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
      value |= nextBit() << i;
    }
    return value;
  };
  std::vector<DclToken> tokens;
  for (;;) {
    if (nextBit() == 0) {
      tokens.push_back({0, stream[0] == 0 ? number(8) : ascii.Read(nextBit)});
      continue;
    }
    const LengthClass& c = kLengthClasses[lengths.Read(nextBit)];
    const std::uint32_t length = c.base + number(c.extraBits);
    if (length == 519) {
      return tokens;
    }
    const unsigned lowBits = length == 2 ? 2 : stream[1];
    const std::uint32_t high = distances.Read(nextBit);
    tokens.push_back({length, (high << lowBits) + number(lowBits) + 1});
  }
}

}  // namespace Test
}  // namespace Tarn
