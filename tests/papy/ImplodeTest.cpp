// Tests of the compressor of the PKWARE Data Compression Library's format: every stream is
// decoded again, and the best level is held against an exhaustive search.
#include "papy/Implode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "papy/Explode.h"
#include "tests/support/DclWriter.h"
#include "tests/support/Decode.h"
#include "tests/support/Hex.h"
#include "tests/support/SampleData.h"

namespace Tarn {
namespace Papy {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Tarn::Test::DclToken;
using Tarn::Test::DclWriter;
using Tarn::Test::Decode;
using Tarn::Test::Decoded;
using Tarn::Test::Generate;
using Tarn::Test::ReadTokens;
using Tarn::Test::SampleKind;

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
  return Generate(SampleKind::kProse, size, engine);
}

Bytes Random(std::size_t size, std::mt19937& engine) {
  return Generate(SampleKind::kRandom, size, engine);
}

Bytes Records(std::size_t size, std::mt19937& engine) {
  return Generate(SampleKind::kRecords, size, engine);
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
          EXPECT_EQ(stream[1], dictionary == 1024 ? 4 : dictionary == 2048 ? 5 : 6);
          const Decoded decoded = Decode(stream, sample.data.size());
          ASSERT_EQ(decoded.result.status, ExplodeStatus::kOk);
          EXPECT_EQ(decoded.out, sample.data);
          EXPECT_EQ(decoded.result.inputTaken, stream.size());
          // Nothing after the byte that holds the end code: without it the stream is cut short.
          const Bytes cut(stream.begin(), stream.end() - 1);
          EXPECT_EQ(Decode(cut, sample.data.size()).result.status, ExplodeStatus::kTruncated);
        }
      }
    }
  }
}

// The best level parses blocks of 1 MiB: a copy may not cross into the next block, and the next
// block still finds copies in the one before.
TEST(ImplodeTest, BestLevelJoinsItsBlocks) {
  std::mt19937 engine(3);
  Bytes data = Prose((1u << 20) - 300, engine);
  // 1000 bytes from 1200 back, across the block's end.
  const Bytes tail(data.end() - 1500, data.end() - 500);
  data.insert(data.end(), tail.begin(), tail.end());
  const Bytes stream = Compress(data, ImplodeLiterals::kBinary, 4096, ImplodeLevel::kBest);
  const Decoded decoded = Decode(stream, data.size());
  ASSERT_EQ(decoded.result.status, ExplodeStatus::kOk);
  EXPECT_EQ(decoded.out, data);
}

// The fast level searches fewer positions the longer it goes without a copy, but never so few
// that the copies just after a long stretch of noise go out as literals: a run of one byte that
// follows 200,000 random bytes costs at most two of its widest steps (8 bytes each) in literals,
// one to land in the run and one to find the position it landed on.
TEST(ImplodeTest, FastLevelFindsTheCopiesAfterNoise) {
  std::mt19937 engine(8);
  Bytes data = Random(200000, engine);
  const std::size_t noise = data.size();
  data.insert(data.end(), 2000, 'a');
  for (ImplodeLiterals mode : kModes) {
    SCOPED_TRACE(mode == ImplodeLiterals::kAscii ? "ascii" : "binary");
    const Bytes stream = Compress(data, mode, 4096, ImplodeLevel::kFast);
    const std::vector<DclToken> tokens = Tarn::Test::ReadTokens(stream);
    std::size_t at = 0;
    std::size_t literalsInRun = 0;
    for (const DclToken& token : tokens) {
      if (at >= noise && token.length == 0) {
        ++literalsInRun;
      }
      at += token.length == 0 ? 1 : token.length;
    }
    EXPECT_EQ(at, data.size());
    EXPECT_LE(literalsInRun, 16u);
  }
}

// Token costs measured on the test's own writer: a copy's bits are its length's and its
// distance's, the distance taking 2 low bits for a copy of length 2.
class Costs {
 public:
  Costs(ImplodeLiterals mode, std::uint32_t dictionary)
      : mode_(mode == ImplodeLiterals::kAscii ? 1 : 0),
        code_(dictionary == 1024   ? 4
              : dictionary == 2048 ? 5
                                   : 6),
        dictionary_(dictionary) {
    for (std::uint32_t b = 0; b < 256; ++b) {
      literal_[b] = Bits(DclWriter(mode_, code_).Literal(static_cast<std::uint8_t>(b)));
    }
    for (std::uint32_t length = 2; length <= 518; ++length) {
      length_[length] = Bits(DclWriter(mode_, code_).Copy(length, 1));
    }
    for (std::uint32_t d = 1; d <= dictionary; ++d) {
      distance_[d] = Bits(DclWriter(mode_, code_).Copy(3, d)) - length_[3];
    }
    for (std::uint32_t d = 1; d <= 256; ++d) {
      short_[d] = Bits(DclWriter(mode_, code_).Copy(2, d));
    }
  }

  std::uint32_t Literal(std::uint8_t b) const { return literal_[b]; }
  std::uint32_t Copy(std::uint32_t length, std::uint32_t d) const {
    return length == 2 ? short_[d] : length_[length] + distance_[d];
  }
  std::uint32_t Reach(std::uint32_t length) const { return length == 2 ? 256 : dictionary_; }

 private:
  static std::uint32_t Bits(const DclWriter& w) { return static_cast<std::uint32_t>(w.BitCount()); }
  std::uint8_t mode_;
  std::uint8_t code_;
  std::uint32_t dictionary_;
  std::uint32_t literal_[256] = {};
  std::uint32_t length_[519] = {};
  std::uint32_t distance_[4097] = {};
  std::uint32_t short_[257] = {};
};

// The fewest bits of any token sequence for `data`, the end code included: every literal and
// every copy the format allows (each length from 2 to 518 at each distance in reach whose bytes
// match), tried at every position.
std::uint32_t FewestBits(const Bytes& data, const Costs& costs) {
  const std::size_t n = data.size();
  std::vector<std::uint32_t> best(n + 1, 0xFFFFFFFFu);
  best[0] = 0;
  for (std::size_t p = 0; p < n; ++p) {
    best[p + 1] = std::min(best[p + 1], best[p] + costs.Literal(data[p]));
    for (std::uint32_t d = 1; d <= p; ++d) {
      for (std::uint32_t length = 1; length <= 518 && p + length <= n; ++length) {
        if (data[p + length - 1] != data[p + length - 1 - d]) {
          break;
        }
        if (length >= 2 && d <= costs.Reach(length)) {
          best[p + length] = std::min(best[p + length], best[p] + costs.Copy(length, d));
        }
      }
    }
  }
  return best[n] + 16;
}

std::uint32_t StreamBits(const Bytes& stream, const Costs& costs) {
  std::uint32_t bits = 16;
  for (const DclToken& t : ReadTokens(stream)) {
    bits += t.length == 0 ? costs.Literal(static_cast<std::uint8_t>(t.distance))
                          : costs.Copy(t.length, t.distance);
  }
  return bits;
}

// Inputs where the cheapest stream is not the greedy one: a copy of 3 that beats a longer one
// farther back, copies of 2 against literals, overlapping repeats, runs just past a length class.
std::vector<Sample> SmallSamples() {
  std::mt19937 engine(7);
  std::vector<Sample> s;
  s.push_back({"abc repeated", Text("ABCABCABCABCABC")});
  s.push_back({"hello", Text("Hello, hello, hello!")});
  s.push_back({"pairs", Text("abxyabzwabqrabxyzabxyzw, ab ab ab abc abcd abcde")});
  s.push_back({"run of 300", Bytes(300, 'e')});
  s.push_back({"run of 266", Bytes(266, 0)});
  s.push_back({"prose 400", Prose(400, engine)});
  s.push_back({"random 300", Random(300, engine)});
  s.push_back({"records 400", Records(400, engine)});
  Bytes alphabet;
  for (int i = 0; i < 300; ++i) {
    alphabet.push_back(static_cast<std::uint8_t>("abcd"[engine() % 4]));
  }
  s.push_back({"four letters", alphabet});
  // A long copy far back and a shorter one near, then the long one again with one byte changed.
  Bytes crafted = Random(200, engine);
  crafted.insert(crafted.end(), crafted.begin() + 10, crafted.begin() + 60);
  crafted.insert(crafted.end(), crafted.begin() + 190, crafted.begin() + 230);
  crafted[crafted.size() - 20] ^= 1;
  s.push_back({"crafted repeats", crafted});
  // Runs of one byte of many lengths, some equal, each followed by one of a few tails: copies
  // whose sources are runs as long as theirs, longer and shorter.
  Bytes runs;
  const char tails[] = "xyzxay";
  while (runs.size() < 300) {
    runs.insert(runs.end(), 1 + engine() % 12, static_cast<std::uint8_t>("ab"[engine() % 2]));
    const char* const tail = tails + 2 * (engine() % 3);
    runs.insert(runs.end(), tail, tail + 2);
  }
  s.push_back({"runs and tails", runs});
  return s;
}

TEST(ImplodeTest, BestLevelWritesTheFewestBitsAnyTokensCan) {
  for (ImplodeLiterals mode : kModes) {
    for (std::uint32_t dictionary : kDictionaries) {
      const Costs costs(mode, dictionary);
      for (const Sample& sample : SmallSamples()) {
        SCOPED_TRACE(sample.name + ", " + (mode == ImplodeLiterals::kAscii ? "ascii" : "binary") +
                     ", dictionary " + std::to_string(dictionary));
        const Bytes stream = Compress(sample.data, mode, dictionary, ImplodeLevel::kBest);
        const std::uint32_t bits = StreamBits(stream, costs);
        EXPECT_EQ(bits, FewestBits(sample.data, costs));
        EXPECT_EQ(stream.size(), 2 + (bits + 7) / 8);
        const Decoded decoded = Decode(stream, sample.data.size());
        EXPECT_EQ(decoded.out, sample.data);
        // The other levels may only be as good.
        for (ImplodeLevel level : {ImplodeLevel::kFast, ImplodeLevel::kDefault}) {
          EXPECT_GE(StreamBits(Compress(sample.data, mode, dictionary, level), costs), bits);
        }
      }
    }
  }
}

TEST(ImplodeTest, HandCheckedStreams) {
  struct Row {
    std::string input;
    ImplodeLiterals mode;
    std::uint32_t dictionary;
    const char* stream;
  };
  const Row rows[] = {
      {"", ImplodeLiterals::kBinary, 1024, "00 04 01 FF"},
      {"", ImplodeLiterals::kAscii, 4096, "01 06 01 FF"},
      // 'A', 'B', 'C', then one copy of 12 from 3 back: the cheapest stream, and the obvious one.
      {"ABCABCABCABCABC", ImplodeLiterals::kBinary, 1024, "00 04 82 08 19 8A 59 02 FE 01"},
  };
  for (const Row& row : rows) {
    for (ImplodeLevel level : kLevels) {
      SCOPED_TRACE(row.input + ", " + Name(level));
      EXPECT_EQ(Compress(Text(row.input), row.mode, row.dictionary, level),
                Text(Tarn::Test::Hex(row.stream)));
    }
  }
}

TEST(ImplodeTest, AppendsToWhatTheVectorHolds) {
  const Bytes data = Text("Hello, hello, hello!");
  ImplodeOptions options;
  options.literals = ImplodeLiterals::kAscii;
  Bytes out = {1, 2, 3};
  Implode(data.data(), static_cast<std::uint32_t>(data.size()), options, out);
  Bytes alone;
  Implode(data.data(), static_cast<std::uint32_t>(data.size()), options, alone);
  alone.insert(alone.begin(), {1, 2, 3});
  EXPECT_EQ(out, alone);
}

TEST(ImplodeTest, RefusesADictionaryTheFormatHasNot) {
  const Bytes data = Text("abc");
  for (std::uint32_t dictionary : {0u, 512u, 1000u, 3072u, 8192u}) {
    SCOPED_TRACE(dictionary);
    ImplodeOptions options;
    options.dictionarySize = dictionary;
    Bytes out;
    EXPECT_THROW(Implode(data.data(), 3, options, out), std::invalid_argument);
  }
}

// Calls share nothing: streams made on threads at once are those made one after the other.
TEST(ImplodeTest, CallsOnThreadsGiveTheSameStreams) {
  std::mt19937 engine(5);
  const Bytes inputs[] = {Prose(50000, engine), Records(50000, engine), Random(20000, engine)};
  std::vector<Bytes> expected;
  for (const Bytes& input : inputs) {
    for (ImplodeLevel level : kLevels) {
      expected.push_back(Compress(input, ImplodeLiterals::kBinary, 4096, level));
    }
  }
  std::vector<Bytes> got(expected.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    threads.emplace_back([&inputs, &got, i] {
      got[i] = Compress(inputs[i / 3], ImplodeLiterals::kBinary, 4096, kLevels[i % 3]);
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace Papy
}  // namespace Tarn
