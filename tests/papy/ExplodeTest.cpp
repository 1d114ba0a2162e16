// Tests of the decoder of the PKWARE Data Compression Library's format.
#include "papy/Explode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "papy/ExplodeFormat.h"
#include "tests/support/DclWriter.h"
#include "tests/support/Decode.h"
#include "tests/support/Hex.h"

namespace Tarn {
namespace Papy {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Tarn::Test::DclToken;
using Tarn::Test::DclWriter;
using Tarn::Test::Decode;
using Tarn::Test::Decoded;
using Tarn::Test::ExpandTokens;
using Tarn::Test::HexBytes;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

const char kEmpty[] = "00 04 01 FF";
const char kAbc[] = "00 04 82 08 19 8A 59 02 FE 01";
const char kHello[] = "01 05 50 6C D3 D4 F1 3D 25 B9 01 65 C0 3F";

// Streams checked by hand, each with the room it is decoded into and what it gives there.
struct HandChecked {
  const char* input;
  std::uint32_t outSize;
  ExplodeStatus status;
  std::string out;
  std::uint32_t inputTaken;
};
const HandChecked kHandChecked[] = {
    // The smallest stream: header and end code only.
    {kEmpty, 0, ExplodeStatus::kOk, "", 4},
    {kEmpty, 10, ExplodeStatus::kOk, "", 4},
    {kAbc, 15, ExplodeStatus::kOk, "ABCABCABCABCABC", 10},
    {kHello, 20, ExplodeStatus::kOk, "Hello, hello, hello!", 14},
    // Room for more than the stream holds: the caller sees the short count.
    {kAbc, 100, ExplodeStatus::kOk, "ABCABCABCABCABC", 10},
    // Output beyond the room is dropped, also in the middle of a copy, and the stream is still
    // decoded to its end code.
    {kAbc, 5, ExplodeStatus::kOk, "ABCAB", 10},
    {kAbc, 0, ExplodeStatus::kOk, "", 10},
    {kHello, 9, ExplodeStatus::kOk, "Hello, he", 14},
    // 'A', then a copy of 3 from 1 back and from 2 back (one byte exists).
    {"00 04 82 3E 04 FC 03", 10, ExplodeStatus::kOk, "AAAA", 7},
    {"00 04 82 7E 04 FC 03", 10, ExplodeStatus::kBadDistance, "A", 7},
    // The same distance is refused even when the output before it was dropped.
    {"00 04 82 7E 04 FC 03", 0, ExplodeStatus::kBadDistance, "", 7},
    // Pad bits after the end code carry no meaning.
    {"00 04 01 FF", 0, ExplodeStatus::kOk, "", 4},
    {"00 04 82 08 19 8A 59 02 FE FF", 15, ExplodeStatus::kOk, "ABCABCABCABCABC", 10},
    // Trailing bytes within the first 2048-byte block are taken.
    {"00 04 01 FF 00", 0, ExplodeStatus::kOk, "", 5},
    {"00 04 01 FF 12 34 56", 0, ExplodeStatus::kOk, "", 7},
    // Headers: literal mode 0 or 1, dictionary code 4, 5 or 6, two bytes at least.
    {"", 10, ExplodeStatus::kBadHeader, "", 0},
    {"00", 10, ExplodeStatus::kBadHeader, "", 1},
    {"02 04 01 FF", 10, ExplodeStatus::kBadHeader, "", 4},
    {"FF 04 01 FF", 10, ExplodeStatus::kBadHeader, "", 4},
    {"00 03 01 FF", 10, ExplodeStatus::kBadHeader, "", 4},
    {"00 07 01 FF", 10, ExplodeStatus::kBadHeader, "", 4},
    {"01 00 01 FF", 10, ExplodeStatus::kBadHeader, "", 4},
    {"00 05 01 FF", 0, ExplodeStatus::kOk, "", 4},
    {"01 06 01 FF", 0, ExplodeStatus::kOk, "", 4},
    // No end code: the header alone, a literal alone, an end code missing its last bits.
    {"00 04", 10, ExplodeStatus::kTruncated, "", 2},
    {"00 04 82 00", 10, ExplodeStatus::kTruncated, "A", 4},
    {"00 04 01 7F", 10, ExplodeStatus::kTruncated, "", 4},
};

TEST(ExplodeTest, HandCheckedStreams) {
  for (const HandChecked& row : kHandChecked) {
    SCOPED_TRACE(std::string(row.input) + " into " + std::to_string(row.outSize));
    const Decoded d = Decode(HexBytes(row.input), row.outSize);
    EXPECT_EQ(d.result.status, row.status);
    EXPECT_EQ(d.out, Text(row.out));
    EXPECT_EQ(d.result.inputTaken, row.inputTaken);
  }
}

TEST(ExplodeTest, EveryProperPrefixIsTruncated) {
  for (const char* stream : {kEmpty, kAbc, kHello}) {
    const Bytes whole = HexBytes(stream);
    for (std::size_t size = 0; size < whole.size(); ++size) {
      SCOPED_TRACE(std::string(stream) + " cut to " + std::to_string(size));
      const Decoded d = Decode(Bytes(whole.begin(), whole.begin() + static_cast<long>(size)), 100);
      EXPECT_EQ(d.result.status, size < 2 ? ExplodeStatus::kBadHeader : ExplodeStatus::kTruncated);
    }
  }
}

// The writer's own streams are anchored by the hand-checked bytes above.
TEST(ExplodeTest, WriterMatchesHandCheckedStreams) {
  EXPECT_EQ(DclWriter(0, 4).End().Bytes(), HexBytes(kEmpty));
  EXPECT_EQ(DclWriter(0, 4).Literals("ABC").Copy(12, 3).End().Bytes(), HexBytes(kAbc));
  EXPECT_EQ(DclWriter(1, 5).Literals("Hello, h").Copy(11, 7).Literal('!').End().Bytes(),
            HexBytes(kHello));
}

// Random tokens of every kind: literals of every byte value, copies of every length class and
// every distance the dictionary allows, many of them overlapping their source.
std::vector<DclToken> RandomTokens(std::mt19937& engine, std::uint8_t dictionaryCode,
                                   std::size_t count) {
  const auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
  std::vector<DclToken> tokens;
  std::uint64_t produced = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t kind = random() % 8;
    if (produced == 0 || kind < 3) {
      tokens.push_back({0, random() % 256});
      ++produced;
      continue;
    }
    std::uint32_t length = 0;
    switch (kind) {
      case 3:
        length = 2;
        break;
      case 4:
        length = 3 + random() % 14;
        break;
      case 5:
        length = 17 + random() % 120;
        break;
      default:
        length = 137 + random() % 382;
        break;
    }
    const std::uint32_t reach = length == 2 ? 256 : 64u << dictionaryCode;
    const std::uint32_t limit = produced < reach ? static_cast<std::uint32_t>(produced) : reach;
    const std::uint32_t distance = random() % 2 ? 1 + random() % 16 % limit : 1 + random() % limit;
    tokens.push_back({length, distance});
    produced += length;
  }
  return tokens;
}

Bytes Encode(const std::vector<DclToken>& tokens, std::uint8_t mode, std::uint8_t dictionaryCode) {
  DclWriter writer(mode, dictionaryCode);
  for (const DclToken& t : tokens) {
    if (t.length == 0) {
      writer.Literal(static_cast<std::uint8_t>(t.distance));
    } else {
      writer.Copy(t.length, t.distance);
    }
  }
  return writer.End().Bytes();
}

TEST(ExplodeTest, WrittenStreamsDecodeInEveryModeAndRoom) {
  std::mt19937 random(7);
  for (std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{1}}) {
    for (std::uint8_t dictionaryCode : {std::uint8_t{4}, std::uint8_t{5}, std::uint8_t{6}}) {
      for (std::size_t count : {1, 2, 10, 100, 3000}) {
        const std::vector<DclToken> tokens = RandomTokens(random, dictionaryCode, count);
        const Bytes expected = ExpandTokens(tokens);
        const Bytes stream = Encode(tokens, mode, dictionaryCode);
        const std::uint32_t size = static_cast<std::uint32_t>(expected.size());
        // The benchmark's statistics read streams with the writer's codes.
        const std::vector<DclToken> read = Tarn::Test::ReadTokens(stream);
        EXPECT_EQ(read.size(), tokens.size());
        EXPECT_EQ(ExpandTokens(read), expected);
        for (std::uint32_t room : {size, size + 1, size + 600, size - size / 3, size / 2, 0u}) {
          SCOPED_TRACE("mode " + std::to_string(mode) + ", dictionary " +
                       std::to_string(dictionaryCode) + ", " + std::to_string(count) +
                       " tokens, room " + std::to_string(room));
          const Decoded d = Decode(stream, room);
          ASSERT_EQ(d.result.status, ExplodeStatus::kOk);
          EXPECT_EQ(d.result.inputTaken, stream.size());
          const std::uint32_t kept = room < size ? room : size;
          EXPECT_EQ(d.out, Bytes(expected.begin(), expected.begin() + kept));
        }
        // Cut anywhere, the stream is missing its end code.
        for (std::size_t cut = 2; cut < stream.size(); cut += 1 + stream.size() / 50) {
          EXPECT_EQ(Decode(Bytes(stream.begin(), stream.begin() + static_cast<long>(cut)), size)
                        .result.status,
                    ExplodeStatus::kTruncated);
        }
      }
    }
  }
}

// Copies of every way the decoder moves bytes (a run of one byte, a repeated short pattern, chunks
// from 16 back or more, one block from beyond its length), each ending at, just before or just
// past the end of the room or within the bytes a chunked copy may overrun, with more tokens after
// it. The sanitized build sees any byte written past the room.
TEST(ExplodeTest, CopiesNearTheEndOfTheRoom) {
  std::mt19937 engine(11);
  for (int variant = 0; variant < 4; ++variant) {
    const std::uint8_t mode = variant & 1;
    const bool text = variant >= 2;
    for (std::uint32_t distance : {1u, 2u, 3u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 64u, 600u}) {
      for (std::uint32_t length : {2u, 3u, 16u, 17u, 64u, 65u, 518u}) {
        if (length == 2 && distance > 256) {
          continue;  // beyond the reach of a 2-byte copy
        }
        // Random bytes before it, or letters and short copies, as in text.
        std::vector<DclToken> tokens;
        for (int i = 0; i < 1000; ++i) {
          if (!text) {
            tokens.push_back({0, static_cast<std::uint32_t>(engine() % 256)});
            continue;
          }
          tokens.push_back({0, static_cast<std::uint32_t>('a' + engine() % 26)});
          if (i % 2 == 1) {
            // From no further back than the bytes written so far.
            tokens.push_back({3 + static_cast<std::uint32_t>(engine() % 3),
                              1 + static_cast<std::uint32_t>(engine() % (i < 8 ? 1 : 8))});
          }
        }
        const std::uint32_t before = static_cast<std::uint32_t>(ExpandTokens(tokens).size());
        tokens.push_back({length, distance});
        for (int i = 0; i < 40; ++i) {
          tokens.push_back({0, static_cast<std::uint32_t>(engine() % 256)});
        }
        tokens.push_back({518, 1});
        const Bytes expected = ExpandTokens(tokens);
        const Bytes stream = Encode(tokens, mode, 6);
        for (int offset : {-1, 0, 1, 14, 15, 16, 500}) {
          const std::uint32_t room = static_cast<std::uint32_t>(before + length + offset);
          SCOPED_TRACE("mode " + std::to_string(mode) + (text ? ", text" : ", random bytes") +
                       ", distance " + std::to_string(distance) + ", length " +
                       std::to_string(length) + ", room " + std::to_string(room));
          const Decoded d = Decode(stream, room);
          ASSERT_EQ(d.result.status, ExplodeStatus::kOk);
          EXPECT_EQ(d.out, Bytes(expected.begin(), expected.begin() + room));
        }
      }
    }
  }
}

// A stream of exactly `size` bytes (6 at least): 'A', then 2-byte copies of 8 bits each.
Bytes StreamOfSize(std::size_t size) {
  DclWriter writer(0, 4);
  writer.Literal('A');
  for (std::size_t i = 6; i < size; ++i) {
    writer.Copy(2, 1);
  }
  return writer.End().Bytes();
}

// The original library pulls its input in blocks of 2048 bytes from the first header byte and
// holds one byte beyond the end code's last byte: trailing bytes pass while they lie in the block
// that holds that following byte.
TEST(ExplodeTest, TrailingBytesAreTakenUpToTheBlockAfterTheEndCode) {
  struct Row {
    std::size_t streamSize;
    std::size_t trailing;
    std::uint32_t inputTaken;
  };
  const Row rows[] = {
      {100, 0, 100},      {100, 1, 101},      {100, 1948, 2048},  {100, 1949, 2048},
      {100, 5000, 2048},  {2047, 0, 2047},    {2047, 1, 2048},    {2047, 2, 2048},
      {2048, 0, 2048},    {2048, 1, 2049},    {2048, 2048, 4096}, {2048, 2049, 4096},
      {3000, 1096, 4096}, {3000, 1097, 4096}, {4095, 1, 4096},    {4096, 1, 4097},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.streamSize) + " + " + std::to_string(row.trailing));
    Bytes stream = StreamOfSize(row.streamSize);
    ASSERT_EQ(stream.size(), row.streamSize);
    stream.insert(stream.end(), row.trailing, 0xA5);
    const std::uint32_t outSize = static_cast<std::uint32_t>(1 + 2 * (row.streamSize - 6));
    const Decoded d = Decode(stream, outSize);
    EXPECT_EQ(d.result.status, ExplodeStatus::kOk);
    EXPECT_EQ(d.result.outputWritten, outSize);
    EXPECT_EQ(d.result.inputTaken, row.inputTaken);
  }
}

// The densest stream: one literal, then 518-byte copies of 22 bits each.
TEST(ExplodeTest, MaxOutputBoundsTheDensestStream) {
  EXPECT_EQ(ExplodeMaxOutput(0), 0u);
  EXPECT_EQ(ExplodeMaxOutput(4), 0u);
  for (std::size_t copies : {0, 1, 2, 3, 10, 100, 10000}) {
    SCOPED_TRACE(copies);
    DclWriter writer(0, 4);
    writer.Literal(0x55);
    for (std::size_t i = 0; i < copies; ++i) {
      writer.Copy(518, 1);
    }
    const Bytes stream = writer.End().Bytes();
    const std::uint64_t size = 1 + 518 * copies;
    const Decoded d = Decode(stream, static_cast<std::uint32_t>(size));
    EXPECT_EQ(d.result.status, ExplodeStatus::kOk);
    EXPECT_EQ(d.out, Bytes(size, 0x55));
    const std::uint64_t bound = ExplodeMaxOutput(static_cast<std::uint32_t>(stream.size()));
    EXPECT_GE(bound, size);
    EXPECT_LE(bound, size + size / 100 + 518);
  }
  EXPECT_EQ(ExplodeMaxOutput(0xFFFFFFFF), (0xFFFFFFFFull * 8 - 32) * 518 / 22);
}

std::vector<std::uint8_t> ReadFixture(const std::string& name) {
  std::ifstream file(std::string(KELP_SOURCE_DIR) + "/tests/papy/fixtures/" + name,
                     std::ios::binary);
  EXPECT_TRUE(file.good()) << name;
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Streams made by StormLib's implode (fixtures/make_fixtures.cpp), decoded to their originals.
TEST(ExplodeTest, StreamsOfAnIndependentCompressor) {
  const struct {
    const char* stream;
    const char* original;
  } rows[] = {
      {"text.binary4.dcl", "text.txt"},   {"text.ascii5.dcl", "text.txt"},
      {"text.ascii6.dcl", "text.txt"},    {"table.binary4.dcl", "table.bin"},
      {"table.binary6.dcl", "table.bin"}, {"table.ascii5.dcl", "table.bin"},
      {"noise.binary5.dcl", "noise.bin"}, {"runs.binary6.dcl", "runs.bin"},
      {"runs.ascii4.dcl", "runs.bin"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.stream);
    const Bytes stream = ReadFixture(row.stream);
    const Bytes original = ReadFixture(row.original);
    ASSERT_FALSE(original.empty());
    const Decoded d = Decode(stream, static_cast<std::uint32_t>(original.size()));
    EXPECT_EQ(d.result.status, ExplodeStatus::kOk);
    EXPECT_EQ(d.result.inputTaken, stream.size());
    EXPECT_EQ(d.out, original);
  }
}

// The reference decoder, into a block exactly `outSize` long as Decode does.
Decoded DecodeByReference(const Bytes& in, std::size_t outSize) {
  Bytes input(in);
  Bytes out(outSize);
  const ExplodeResult result =
      ExplodeReference(input.data(), static_cast<std::uint32_t>(input.size()), out.data(),
                       static_cast<std::uint32_t>(outSize));
  out.resize(result.outputWritten);
  return {result, out};
}

// The fast loops and the reference read the same stream alike: every result field and every
// byte written.
void ExpectLikeTheReference(const Bytes& stream, std::size_t room) {
  const Decoded fast = Decode(stream, room);
  const Decoded reference = DecodeByReference(stream, room);
  EXPECT_EQ(fast.result.status, reference.result.status);
  EXPECT_EQ(fast.result.inputTaken, reference.result.inputTaken);
  EXPECT_EQ(fast.result.outputWritten, reference.result.outputWritten);
  EXPECT_EQ(fast.out, reference.out);
}

TEST(ExplodeTest, ReferenceGivesTheHandCheckedResults) {
  for (const HandChecked& row : kHandChecked) {
    SCOPED_TRACE(std::string(row.input) + " into " + std::to_string(row.outSize));
    const Decoded d = DecodeByReference(HexBytes(row.input), row.outSize);
    EXPECT_EQ(d.result.status, row.status);
    EXPECT_EQ(d.out, Text(row.out));
    EXPECT_EQ(d.result.inputTaken, row.inputTaken);
    ExpectLikeTheReference(HexBytes(row.input), row.outSize);
  }
}

// Tokens as in text: letters and copies of 3 to 16 bytes from near, the token table's kind.
std::vector<DclToken> TextTokens(std::mt19937& engine, std::size_t count) {
  std::vector<DclToken> tokens;
  std::uint32_t produced = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (produced < 64 || engine() % 2 == 0) {
      tokens.push_back({0, static_cast<std::uint32_t>('a' + engine() % 26)});
      ++produced;
      continue;
    }
    const std::uint32_t length = 3 + static_cast<std::uint32_t>(engine() % 14);
    tokens.push_back({length, 1 + static_cast<std::uint32_t>(engine() % 64)});
    produced += length;
  }
  return tokens;
}

// Good streams of every mode and dictionary, of random tokens and of text, long enough for every
// fast loop and its changes of loop, in rooms smaller and larger than they need; then the same
// streams damaged (cut, bits flipped, bytes appended), and random bytes after a valid header.
TEST(ExplodeTest, FastLoopsAgreeWithTheReference) {
  std::mt19937 engine(23);
  const auto random = [&engine](std::size_t n) { return static_cast<std::size_t>(engine() % n); };
  for (std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{1}}) {
    for (std::uint8_t dictionaryCode : {std::uint8_t{4}, std::uint8_t{5}, std::uint8_t{6}}) {
      for (int round = 0; round < 40; ++round) {
        const std::size_t count = 1 + random(round % 8 == 0 ? 20000 : 600);
        const std::vector<DclToken> tokens = round % 2 == 0
                                                 ? RandomTokens(engine, dictionaryCode, count)
                                                 : TextTokens(engine, count);
        Bytes stream = Encode(tokens, mode, dictionaryCode);
        const std::size_t size = ExpandTokens(tokens).size();
        SCOPED_TRACE("mode " + std::to_string(mode) + ", dictionary " +
                     std::to_string(dictionaryCode) + ", round " + std::to_string(round));
        for (std::size_t room : {size, size + 1 + random(600), random(size + 1), std::size_t{0}}) {
          ExpectLikeTheReference(stream, room);
        }
        switch (random(3)) {
          case 0:
            stream.resize(2 + random(stream.size() - 1));
            break;
          case 1:
            for (std::size_t n = 1 + random(4); n > 0; --n) {
              const std::size_t at = 2 + random(stream.size() - 2);
              stream[at] = static_cast<std::uint8_t>(stream[at] ^ (1u << random(8)));
            }
            break;
          default:
            for (std::size_t n = 1 + random(3000); n > 0; --n) {
              stream.push_back(static_cast<std::uint8_t>(engine()));
            }
            break;
        }
        ExpectLikeTheReference(stream, size);
        ExpectLikeTheReference(stream, random(size + 1));
        Bytes noise{mode, dictionaryCode};
        for (std::size_t n = random(300); n > 0; --n) {
          noise.push_back(static_cast<std::uint8_t>(engine()));
        }
        ExpectLikeTheReference(noise, random(5000));
      }
    }
  }
}

// Streams of several slices down each path of the choice of loop: the token table on text in both
// modes, the two-lookup loop on random tokens and on literals alone, and text broken by long
// copies, where the loops hand over to each other window by window. Told slice by slice, each
// decodes as it does untold, in a room that fits, in one that cuts it and cut short itself, and
// the slices add up to what was written.
TEST(ExplodeTest, SlicesAddUpToTheOutputAndChangeNothing) {
  std::mt19937 engine(31);
  // A literal after each token of the text: an expansion the token table is tried on.
  const auto prose = [&engine](std::size_t count) {
    std::vector<DclToken> tokens;
    for (const DclToken& token : TextTokens(engine, count)) {
      tokens.push_back(token);
      tokens.push_back({0, static_cast<std::uint32_t>('a' + engine() % 26)});
    }
    return tokens;
  };
  std::vector<DclToken> broken;
  while (ExpandTokens(broken).size() < 3 * kExplodeSlice) {
    const std::vector<DclToken> text = prose(20000);
    broken.insert(broken.end(), text.begin(), text.end());
    for (int i = 0; i < 40; ++i) {
      broken.push_back(
          {ExplodeFormat::kLongestCopy, 1 + static_cast<std::uint32_t>(engine() % 64)});
    }
  }
  std::vector<DclToken> literals;
  for (std::uint32_t i = 0; i < 3 * kExplodeSlice + 777; ++i) {
    literals.push_back({0, static_cast<std::uint32_t>(engine() % 256)});
  }
  struct Case {
    const char* name;
    std::uint8_t mode;
    std::uint8_t dictionaryCode;
    std::vector<DclToken> tokens;
  };
  const Case cases[] = {
      {"ASCII text", 1, 4, prose(600000)},
      {"binary text", 0, 5, prose(600000)},
      {"random tokens", 1, 6, RandomTokens(engine, 6, 60000)},
      {"binary literals", 0, 4, literals},
      {"text broken by long copies", 0, 6, broken},
  };
  for (const Case& c : cases) {
    const Bytes whole = Encode(c.tokens, c.mode, c.dictionaryCode);
    const std::size_t size = ExpandTokens(c.tokens).size();
    ASSERT_GT(size, 3 * kExplodeSlice) << c.name;
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 2 / 3));
    const std::pair<const Bytes*, std::size_t> runs[] = {
        {&whole, size}, {&whole, size / 2 + 4321}, {&cut, size}};
    for (const auto& run : runs) {
      const Bytes& stream = *run.first;
      const std::size_t room = run.second;
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(stream.size()) + " bytes into " +
                   std::to_string(room));
      const Decoded untold = Decode(stream, room);
      Bytes out(room);
      std::vector<std::uint32_t> slices;
      const ExplodeResult told =
          Explode(stream.data(), static_cast<std::uint32_t>(stream.size()), out.data(),
                  static_cast<std::uint32_t>(room),
                  [&slices](std::uint32_t count) { slices.push_back(count); });
      EXPECT_EQ(told.status, untold.result.status);
      EXPECT_EQ(told.inputTaken, untold.result.inputTaken);
      ASSERT_EQ(told.outputWritten, untold.result.outputWritten);
      out.resize(told.outputWritten);
      EXPECT_TRUE(out == untold.out);
      // These streams expand evenly, so their slices are close to a slice's length; a room that
      // cuts the stream fills before the stops its mean expansion puts in the input.
      if (room == size) {
        EXPECT_GT(slices.size(), 2u);
      }
      std::uint64_t sum = 0;
      for (std::size_t i = 0; i < slices.size(); ++i) {
        sum += slices[i];
        EXPECT_GT(slices[i], 0u) << i;
        EXPECT_LE(slices[i], 2 * kExplodeSlice) << i;
      }
      EXPECT_EQ(sum, told.outputWritten);
    }
  }
}

}  // namespace
}  // namespace Papy
}  // namespace Tarn
