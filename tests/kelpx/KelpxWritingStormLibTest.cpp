// The streams kelpx create writes, expanded by StormLib's explode: an implementation that shares
// nothing with ours reads every compressed member back to the file it was made from.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Util/Os.h"
#include "papy/N4DatFile.h"
#include "tests/kelpx/KelpxRun.h"
#include "tests/support/Files.h"
#include "tests/support/StormLibDcl.h"
#include "tests/support/TempDir.h"

namespace Tarn {
namespace {

// The four files are made once, then archived at each of the 18 settings; each member's raw bytes
// are cut out of the archive and checked without our own decompressor.
TEST(KelpxWritingStormLibTest, EveryCompressedMemberOfEveryLevelModeAndDictionaryExplodes) {
  const ::Tarn::Test::TempDir temp;
  const std::string source = temp.Full("src");
  std::filesystem::create_directory(source);
  // The fixed seed gives the same draws each run, so a failure can be repeated.
  std::mt19937 random(4);
  std::string text;
  while (text.size() < 300000) {
    text += "car " + std::to_string(random() % 500) + " takes the bend at " +
            std::to_string(random() % 300) + " km/h\n";
  }
  std::string binary;
  while (binary.size() < 200000) {
    const std::string unit(1 + random() % 40, static_cast<char>(random()));
    // About one time in five a single random byte goes in instead of the run of 1 to 40 equal
    // bytes, which breaks up the repeats.
    binary += random() % 5 == 0 ? std::string(1, static_cast<char>(random())) : unit;
  }
  const std::vector<std::string> contents = {text, binary, std::string(100000, 'x'), "ab"};
  for (std::size_t k = 0; k < contents.size(); ++k) {
    ::Tarn::Test::WriteFile(source, "f" + std::to_string(k), contents[k]);
  }
  // Stored members skip the explode check, so without this count a writer that compressed nothing
  // would pass.
  int compressedSeen = 0;
  for (const char* level : {"fast", "default", "best"}) {
    for (const char* literals : {"binary", "ascii"}) {
      for (const char* dictionary : {"1024", "2048", "4096"}) {
        SCOPED_TRACE(std::string(level) + " " + literals + " " + dictionary);
        const std::string archive = temp.Full("a.dat");
        // Every setting writes to the same path, so --force is needed from the second one on.
        const ::Tarn::Test::KelpRun run = ::Tarn::Test::RunKelpxInProcess(
            {"create", "-q", "--force", "--layout", "n4", "--level", level, "--literals", literals,
             "--dictionary", dictionary, archive, source});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string bytes = ::Tarn::Test::ReadFile(archive);
        Papy::N4DatFile read(archive, false);
        ASSERT_EQ(read.SubFileCount(), contents.size());
        for (std::uint32_t i = 0; i < read.SubFileCount(); ++i) {
          const Papy::DatFile::Storage storage = read.SubFileStorage(i);
          // The digit in the name finds the content, f2 giving contents[2], so the order of
          // members in the archive does not matter.
          const std::string& expected = contents[std::stoul(storage.name.substr(1))];
          const std::string stored = bytes.substr(storage.offset, storage.storedSize);
          if (!storage.compressed) {
            EXPECT_EQ(stored, expected);
            continue;
          }
          ++compressedSeen;
          EXPECT_EQ(static_cast<unsigned char>(stored[0]),
                    std::string(literals) == "ascii" ? 1 : 0);
          // The second header byte is a shift count: 4 gives 64 << 4 = 1024, 5 gives 2048 and 6
          // gives 4096.
          EXPECT_EQ(64u << static_cast<unsigned char>(stored[1]), std::stoul(dictionary));
          // The extra byte of room lets a stream that expands too far show as a mismatch.
          const ::Tarn::Test::StormExploded exploded = ::Tarn::Test::StormExplode(
              std::vector<std::uint8_t>(stored.begin(), stored.end()), expected.size() + 1);
          EXPECT_EQ(exploded.result, 0u);
          // Comparing inside EXPECT_TRUE keeps a failure from printing up to 300000 bytes; the
          // member's name is shown instead.
          EXPECT_TRUE(std::string(exploded.out.begin(), exploded.out.end()) == expected)
              << storage.name;
        }
      }
    }
  }
  // Three files compress at every setting; "ab" never does.
  EXPECT_EQ(compressedSeen, 3 * 3 * 2 * 3);
}

}  // namespace
}  // namespace Tarn
