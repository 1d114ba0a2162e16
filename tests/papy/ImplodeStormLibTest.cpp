// Checks the compressor's streams with other decoders of the format: StormLib's explode (both
// literal modes) and dynamite's (binary mode, the only one it has).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "papy/Implode.h"
#include "tests/support/SampleData.h"
#include "tests/support/StormLibDcl.h"

extern "C" {
#include <libdynamite.h>
}

namespace Tarn {
namespace Papy {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Tarn::Test::StormExplode;

using Kind = Tarn::Test::SampleKind;
using Tarn::Test::Generate;
using Tarn::Test::Name;

// Compresses generated data with Implode for every combination of kind, size, literal mode,
// dictionary and level listed in the test, and has decoders written independently of it unpack the
// result. DynamiteIo is the state libdynamite passes back to its callbacks: DynamiteRead hands out
// the stream from pos onward and DynamiteWrite collects the output in out. The stream behind in is
// borrowed and must outlive the call.
struct DynamiteIo {
  const Bytes* in;
  std::size_t pos;
  Bytes out;
};

std::size_t DynamiteRead(void* buffer, std::size_t size, void* cookie) {
  DynamiteIo& io = *static_cast<DynamiteIo*>(cookie);
  // The position does not pass the end of the stream, so the subtraction cannot wrap round. At the
  // end n is 0, and returning 0 reports that no input is left.
  const std::size_t n = std::min(size, io.in->size() - io.pos);
  std::memcpy(buffer, io.in->data() + io.pos, n);
  io.pos += n;
  return n;
}

std::size_t DynamiteWrite(void* buffer, std::size_t size, void* cookie) {
  DynamiteIo& io = *static_cast<DynamiteIo*>(cookie);
  const std::uint8_t* bytes = static_cast<const std::uint8_t*>(buffer);
  io.out.insert(io.out.end(), bytes, bytes + size);
  return size;
}

TEST(ImplodeStormLibTest, OtherDecodersReadEveryStream) {
  // One engine with a fixed seed feeds all the samples in turn: runs repeat exactly, but adding a
  // kind or a size changes the data of those after it.
  std::mt19937 engine(2026);
  const Kind kinds[] = {Kind::kRandom, Kind::kProse, Kind::kRuns, Kind::kRecords,
                        Kind::kShortRepeats};
  // Several sizes lie just past a limit: 519 is one more than the longest copy of 518, and 1025
  // and 4097 are one more than the dictionaries of 1024 and 4096.
  const std::size_t sizes[] = {1, 2, 3, 519, 1025, 4097, 70001, 300000};
  for (Kind kind : kinds) {
    for (std::size_t size : sizes) {
      const Bytes data = Generate(kind, size, engine);
      for (ImplodeLiterals mode : {ImplodeLiterals::kBinary, ImplodeLiterals::kAscii}) {
        for (std::uint32_t dictionary : {1024u, 2048u, 4096u}) {
          for (ImplodeLevel level :
               {ImplodeLevel::kFast, ImplodeLevel::kDefault, ImplodeLevel::kBest}) {
            SCOPED_TRACE(std::string(Name(kind)) + ", size " + std::to_string(size) +
                         (mode == ImplodeLiterals::kAscii ? ", ascii" : ", binary") +
                         ", dictionary " + std::to_string(dictionary) + ", level " +
                         std::to_string(static_cast<int>(level)));
            ImplodeOptions options;
            options.literals = mode;
            options.dictionarySize = dictionary;
            options.level = level;
            Bytes stream;
            Implode(data.data(), static_cast<std::uint32_t>(data.size()), options, stream);
            // The library refuses a stream of 4 bytes or fewer, which only an empty input
            // gives.
            ASSERT_GT(stream.size(), 4u);
            const auto storm = StormExplode(stream, size);
            EXPECT_EQ(storm.result, 0u);
            EXPECT_EQ(storm.out, data);
            if (mode == ImplodeLiterals::kBinary) {
              // Each stream needs a new state, with the position at 0 and no output, because the
              // callbacks only move forward and append.
              DynamiteIo io{&stream, 0, {}};
              EXPECT_EQ(dynamite_explode(DynamiteRead, DynamiteWrite, &io), DYNAMITE_SUCCESS);
              EXPECT_EQ(io.out, data);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace Papy
}  // namespace Tarn
