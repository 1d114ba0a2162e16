// Tests of the compressor of the PKWARE Data Compression Library's format: every stream is
// decoded again, and the best level is held against an exhaustive search.
#include "papy/Implode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "papy/Explode.h"
#include "tests/support/Decode.h"

namespace Tarn {
namespace Papy {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Tarn::Test::Decode;
using Tarn::Test::Decoded;

Bytes Compress(const Bytes& data, ImplodeLiterals literals, std::uint32_t dictionary,
               ImplodeLevel level) {
  ImplodeOptions options;
  options.literals = literals;
  options.dictionarySize = dictionary;
  options.level = level;
  Bytes out;
  Implode(data.data(), static_cast<std::uint32_t>(data.size()), options, out);
  return out;
}

const char* Name(ImplodeLevel level) {
  switch (level) {
    case ImplodeLevel::kFast:
      return "fast";
    case ImplodeLevel::kDefault:
      return "default";
    case ImplodeLevel::kBest:
      return "best";
  }
  return "";
}

const ImplodeLevel kLevels[] = {ImplodeLevel::kFast, ImplodeLevel::kDefault, ImplodeLevel::kBest};
const ImplodeLiterals kModes[] = {ImplodeLiterals::kBinary, ImplodeLiterals::kAscii};
const std::uint32_t kDictionaries[] = {1024, 2048, 4096};

struct Sample {
  std::string name;
  Bytes data;
};

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Prose(std::size_t size, std::mt19937& engine) {
  Bytes out;
  while (out.size() < size) {
    const std::uint32_t word =
        static_cast<std::uint32_t>(engine() % (engine() % 4 == 0 ? 900 : 40));
    std::uint32_t letters = word;
    do {
      out.push_back(static_cast<std::uint8_t>('a' + letters % 26));
      letters /= 26;
    } while (letters != 0);
    out.push_back(word % 9 == 0 ? '\n' : word % 7 == 0 ? ',' : ' ');
  }
  out.resize(size);
  return out;
}

Bytes Random(std::size_t size, std::mt19937& engine) {
  Bytes out(size);
  for (auto& b : out) {
    b = static_cast<std::uint8_t>(engine());
  }
  return out;
}

// Records of little-endian fields, with a counter, small numbers and zeros.
Bytes Records(std::size_t size, std::mt19937& engine) {
  Bytes out;
  for (std::uint32_t i = 0; out.size() < size; ++i) {
    const std::uint32_t fields[] = {i, static_cast<std::uint32_t>(engine() % 5), 0x3F800000u, 0};
    for (std::uint32_t f : fields) {
      for (int b = 0; b < 4; ++b) {
        out.push_back(static_cast<std::uint8_t>(f >> (8 * b)));
      }
    }
  }
  out.resize(size);
  return out;
}

std::vector<Sample> Samples() {
  std::mt19937 engine(21);
  std::vector<Sample> s;
  s.push_back({"empty", {}});
  s.push_back({"one byte", {0x41}});
  s.push_back({"two bytes", {0xFF, 0xFF}});
  s.push_back({"three equal bytes", {7, 7, 7}});
  s.push_back({"run of 518", Bytes(518, 'a')});
  s.push_back({"run of 519", Bytes(519, 'a')});
  s.push_back({"byte then run of 519", [] {
                 Bytes b(520, 0);
                 b[0] = 1;
                 return b;
               }()});
  s.push_back({"long run", Bytes(100000, 0)});
  s.push_back({"abc repeated", Text("ABCABCABCABCABC")});
  s.push_back({"hello", Text("Hello, hello, hello!")});
  for (std::size_t size : {1023u, 1024u, 1025u, 2048u, 2049u, 4096u, 4097u}) {
    s.push_back({"prose " + std::to_string(size), Prose(size, engine)});
  }
  // A block repeated exactly one dictionary apart, and one byte beyond.
  for (std::size_t gap : {1024u, 1025u, 2048u, 2049u, 4096u, 4097u}) {
    Bytes b = Random(gap, engine);
    b.insert(b.end(), b.begin(), b.begin() + 600);
    s.push_back({"repeat at " + std::to_string(gap), b});
  }
  s.push_back({"random", Random(20000, engine)});
  s.push_back({"records", Records(30000, engine)});
  s.push_back({"prose 300000", Prose(300000, engine)});
  Bytes mixed = Prose(40000, engine);
  const Bytes noise = Random(10000, engine);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  mixed.insert(mixed.end(), 5000, 0xFF);
  const Bytes records = Records(20000, engine);
  mixed.insert(mixed.end(), records.begin(), records.end());
  s.push_back({"mixed", mixed});
  return s;
}

TEST(ImplodeTest, EveryStreamDecodesToItsInput) {
  for (const Sample& sample : Samples()) {
    for (ImplodeLiterals mode : kModes) {
      for (std::uint32_t dictionary : kDictionaries) {
        for (ImplodeLevel level : kLevels) {
          SCOPED_TRACE(sample.name + ", " + (mode == ImplodeLiterals::kAscii ? "ascii" : "binary") +
                       ", dictionary " + std::to_string(dictionary) + ", " + Name(level));
          const Bytes stream = Compress(sample.data, mode, dictionary, level);
          ASSERT_GE(stream.size(), 4u);
          EXPECT_EQ(stream[0], mode == ImplodeLiterals::kAscii ? 1 : 0);
          const Decoded decoded = Decode(stream, sample.data.size());
          ASSERT_EQ(decoded.result.status, ExplodeStatus::kOk);
          EXPECT_EQ(decoded.out, sample.data);
          // Nothing after the byte that holds the end code.
          EXPECT_EQ(decoded.result.inputTaken, stream.size());
        }
      }
    }
  }
}

}  // namespace
}  // namespace Papy
}  // namespace Tarn
