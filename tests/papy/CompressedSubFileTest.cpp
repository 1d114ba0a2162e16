// Tests of the stream over a compressed subfile: expansion, its acceptance test and the
// read-only stream over the expanded bytes.
#include "papy/CompressedSubFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Util/BinaryFile.h"
#include "papy/Explode.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/AssertionText.h"
#include "tests/support/DclWriter.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/ReadAll.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThrownText.h"

namespace Tarn {
namespace Papy {
namespace {

using ::Tarn::Test::AssertionText;
using ::Tarn::Test::DclWriter;
using ::Tarn::Test::Hex;
using ::Tarn::Test::largestArrayAllocation;
using ::Tarn::Test::ReadAll;
using ::Tarn::Test::ResetLargestAllocation;
using ::Tarn::Test::TempDir;
using ::Tarn::Test::ThrownText;
using ::Tarn::Test::WriteFile;
using Util::BinaryFile;
using Util::BinaryStream;
using Util::SPtr;

const std::string kEmpty = Hex("00 04 01 FF");
const std::string kAbc5 = Hex("00 04 82 08 19 8A 59 02 FE 01");  // "ABCABCABCABCABC"
const std::string kExpansionFailure = AssertionText(
    "papy/CompressedSubFile.cpp",
    "result == CMP_NO_ERROR && dp.InBytesRemaining == 0 && dp.OutBytesRemaining == 0");
// Room before the member, so offsets in the tests are not 0 by accident.
const std::string kPrefix = "PREFIX";

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

class CompressedSubFileTest : public ::testing::Test {
 protected:
  // The archive file holding kPrefix and then `member`.
  SPtr<BinaryStream> Archive(const std::string& member) {
    WriteFile(dir.Path(), "a.dat", kPrefix + member);
    return SPtr<BinaryStream>(BinaryFile::OpenRead(dir.Full("a.dat")));
  }
  // The text of the failure of opening `member` with the given sizes, or its expanded bytes.
  std::string Open(const std::string& member, std::uint32_t compressedSize, std::uint32_t size) {
    try {
      CompressedSubFile stream(Archive(member), "m.bin", static_cast<std::uint32_t>(kPrefix.size()),
                               compressedSize, size);
      return ReadAll(stream);
    } catch (const Util::Exception& e) {
      return e.Text();
    }
  }

  TempDir dir;
};

TEST_F(CompressedSubFileTest, AcceptsExactlyTheStreamsThatYieldAllTheirBytes) {
  const std::string binaryFox =
      Text(DclWriter(0, 6).Literals("the quick brown fox, ").Copy(21, 21).Copy(2, 1).End().Bytes());
  const std::string asciiRun = Text(DclWriter(1, 4).Literal('a').Copy(300, 1).End().Bytes());
  struct Row {
    const char* what;
    std::string stream;
    std::uint32_t size;
    std::string expected;
  } rows[] = {
      {"an empty member", kEmpty, 0, ""},
      {"a copy that overlaps its source", kAbc5, 15, "ABCABCABCABCABC"},
      {"binary literals and copies", binaryFox, 44, "the quick brown fox, the quick brown fox,   "},
      {"coded literals and a long copy", asciiRun, 301, std::string(301, 'a')},
      {"more output than the size: the rest is dropped", kAbc5, 10, "ABCABCABCA"},
      {"bytes after the end code, within the block the decoder pulled", kAbc5 + Hex("00 00"), 15,
       "ABCABCABCABCABC"},
      {"fewer bytes than the size", kAbc5, 16, kExpansionFailure},
      {"no bytes at all", "", 0, kExpansionFailure},
      {"dictionary code 7", Hex("00 07 01 FF"), 0, kExpansionFailure},
      {"literal mode 2", Hex("02 04 01 FF"), 0, kExpansionFailure},
      {"a copy from before the first byte", Text(DclWriter(0, 4).Copy(3, 1).End().Bytes()), 3,
       kExpansionFailure},
      {"the stream cut before its end code", kAbc5.substr(0, 7), 15, kExpansionFailure},
      // The decoder pulls 2048 bytes at a time; what lies in a block it never pulled is unused.
      {"bytes after the end code in a block never pulled", kAbc5 + std::string(2048, '\0'), 15,
       kExpansionFailure},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Open(row.stream, static_cast<std::uint32_t>(row.stream.size()), row.size),
              row.expected);
  }
}

TEST_F(CompressedSubFileTest, ServesTheExpandedBytesReadOnly) {
  const SPtr<BinaryStream> archive = Archive(kAbc5);
  CompressedSubFile stream(archive, "cars\\abc.txt", static_cast<std::uint32_t>(kPrefix.size()),
                           static_cast<std::uint32_t>(kAbc5.size()), 15);
  EXPECT_TRUE(archive.IsUnique());  // it keeps no share of the archive file
  EXPECT_EQ(stream.Name(), "cars\\abc.txt");
  EXPECT_EQ(stream.Size(), 15u);
  EXPECT_EQ(stream.Position(), 0u);

  EXPECT_EQ(ThrownText<Util::XFileWrite>([&] { stream.Write(0, ""); }),
            "Couldn't write to cars\\abc.txt\n");
  stream.Seek(12);
  char bytes[4] = {};
  EXPECT_EQ(ThrownText<Util::XFileRead>([&] { stream.Read(4, bytes); }),
            "Couldn't read from cars\\abc.txt\n");
  EXPECT_EQ(ThrownText<Util::XFileSeek>([&] { stream.Seek(16); }),
            "Couldn't seek in cars\\abc.txt\n");
  EXPECT_EQ(stream.Position(), 12u);
  stream.Read(3, bytes);
  EXPECT_EQ(std::string(bytes, 3), "ABC");
  EXPECT_TRUE(stream.AtEnd());
}

// Failures of the archive file name the archive: nothing is renamed while the member is read.
TEST_F(CompressedSubFileTest, AnArchiveFileThatCannotDeliverTheMemberNamesTheArchive) {
  const std::string full = dir.Full("a.dat");
  const std::uint32_t at = static_cast<std::uint32_t>(kPrefix.size());
  // The length check adds in 64 bits: in 32 bits 6 + 0xFFFFFFFC is 2, which looked in range.
  struct Row {
    const char* what;
    std::uint32_t offset;
    std::uint32_t compressedSize;
    std::string expected;
  } rows[] = {
      {"an offset the file cannot seek to", 0x80000000u, 4, "Couldn't seek in " + full + "\n"},
      {"one byte beyond the end", at, 11, "Couldn't read from " + full + "\n"},
      {"a member beyond the end", 100, 4, "Couldn't read from " + full + "\n"},
      {"a length that wraps round 2^32", at, 0xFFFFFFFCu, "Couldn't read from " + full + "\n"},
  };
  const SPtr<BinaryStream> archive = Archive(kAbc5);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetLargestAllocation();
    EXPECT_EQ(ThrownText<Util::RuntimeError>(
                  [&] { CompressedSubFile(archive, "m.bin", row.offset, row.compressedSize, 15); }),
              row.expected);
    EXPECT_LT(largestArrayAllocation, 1024u);
  }
}

// A 30-byte archive declaring a member of 4 GiB used to have that much memory asked for before
// the decoder found the four compressed bytes could not fill it.
TEST_F(CompressedSubFileTest, ASizeBeyondTheLargestExpansionIsRefusedBeforeAllocating) {
  const std::uint32_t at = static_cast<std::uint32_t>(kPrefix.size());
  const std::uint32_t reach = static_cast<std::uint32_t>(ExplodeMaxOutput(10));
  struct Row {
    const char* what;
    std::string stream;
    std::uint32_t size;
  } rows[] = {
      {"4 GiB from an empty stream", kEmpty, 0xFFFFFFFFu},
      {"one byte from an empty stream", kEmpty, 1},
      {"one byte beyond the reach of 10 bytes", kAbc5, reach + 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const SPtr<BinaryStream> archive = Archive(row.stream);
    ResetLargestAllocation();
    EXPECT_EQ(ThrownText<Util::XAssertion>([&] {
                CompressedSubFile(archive, "m.bin", at,
                                  static_cast<std::uint32_t>(row.stream.size()), row.size);
              }),
              kExpansionFailure);
    EXPECT_LT(largestArrayAllocation, 1024u);
  }
  // Refused before the expansion or by it, the report is the same, line and all.
  const SPtr<BinaryStream> archive = Archive(kAbc5);
  EXPECT_EQ(
      ThrownText<Util::XAssertion>([&] { CompressedSubFile(archive, "m", at, 10, 16); }),
      ThrownText<Util::XAssertion>([&] { CompressedSubFile(archive, "m", at, 10, reach + 1); }));
}

}  // namespace
}  // namespace Papy
}  // namespace Tarn
