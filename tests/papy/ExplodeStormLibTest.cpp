// Checks the decoder against StormLib's implode and explode on large, random and damaged streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "papy/Explode.h"
#include "tests/support/DclWriter.h"
#include "tests/support/Decode.h"
#include "tests/support/SampleData.h"
#include "tests/support/StormLibDcl.h"

namespace Tarn {
namespace Papy {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Tarn::Test::Decode;
using Tarn::Test::Decoded;
using Tarn::Test::StormExplode;
using Tarn::Test::StormImplode;

using Kind = Tarn::Test::SampleKind;
using Tarn::Test::Generate;
using Tarn::Test::Name;

const Kind kKinds[] = {Kind::kRandom, Kind::kText, Kind::kProse, Kind::kRuns, Kind::kRecords};

TEST(ExplodeStormLibTest, DecodesWhatImplodeWroteAndTakesWhatExplodePulled) {
  std::mt19937 engine(2024);
  const std::size_t sizes[] = {0, 1, 3, 100, 2047, 2048, 4096, 9000, 70001, 1u << 20};
  for (Kind kind : kKinds) {
    for (unsigned mode : {0u, 1u}) {
      for (unsigned dictionary : {1024u, 2048u, 4096u}) {
        for (std::size_t size : sizes) {
          SCOPED_TRACE(std::string(Name(kind)) + ", mode " + std::to_string(mode) +
                       ", dictionary " + std::to_string(dictionary) + ", size " +
                       std::to_string(size));
          const Bytes data = Generate(kind, size, engine);
          const Bytes stream = StormImplode(data, mode, dictionary);
          const Decoded ours = Decode(stream, size);
          ASSERT_EQ(ours.result.status, ExplodeStatus::kOk);
          ASSERT_EQ(ours.out, data);
          EXPECT_EQ(ours.result.inputTaken, stream.size());
          // The library refuses a stream of 4 bytes or fewer, the empty one included.
          if (stream.size() > 4) {
            const auto storm = StormExplode(stream, size, 0xFF);
            EXPECT_EQ(storm.result, 0u);
            EXPECT_EQ(storm.out, data);
            EXPECT_EQ(storm.inputPulled, ours.result.inputTaken);
          }
        }
      }
    }
  }
}

// Data whose kind changes on the way, as an archive member's may: each stretch decoded at its
// own pace, and the whole the same.
TEST(ExplodeStormLibTest, StreamsThatChangeKindOnTheWayAreDecodedWhole) {
  std::mt19937 engine(31);
  const std::pair<Kind, std::size_t> parts[] = {
      {Kind::kProse, 60000}, {Kind::kRandom, 30000},  {Kind::kProse, 5000}, {Kind::kRuns, 40000},
      {Kind::kProse, 90000}, {Kind::kRecords, 20000}, {Kind::kText, 20000}, {Kind::kProse, 3000}};
  Bytes data;
  for (const auto& part : parts) {
    const Bytes bytes = Generate(part.first, part.second, engine);
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  for (unsigned mode : {0u, 1u}) {
    for (unsigned dictionary : {1024u, 4096u}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", dictionary " + std::to_string(dictionary));
      const Bytes stream = StormImplode(data, mode, dictionary);
      const Decoded ours = Decode(stream, data.size());
      ASSERT_EQ(ours.result.status, ExplodeStatus::kOk);
      EXPECT_EQ(ours.out, data);
      EXPECT_EQ(ours.result.inputTaken, stream.size());
    }
  }
}

// Trailing bytes pass or remain exactly as they do with the library's 2048-byte input blocks.
TEST(ExplodeStormLibTest, TrailingBytesAreTakenAsTheLibraryPullsThem) {
  std::mt19937 engine(5);
  std::vector<Bytes> streams;
  // Streams of exact sizes around the block boundaries: 'A', then 8-bit copies.
  for (std::size_t size : {6, 7, 2045, 2046, 2047, 2048, 2049, 2050, 4095, 4096, 4097}) {
    Tarn::Test::DclWriter writer(0, 4);
    writer.Literal('A');
    for (std::size_t i = 6; i < size; ++i) {
      writer.Copy(2, 1);
    }
    streams.push_back(writer.End().Bytes());
  }
  for (std::size_t size : {500, 5000, 20000}) {
    streams.push_back(StormImplode(Generate(Kind::kText, size, engine), 1, 4096));
    streams.push_back(StormImplode(Generate(Kind::kRandom, size, engine), 0, 1024));
  }
  for (const Bytes& stream : streams) {
    const std::size_t toBoundary = 2048 - stream.size() % 2048;
    for (std::size_t trailing :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, toBoundary - 1, toBoundary,
          toBoundary + 1, toBoundary + 2048, std::size_t{5000}}) {
      SCOPED_TRACE(std::to_string(stream.size()) + " + " + std::to_string(trailing));
      Bytes input(stream);
      for (std::size_t i = 0; i < trailing; ++i) {
        input.push_back(static_cast<std::uint8_t>(engine()));
      }
      const auto storm = StormExplode(input, 1u << 20);
      const Decoded ours = Decode(input, 1u << 20);
      ASSERT_EQ(storm.result, 0u);
      ASSERT_EQ(ours.result.status, ExplodeStatus::kOk);
      EXPECT_EQ(ours.out, storm.out);
      EXPECT_EQ(ours.result.inputTaken, storm.inputPulled);
    }
  }
}

// Damaged streams: the sanitized build shows that nothing is read or written out of bounds, and
// wherever the library expands the damage to the full size from the stream alone, ours gives the
// same bytes. The library reads its stale window for a distance before the output's start, so it
// runs with two window contents: when they differ, ours must refuse the distance.
TEST(ExplodeStormLibTest, DamagedStreamsAgreeWithTheLibrary) {
  std::mt19937 engine(77);
  const auto random = [&engine](std::size_t n) { return static_cast<std::size_t>(engine() % n); };
  int agreed = 0;
  int refusedDistances = 0;
  for (int round = 0; round < 1500; ++round) {
    const Kind kind = kKinds[random(std::size(kKinds))];
    const std::size_t size = 1 + random(round % 10 == 0 ? 200000 : 6000);
    const unsigned mode = static_cast<unsigned>(random(2));
    const unsigned dictionary = 1024u << random(3);
    const Bytes data = Generate(kind, size, engine);
    Bytes stream = StormImplode(data, mode, dictionary);
    SCOPED_TRACE("round " + std::to_string(round));
    switch (random(4)) {
      case 0:  // truncated
        stream.resize(2 + random(stream.size() - 2));
        break;
      case 1:  // garbage appended
        for (std::size_t n = 1 + random(5000); n > 0; --n) {
          stream.push_back(static_cast<std::uint8_t>(engine()));
        }
        break;
      default:  // bits flipped, the header spared half of the time
        for (std::size_t n = 1 + random(4); n > 0; --n) {
          const std::size_t at = random(2) ? 2 + random(stream.size() - 2) : random(stream.size());
          stream[at] = static_cast<std::uint8_t>(stream[at] ^ (1u << random(8)));
        }
        break;
    }
    // Output rooms smaller and larger than the original.
    const std::size_t room = random(3) == 0 ? size / 2 : size + random(2) * 1000;
    const Decoded ours = Decode(stream, room);
    if (stream.size() <= 4) {
      continue;
    }
    const auto storm = StormExplode(stream, room, 0x00);
    const auto stale = StormExplode(stream, room, 0xFF);
    if (storm.out != stale.out) {
      EXPECT_EQ(ours.result.status, ExplodeStatus::kBadDistance);
      ++refusedDistances;
      continue;
    }
    if (ours.result.status == ExplodeStatus::kBadDistance) {
      continue;  // the bad copy lay beyond the room, where the library's bytes are dropped
    }
    if (storm.result == 0) {
      EXPECT_EQ(ours.result.status, ExplodeStatus::kOk);
      EXPECT_EQ(ours.out, storm.out);
      EXPECT_EQ(ours.result.inputTaken, storm.inputPulled);
      ++agreed;
    } else {
      EXPECT_NE(ours.result.status, ExplodeStatus::kOk);
    }
  }
  // The damage must exercise both paths.
  EXPECT_GT(agreed, 100);
  EXPECT_GT(refusedDistances, 10);
}

}  // namespace
}  // namespace Papy
}  // namespace Tarn
