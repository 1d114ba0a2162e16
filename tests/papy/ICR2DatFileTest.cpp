// Tests of the ICR2 archive: its table checks, its names and the streams it hands out.
#include "papy/ICR2DatFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/ArchiveWriter.h"
#include "tests/support/ReadAll.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThrownText.h"

namespace Tarn {
namespace Papy {
namespace {

using ::Tarn::Test::Icr2Writer;
using ::Tarn::Test::ReadAll;
using ::Tarn::Test::TempDir;
using ::Tarn::Test::ThrownText;
using ::Tarn::Test::WriteFile;
using Util::BinaryStream;
using Util::SPtr;

// Builds small ICR2 archives with Icr2Writer, stores them as a.dat in a directory of the test's
// own and opens them with ICR2DatFile. The damage tests alter the writer's header or records
// before the file is written and compare the whole text of the exception with one built from the
// same path, so Write, FormatError and ReadError must agree on that file name. The remaining tests
// go through the streams: errors in a member's data appear when the stream is used, not when the
// archive is opened, and carry the member's name instead of the archive's path.
class ICR2DatFileTest : public ::testing::Test {
 protected:
  std::string Write(const Icr2Writer& writer) { return writer.Write(dir.Path(), "a.dat"); }
  // The text of what constructing the archive throws.
  std::string Failure(const Icr2Writer& writer) {
    const std::string name = Write(writer);
    // The table is checked while the archive is being constructed, so no further call is needed.
    // Catching the common base type lets one helper serve both the format errors and the read
    // errors.
    return ThrownText<Util::RuntimeError>([&] { ICR2DatFile(name, false); });
  }
  std::string FormatError(const std::string& message) const {
    return "A possible error was found in file " + dir.Full("a.dat") + "\n" + message + "\n";
  }
  std::string ReadError() const { return "Couldn't read from " + dir.Full("a.dat") + "\n"; }

  TempDir dir;
};

TEST_F(ICR2DatFileTest, ListsNamesSizesAndContentsInTableOrder) {
  Icr2Writer writer;
  // The three names cover the split at the last dot: "A.B.C" becomes "A.B" and "C", and "README",
  // with no dot, has an empty extension. README is also a member of size 0.
  writer.Add("TRACK.TRK", "track bytes").Add("README", "").Add("A.B.C", "abc");
  const std::string name = Write(writer);
  ICR2DatFile archive(name, false);
  EXPECT_EQ(archive.Path().FullPath(), dir.Full("a.dat"));
  ASSERT_EQ(archive.SubFileCount(), 3u);
  struct Row {
    std::string base, extension, content;
  } rows[] = {{"TRACK", "TRK", "track bytes"}, {"README", "", ""}, {"A.B", "C", "abc"}};
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(archive.SubFileBaseName(i), rows[i].base);
    EXPECT_EQ(archive.SubFileExtension(i), rows[i].extension);
    EXPECT_EQ(archive.SubFileDirectory(i), "");
    EXPECT_EQ(archive.SubFileSize(i), rows[i].content.size());
    EXPECT_EQ(ReadAll(archive.OpenSubFile(i)), rows[i].content);
  }
  EXPECT_EQ(archive.OpenSubFile(2)->Name(), "A.B.C");
}

TEST_F(ICR2DatFileTest, FindSubFileIgnoresCaseAndTakesTheFirstMatch) {
  Icr2Writer writer;
  // The first two names differ in case alone, so either could match "Track.Trk"; their contents
  // tell which one was returned.
  writer.Add("TRACK.TRK", "upper").Add("track.trk", "lower").Add("CAR.3DO", "car");
  ICR2DatFile archive(Write(writer), false);
  EXPECT_EQ(ReadAll(archive.FindSubFile("Track.Trk")), "upper");
  EXPECT_EQ(ReadAll(archive.FindSubFile("car.3do")), "car");
  // The whole name has to match: neither a name cut short by one character nor one with a trailing
  // space finds a member.
  EXPECT_TRUE(archive.FindSubFile("car.3d").IsNull());
  EXPECT_TRUE(archive.FindSubFile("TRACK.TRK ").IsNull());
}

TEST_F(ICR2DatFileTest, RefusesADamagedTableWithItsMessage) {
  // Makes a new writer for each use, so the damage of one row does not carry over to the next.
  const auto twoMembers = [] {
    Icr2Writer w;
    w.Add("ONE", "1").Add("TWO", "22");
    return w;
  };
  struct Row {
    const char* what;
    void (*damage)(Icr2Writer&);
    std::string expected;
  } rows[] = {
      {"a count of 0", [](Icr2Writer& w) { w.count = 0; },
       FormatError("ICR2 dat file subfile count error")},
      {"a count of 0x8000, negative in 16 bits", [](Icr2Writer& w) { w.count = 0x8000; },
       FormatError("ICR2 dat file subfile count error")},
      {"a count of 0xFFFF", [](Icr2Writer& w) { w.count = 0xFFFF; },
       FormatError("ICR2 dat file subfile count error")},
      {"type 4 in the second record", [](Icr2Writer& w) { w.Record(1).type = 4; },
       FormatError("ICR2 dat file subfile type not 5")},
      {"type 4 with sizes that differ: the type is tested first",
       [](Icr2Writer& w) {
         // Both faults are in the same record: the type is 4, and the second size is 2 where the
         // member "1" has 1 byte. The message shows which check comes first.
         w.Record(0).type = 4;
         w.Record(0).sizeAgain = 2;
       },
       FormatError("ICR2 dat file subfile type not 5")},
      {"sizes 10 and 11",
       [](Icr2Writer& w) {
         w.Record(1).size = 10;
         w.Record(1).sizeAgain = 11;
       },
       FormatError("ICR2 dat file subfile size mismatch")},
      {"a count of 3 with two records", [](Icr2Writer& w) { w.count = 3; }, ReadError()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Icr2Writer writer = twoMembers();
    row.damage(writer);
    EXPECT_EQ(Failure(writer), row.expected);
  }
  // Files too short for the header or for the first record.
  for (int length : {0, 1, 2, 28}) {
    SCOPED_TRACE(length);
    const std::string name = WriteFile(
        dir.Path(), "a.dat", twoMembers().Bytes().substr(0, static_cast<std::size_t>(length)));
    EXPECT_EQ(ThrownText<Util::XFileRead>([&] { ICR2DatFile(name, false); }), ReadError());
  }
  EXPECT_EQ(ThrownText<Util::XFileOpen>([&] { ICR2DatFile(dir.Full("none.dat"), false); }),
            "Couldn't open " + dir.Full("none.dat") + "\n");
}

TEST_F(ICR2DatFileTest, TakesTheNameFromWithinItsThirteenByteField) {
  Icr2Writer writer;
  // The explicit length of 14 carries the zero byte and the four bytes after it into the writer;
  // without it the string would end at the zero.
  writer
      .Add(std::string("TRACK.TRK\0\xff\x01zz", 14), "a")  // bytes after the zero are ignored
      .Add("ABCDEFGH.TRKX", "b");  // 13 characters leave no zero byte: all 13 are the name
  ICR2DatFile archive(Write(writer), false);
  EXPECT_EQ(archive.OpenSubFile(0)->Name(), "TRACK.TRK");
  EXPECT_EQ(archive.OpenSubFile(1)->Name(), "ABCDEFGH.TRKX");
  EXPECT_EQ(archive.SubFileExtension(1), "TRKX");
}

TEST_F(ICR2DatFileTest, AcceptsTheLargestCount) {
  Icr2Writer writer;
  // 32767 is 0x7FFF, the largest positive number in a signed 16-bit count; one more would be
  // 0x8000, which is refused as negative. The names run from F0 to F32766.
  for (int i = 0; i < 32767; ++i) {
    writer.Add("F" + std::to_string(i), "");
  }
  ICR2DatFile archive(Write(writer), false);
  EXPECT_EQ(archive.SubFileCount(), 32767u);
  EXPECT_EQ(archive.SubFileBaseName(32766), "F32766");
}

TEST_F(ICR2DatFileTest, AMemberBeyondTheFileOpensAndFailsWhenRead) {
  Icr2Writer writer;
  writer.Add("PAST.END", "xy");
  // Both copies of the size are raised, or the constructor would refuse the mismatch. The member
  // has 2 bytes and ends the file, so the third byte asked for lies past the end.
  writer.Record(0).size = writer.Record(0).sizeAgain = 3;
  ICR2DatFile archive(Write(writer), false);
  const SPtr<BinaryStream> stream = archive.OpenSubFile(0);
  char bytes[3] = {};
  EXPECT_EQ(ThrownText<Util::XFileRead>([&] { stream->Read(3, bytes); }),
            "Couldn't read from PAST.END\n");
}

// An offset of 0xFFFFFFFF added to a position in 32 bits wrapped round to the file's start, so
// reading the member from position 1 returned the count bytes of the header.
TEST_F(ICR2DatFileTest, AMemberWhoseWindowPasses4GiBIsNotWrappedRound) {
  Icr2Writer writer;
  writer.Add("WRAP", "ab");
  writer.Record(0).offset = 0xFFFFFFFFu;
  ICR2DatFile archive(Write(writer), false);
  const SPtr<BinaryStream> stream = archive.OpenSubFile(0);
  // The archive opens and hands out the stream in spite of the offset; the refusal comes when the
  // stream is asked to move.
  EXPECT_EQ(ThrownText<Util::XFileSeek>([&] { stream->Seek(1); }), "Couldn't seek in WRAP\n");
}

TEST_F(ICR2DatFileTest, StreamsOutliveTheArchive) {
  Icr2Writer writer;
  writer.Add("ONE", "first").Add("TWO", "second");
  SPtr<DatFile> archive(new ICR2DatFile(Write(writer), false));
  const SPtr<BinaryStream> two = archive->OpenSubFile(1);
  const SPtr<BinaryStream> one = archive->FindSubFile("one");
  // Drops the test's share of the archive. The two streams must still be able to read, and reading
  // them in the opposite order to the table shows that neither relies on the other's position.
  archive = SPtr<DatFile>();
  EXPECT_EQ(ReadAll(two), "second");
  EXPECT_EQ(ReadAll(one), "first");
}

TEST_F(ICR2DatFileTest, AWritableArchiveLetsStreamsOverwriteMembers) {
  Icr2Writer writer;
  writer.Add("ONE", "first").Add("TWO", "second");
  const std::string name = Write(writer);
  {
    ICR2DatFile archive(name, true);
    // Replaces the first 3 of the member's 6 bytes and leaves the rest, hence "SECond". The block
    // closes the writable archive before the file is opened again.
    archive.OpenSubFile(1)->Write(3, "SEC");
  }
  ICR2DatFile readOnly(name, false);
  EXPECT_EQ(ReadAll(readOnly.OpenSubFile(1)), "SECond");
  // A read-only archive still hands out the stream; the write is what fails.
  EXPECT_EQ(ThrownText<Util::XFileWrite>([&] { readOnly.OpenSubFile(0)->Write(1, "F"); }),
            "Couldn't write to ONE\n");
}

TEST_F(ICR2DatFileTest, TheCreatingConstructorEmptiesTheFileAndWritesNothing) {
  Icr2Writer writer;
  writer.Add("ONE", "first");
  const std::string name = Write(writer);
  {
    // The file holds a valid archive beforehand, so a count of 0 and the failed search for ONE
    // show that the old table was not read.
    ICR2DatFile created(CreateArchive(), name);
    EXPECT_EQ(created.SubFileCount(), 0u);
    EXPECT_EQ(created.Path().FullPath(), name);
    EXPECT_TRUE(created.FindSubFile("ONE").IsNull());
  }
  // Checked after the object has been destroyed: no header is written on closing either. A file of
  // 0 bytes is refused by the reading constructor, as the damage test shows.
  EXPECT_EQ(std::filesystem::file_size(name), 0u);
}

}  // namespace
}  // namespace Papy
}  // namespace Tarn
