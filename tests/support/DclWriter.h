// Writes streams of the PKWARE Data Compression Library's format token by token, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tarn {
namespace Test {

// Each call appends one token; Bytes() closes the last byte with zero bits. The writer checks
// nothing beyond what it needs to encode (a distance before the output's start is written as
// asked), so tests can build damaged streams too.
class DclWriter {
 public:
  // The two header bytes, written as given: 0 binary or 1 ASCII, then the dictionary code 4..6.
  DclWriter(std::uint8_t literalMode, std::uint8_t dictionaryCode);

  DclWriter& Literal(std::uint8_t byte);
  DclWriter& Literals(const std::string& bytes);
  // length 2..518; distance 1..256 for length 2, else 1..64 << dictionaryCode.
  DclWriter& Copy(std::uint32_t length, std::uint32_t distance);
  DclWriter& End();
  // Raw bits, first bit in bit 0.
  DclWriter& Bits(std::uint32_t value, unsigned count);

  std::vector<std::uint8_t> Bytes() const;
  // The same bytes as text, as the archive writers take a member's data.
  std::string String() const;
  std::uint64_t BitCount() const { return bitCount_; }

 private:
  void StreamOrder(const char* bits);

  std::uint8_t literalMode_;
  std::uint8_t dictionaryCode_;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t bitCount_ = 0;
};

// What a stream of these tokens expands to, copied byte by byte from the oldest byte forward.
struct DclToken {
  std::uint32_t length;    // 0 for a literal
  std::uint32_t distance;  // or the literal's byte
};
std::vector<std::uint8_t> ExpandTokens(const std::vector<DclToken>& tokens);

// The tokens of a stream up to its end code, read with the writer's codes (for the benchmark's
// statistics of a corpus); throws std::invalid_argument on a bad header or a stream that ends
// before its end code. Slow: bit by bit.
std::vector<DclToken> ReadTokens(const std::vector<std::uint8_t>& stream);

}  // namespace Test
}  // namespace Tarn
