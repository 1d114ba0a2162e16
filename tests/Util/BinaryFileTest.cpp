// The byte stream over operating-system files: opening, moving bytes, failures and sharing.
#include "Util/BinaryFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Util/Exception.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/ThrownText.h"

namespace Tarn {
namespace Util {
namespace {

using ::Tarn::Test::ThrownText;
using File = std::unique_ptr<BinaryFile>;
using Factory = BinaryFile* (*)(const std::string&);

// The tests pass bare relative names and compare messages with Full(name), so the scratch
// directory has to be the current one whenever a file is opened.
class BinaryFileTest : public Test::ScratchDirectory {};

TEST_F(BinaryFileTest, WrittenBytesReadBack) {
  {
    // The block closes the writer before the file is read back, because a file open for writing
    // shuts out other openings.
    File out(BinaryFile::CreateReplace("f.bin"));
    EXPECT_TRUE(out->AtEnd());
    out->Write(5, "hello");
    EXPECT_EQ(5u, out->Position());
    EXPECT_EQ(5u, out->Size());
    EXPECT_TRUE(out->AtEnd());
  }
  EXPECT_EQ("hello", ReadFile("f.bin"));

  File in(BinaryFile::OpenRead("f.bin"));
  EXPECT_EQ(Full("f.bin"), in->Name());
  char bytes[5] = {};
  // Reading 3 bytes from offset 1 covers offsets 1 to 3 and leaves the position at 4 of 5, so one
  // more byte is needed to reach the end.
  in->Seek(1);
  in->Read(3, bytes);
  EXPECT_EQ("ell", std::string(bytes, 3));
  EXPECT_FALSE(in->AtEnd());
  in->Read(1, bytes);
  EXPECT_TRUE(in->AtEnd());
}

TEST_F(BinaryFileTest, ZeroByteTransfersLeaveThePosition) {
  WriteFile("f.bin", "abc");
  File file(BinaryFile::OpenUpdate("f.bin"));
  file->Seek(2);
  // A count of zero must not touch the buffer, so null is allowed. The repeat at offset 3 shows
  // that reading nothing at the end is not a short read.
  file->Read(0, nullptr);
  file->Write(0, "");
  EXPECT_EQ(2u, file->Position());
  file->Seek(3);
  file->Read(0, nullptr);
  EXPECT_EQ(3u, file->Position());
  EXPECT_EQ(3u, file->Size());
}

TEST_F(BinaryFileTest, FailuresNameTheFullPath) {
  WriteFile("f.bin", "abc");
  File in(BinaryFile::OpenRead("f.bin"));
  char bytes[8];
  // Two bytes are there, but a short read is a failure.
  in->Seek(1);
  EXPECT_EQ("Couldn't read from " + Full("f.bin") + "\n",
            ThrownText<Exception>([&] { in->Read(3, bytes); }));
  // The handle grants no writing.
  EXPECT_EQ("Couldn't write to " + Full("f.bin") + "\n",
            ThrownText<Exception>([&] { in->Write(1, "x"); }));
  // Truncating counts as writing, so it fails with the same text as Write.
  EXPECT_EQ("Couldn't write to " + Full("f.bin") + "\n",
            ThrownText<Exception>([&] { in->Truncate(); }));
  EXPECT_EQ("abc", ReadFile("f.bin"));
}

TEST_F(BinaryFileTest, SeekFailsFrom2To31) {
  WriteFile("f.bin", "");
  // A file opened only for reading keeps its position apart from one opened for writing.
  for (BinaryFile* (*open)(const std::string&) : {BinaryFile::OpenUpdate, BinaryFile::OpenRead}) {
    File file(open("f.bin"));
    // 2^31 - 1 is the last offset accepted. It lies far past the end of this empty file, and
    // seeking there succeeds without making the file grow, as the size check below confirms.
    file->Seek(0x7FFFFFFFu);
    EXPECT_EQ(0x7FFFFFFFu, file->Position());
    // Both ends of the refused range. A failed seek must leave the position where the last good
    // one put it.
    for (std::uint32_t offset : {0x80000000u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(offset);
      EXPECT_EQ("Couldn't seek in " + Full("f.bin") + "\n",
                ThrownText<Exception>([&] { file->Seek(offset); }));
      EXPECT_EQ(0x7FFFFFFFu, file->Position());
    }
    EXPECT_EQ(0u, file->Size());
  }
}

TEST_F(BinaryFileTest, OpenFailuresNameTheFullPathOnceResolved) {
  WriteFile("old.bin", "keep");
  const struct {
    const char* what;
    std::function<BinaryFile*()> open;
    // Holds the resolved path: the slash typed in "no/dir.bin" comes back as the platform's
    // separator, hence the join by kSeparator.
    std::string expected;
  } cases[] = {
      {"missing for reading", [] { return BinaryFile::OpenRead("missing.bin"); },
       "Couldn't open " + Full("missing.bin") + "\n"},
      {"missing for update", [] { return BinaryFile::OpenUpdate("missing.bin"); },
       "Couldn't open " + Full("missing.bin") + "\n"},
      {"new over existing", [] { return BinaryFile::Create("old.bin", false); },
       "Couldn't open " + Full("old.bin") + "\n"},
      {"missing directory", [] { return BinaryFile::CreateReplace("no/dir.bin"); },
       "Couldn't open " + Full("no") + Os::kSeparator + "dir.bin\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The File owns whatever is returned, so an opening that wrongly succeeds is closed again
    // before the next row.
    EXPECT_EQ(c.expected, ThrownText<Exception>([&] { File file(c.open()); }));
  }
  EXPECT_EQ("keep", ReadFile("old.bin"));
}

TEST_F(BinaryFileTest, TooLongFullPathIsReportedAsTyped) {
  // A full path of 259 characters resolves, so the missing file is reported by its full path;
  // one more and the name can only be reported as typed.
  const std::string name(259 - Full("").size(), 'n');
  // Both expectations sit exactly on the limit, so the test stops here if the padding missed it.
  // With a 20-character prefix, for example, the name is 239 letters long.
  ASSERT_EQ(259u, Full(name).size());
  EXPECT_EQ("Couldn't open " + Full(name) + "\n",
            ThrownText<Exception>([&] { File file(BinaryFile::OpenRead(name)); }));
  EXPECT_EQ("Couldn't open " + name + "n\n",
            ThrownText<Exception>([&] { File file(BinaryFile::CreateReplace(name + "n")); }));
}

TEST_F(BinaryFileTest, CreationEmptiesOrRefusesAnExistingFile) {
  WriteFile("f.bin", "old contents");
  {
    File replaced(BinaryFile::Create("f.bin", true));
    // The old bytes are gone on opening, before anything is written.
    EXPECT_EQ(0u, replaced->Size());
    EXPECT_TRUE(replaced->AtEnd());
  }
  EXPECT_EQ("", ReadFile("f.bin"));

  {
    File created(BinaryFile::CreateNew("new.bin"));
    created->Write(2, "ab");
  }
  EXPECT_EQ("ab", ReadFile("new.bin"));
}

TEST_F(BinaryFileTest, TruncateEndsTheFileAtThePosition) {
  WriteFile("f.bin", "0123456789");
  {
    File file(BinaryFile::OpenUpdate("f.bin"));
    // Offsets 0 to 3 are kept. The position stays at 4, which is now the size, so the file is at
    // its end.
    file->Seek(4);
    file->Truncate();
    EXPECT_EQ(4u, file->Size());
    EXPECT_TRUE(file->AtEnd());
  }
  EXPECT_EQ("0123", ReadFile("f.bin"));
}

TEST_F(BinaryFileTest, WritersExcludeEveryOtherOpening) {
  const struct {
    const char* what;
    // Plain function pointers, because the check on the contents below compares this one with
    // CreateReplace; std::function objects cannot be compared that way.
    Factory first;
    Factory second;
    bool secondOpens;
  } cases[] = {
      {"read, read", BinaryFile::OpenRead, BinaryFile::OpenRead, true},
      {"read, update", BinaryFile::OpenRead, BinaryFile::OpenUpdate, false},
      {"read, replace", BinaryFile::OpenRead, BinaryFile::CreateReplace, false},
      {"update, read", BinaryFile::OpenUpdate, BinaryFile::OpenRead, false},
      {"update, update", BinaryFile::OpenUpdate, BinaryFile::OpenUpdate, false},
      {"replace, replace", BinaryFile::CreateReplace, BinaryFile::CreateReplace, false},
      {"replace, update", BinaryFile::CreateReplace, BinaryFile::OpenUpdate, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each row, since a row that starts with CreateReplace leaves the file empty.
    WriteFile("f.bin", "data");
    {
      // Stays open to the end of the block, so the second opening always meets a held file.
      File first(c.first("f.bin"));
      if (c.secondOpens) {
        File second(c.second("f.bin"));
        char bytes[4];
        second->Read(4, bytes);
      } else {
        EXPECT_EQ("Couldn't open " + Full("f.bin") + "\n",
                  ThrownText<Exception>([&] { File second(c.second("f.bin")); }));
      }
    }
    // Only a successful first CreateReplace may empty the file. In "read, replace" the second
    // opening is refused, so "data" must survive, which means exclusion has to be settled before
    // the file is cut.
    EXPECT_EQ(std::string(c.first == BinaryFile::CreateReplace ? "" : "data"), ReadFile("f.bin"))
        << "a refused opening must not empty the file";
    // Closing the first releases the file.
    File after(BinaryFile::OpenUpdate("f.bin"));
  }
}

TEST_F(BinaryFileTest, NameIsResolvedAtOpening) {
  std::filesystem::create_directory("sub");
  WriteFile("sub/f.bin", "x");
  File file(BinaryFile::OpenRead("sub/../sub/f.bin"));
  // With the current directory changed, a name resolved only when asked for would come out
  // differently; Name must still give the path fixed at opening, with "sub/.." folded away.
  std::filesystem::current_path(previous);
  EXPECT_EQ(Full("sub") + Os::kSeparator + "f.bin", file->Name());
}

}  // namespace
}  // namespace Util
}  // namespace Tarn
