// Tests of the N4 archive: header and directory checks, names with directories, stored and
// compressed members.
#include "papy/N4DatFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/ArchiveWriter.h"
#include "tests/support/AssertionText.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/ReadAll.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThrownText.h"

namespace Tarn {
namespace Papy {
namespace {

using ::Tarn::Test::AssertionText;
using ::Tarn::Test::Hex;
using ::Tarn::Test::largestArrayAllocation;
using ::Tarn::Test::N4Writer;
using ::Tarn::Test::ReadAll;
using ::Tarn::Test::ResetLargestAllocation;
using ::Tarn::Test::TempDir;
using ::Tarn::Test::ThrownText;
using ::Tarn::Test::WriteFile;
using Util::BinaryStream;
using Util::SPtr;

// Ten compressed bytes that expand to fifteen, which is why a sound record built from them
// declares a size of 15. Declaring any other size makes a member whose directory entry disagrees
// with its bytes.
const std::string kAbc5 = Hex("00 04 82 08 19 8A 59 02 FE 01");  // "ABCABCABCABCABC"

// Each test has its own temporary directory, and Write puts the archive there as a.dat. A second
// Write in the same test replaces the first file, so the expected messages can be built from that
// one path.
class N4DatFileTest : public ::testing::Test {
 protected:
  std::string Write(const N4Writer& writer) { return writer.Write(dir.Path(), "a.dat"); }
  // The archive is written before the lambda runs, so the text returned comes from constructing
  // the N4DatFile and not from preparing its input.
  std::string Failure(const N4Writer& writer) {
    const std::string name = Write(writer);
    return ThrownText<Util::RuntimeError>([&] { N4DatFile(name, false); });
  }
  std::string FormatError(const std::string& message) const {
    return "A possible error was found in file " + dir.Full("a.dat") + "\n" + message + "\n";
  }
  // Read failures carry the path of the archive, even when the bytes being read belong to a
  // member.
  std::string ReadError() const { return "Couldn't read from " + dir.Full("a.dat") + "\n"; }

  TempDir dir;
};

TEST_F(N4DatFileTest, ListsStoredAndCompressedMembersWithTheirDirectories) {
  N4Writer writer;
  writer.AddStored("cars\\red\\body.3do", "stored bytes")
      .AddCompressed("abc.txt", kAbc5, 15)
      .AddStored("a\\b.c\\README", "");
  N4DatFile archive(Write(writer), false);
  EXPECT_EQ(archive.Path().FullPath(), dir.Full("a.dat"));
  ASSERT_EQ(archive.SubFileCount(), 3u);
  // The directory ends at the last backslash, and the extension is looked for after it. In
  // a\b.c\README the dot lies in the directory part, so the base name is README and the extension
  // is empty.
  struct Row {
    std::string directory, base, extension, content;
  } rows[] = {
      {"cars\\red", "body", "3do", "stored bytes"},
      {"", "abc", "txt", "ABCABCABCABCABC"},
      {"a\\b.c", "README", "", ""},
  };
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(archive.SubFileDirectory(i), rows[i].directory);
    EXPECT_EQ(archive.SubFileBaseName(i), rows[i].base);
    EXPECT_EQ(archive.SubFileExtension(i), rows[i].extension);
    EXPECT_EQ(archive.SubFileSize(i), rows[i].content.size());  // expanded, not compressed
    EXPECT_EQ(ReadAll(archive.OpenSubFile(i)), rows[i].content);
  }
  // The stream's name is the whole stored name, directory and case included.
  EXPECT_EQ(archive.OpenSubFile(0)->Name(), "cars\\red\\body.3do");
  EXPECT_EQ(ReadAll(archive.FindSubFile("ABC.TXT")), "ABCABCABCABCABC");
  EXPECT_EQ(ReadAll(archive.FindSubFile("CARS\\RED\\BODY.3DO")), "stored bytes");
  // Lookup ignores case but takes the full stored name; a base name without its directory finds
  // nothing and gives a null pointer, not an exception.
  EXPECT_TRUE(archive.FindSubFile("body.3do").IsNull());
}

TEST_F(N4DatFileTest, TheCountIsStoredNegated) {
  EXPECT_EQ(N4DatFile(Write(N4Writer()), false).SubFileCount(), 0u);  // header 00 00, size 0

  N4Writer three;
  three.AddStored("A", "a").AddStored("B", "b").AddStored("C", "c");
  // Zero minus 3 in 16 bits is 0xFFFD, stored low byte first as FD FF.
  EXPECT_EQ(three.Bytes().substr(0, 2), Hex("FD FF"));
  EXPECT_EQ(N4DatFile(Write(three), false).SubFileCount(), 3u);
  // The writer still emits three records, but the count field now holds a plain 3 instead of its
  // negation.
  three.negatedCount = 3;
  EXPECT_EQ(Failure(three), FormatError("N4 dat file subfile count mismatch"));

  // 32768 is the edge of the scheme: 0x8000 is its own negation in 16 bits, so code that kept the
  // result in a signed 16-bit variable would get -32768. The names and contents are empty because
  // the test needs just the number of records.
  N4Writer largest;
  for (int i = 0; i < 32768; ++i) {
    largest.AddStored("", "");
  }
  EXPECT_EQ(largest.Bytes().substr(0, 2), Hex("00 80"));
  EXPECT_EQ(N4DatFile(Write(largest), false).SubFileCount(), 32768u);
}

TEST_F(N4DatFileTest, RefusesADamagedHeaderOrDirectoryWithItsMessage) {
  // Each function damages a writer holding ONE and TWO. A record is 15 fixed bytes plus the name
  // and its zero, so ONE fills 15 + 4 = 19 bytes. A directory cut at 19 + 7 ends in the fixed part
  // of TWO, and one cut at 19 + 17 ends two bytes into its name.
  struct Row {
    const char* what;
    void (*damage)(N4Writer&);
    std::string expected;
  } rows[] = {
      {"reserved 1, with a damaged directory too: reserved is tested first",
       [](N4Writer& w) {
         w.reserved = 1;
         w.Record(0).type = 4;
         w.negatedCount = 7;
       },
       FormatError("N4 dat file reserved not zero")},
      {"type 4 in the second record", [](N4Writer& w) { w.Record(1).type = 4; },
       FormatError("N4 dat file subfile type error")},
      {"type 4 and method 1: the type is tested first",
       [](N4Writer& w) {
         w.Record(0).type = 4;
         w.Record(0).method = 1;
       },
       FormatError("N4 dat file subfile type error")},
      {"method 1", [](N4Writer& w) { w.Record(1).method = 1; },
       FormatError("N4 dat file unknown compression method")},
      {"method 255", [](N4Writer& w) { w.Record(0).method = 255; },
       FormatError("N4 dat file unknown compression method")},
      {"method 0 with sizes 100 and 90",
       [](N4Writer& w) {
         // Stored content is not transformed, so its two sizes have to agree, and the constructor
         // refuses the archive if they differ.
         w.Record(0).size = 100;
         w.Record(0).compressedSize = 90;
       },
       FormatError("N4 dat file compressed size error")},
      {"a count of 3 for two records", [](N4Writer& w) { w.negatedCount = 0xFFFD; },
       FormatError("N4 dat file subfile count mismatch")},
      {"a directory that ends inside a record's fixed part",
       [](N4Writer& w) { w.directorySize = 15 + 4 + 7; }, ReadError()},
      {"a directory that ends inside a name", [](N4Writer& w) { w.directorySize = 15 + 4 + 17; },
       ReadError()},
      {"a name length running past the directory",
       [](N4Writer& w) { w.Record(1).nameLength = 200; }, ReadError()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new writer for each row keeps the damage of one row out of the next.
    N4Writer writer;
    writer.AddStored("ONE", "1").AddStored("TWO", "22");
    row.damage(writer);
    EXPECT_EQ(Failure(writer), row.expected);
  }
  // Nothing at all, and one byte less than the 10-byte header.
  for (int length : {0, 9}) {
    SCOPED_TRACE(length);
    const std::string name = WriteFile(dir.Path(), "a.dat", std::string(length, '\0'));
    EXPECT_EQ(ThrownText<Util::XFileRead>([&] { N4DatFile(name, false); }), ReadError());
  }
  EXPECT_EQ(ThrownText<Util::XFileOpen>([&] { N4DatFile(dir.Full("none.dat"), false); }),
            "Couldn't open " + dir.Full("none.dat") + "\n");
}

// A 10-byte header declaring a directory of 4 GiB used to have that much memory asked for
// before the read of the directory failed.
TEST_F(N4DatFileTest, ADirectoryLargerThanTheFileIsRefusedBeforeAllocating) {
  N4Writer writer;
  writer.AddStored("ONE", "1");  // 19 bytes of directory, 1 of data
  // The file holds 20 bytes after its header, so 21 is the smallest size that does not fit; the
  // others are the largest signed and unsigned 32-bit values.
  for (std::uint32_t size : {21u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(size);
    writer.directorySize = size;
    const std::string name = Write(writer);
    // Reset after the file is written, so that the writer's own buffers do not count in the
    // measurement.
    ResetLargestAllocation();
    EXPECT_EQ(ThrownText<Util::XFileRead>([&] { N4DatFile(name, false); }), ReadError());
    // A buffer of 21 bytes would pass this bound as well; it is the two huge sizes that show that
    // nothing is allocated from the declared size.
    EXPECT_LT(largestArrayAllocation, 1024u);
  }
  // This size fits in the file, so the size check lets it through and the failure comes from
  // reading the one byte left after the record.
  writer.directorySize = 20;  // the record and the data byte, which then is no record
  EXPECT_EQ(Failure(writer), ReadError());
}

TEST_F(N4DatFileTest, TakesTheNameFromWithinItsBytes) {
  N4Writer writer;
  writer.AddStored("", "a").AddStored("cut", "b").AddStored("full", "c");
  // The explicit length 6 is needed because a string built from the literal alone would stop at
  // the zero. The length field holds one less than the bytes present, hence 5.
  writer.Record(1).nameBytes = std::string("cut\0zz", 6);  // bytes after the zero are ignored
  writer.Record(1).nameLength = 5;
  writer.Record(2).nameBytes = "full";  // n + 1 bytes with no zero: all of them are the name
  writer.Record(2).nameLength = 3;
  N4DatFile archive(Write(writer), false);
  EXPECT_EQ(archive.OpenSubFile(0)->Name(), "");
  EXPECT_EQ(archive.OpenSubFile(1)->Name(), "cut");
  EXPECT_EQ(archive.OpenSubFile(2)->Name(), "full");
  EXPECT_EQ(ReadAll(archive.OpenSubFile(2)), "c");
}

// Compressed sizes are not compared at construction: the member fails when it is opened.
TEST_F(N4DatFileTest, ACompressedMemberIsCheckedWhenOpened) {
  N4Writer writer;
  writer.AddCompressed("short", kAbc5, 16).AddCompressed("other sizes", kAbc5, 15);
  writer.Record(1).size = 100;
  writer.Record(1).compressedSize = 90;
  N4DatFile archive(Write(writer), false);
  // The sizes are reported as the directory gives them, though neither member can be expanded to
  // that size.
  EXPECT_EQ(archive.SubFileSize(0), 16u);
  EXPECT_EQ(archive.SubFileSize(1), 100u);
  EXPECT_EQ(ThrownText<Util::XAssertion>([&] { archive.OpenSubFile(0); }),
            AssertionText("papy/CompressedSubFile.cpp",
                          "result == CMP_NO_ERROR && dp.InBytesRemaining == 0 && "
                          "dp.OutBytesRemaining == 0"));
  // The record claims 90 compressed bytes, more than the file has left, so reading them fails
  // before any expansion.
  EXPECT_EQ(ThrownText<Util::XFileRead>([&] { archive.OpenSubFile(1); }), ReadError());
}

TEST_F(N4DatFileTest, StreamsOutliveTheArchive) {
  N4Writer writer;
  writer.AddStored("stored", "first").AddCompressed("packed", kAbc5, 15);
  SPtr<DatFile> archive(new N4DatFile(Write(writer), false));
  const SPtr<BinaryStream> stored = archive->OpenSubFile(0);
  const SPtr<BinaryStream> packed = archive->FindSubFile("PACKED");
  // Drops the test's only pointer to the archive object before either stream is read, so the
  // streams must themselves keep whatever they read from.
  archive = SPtr<DatFile>();
  EXPECT_EQ(ReadAll(stored), "first");
  EXPECT_EQ(ReadAll(packed), "ABCABCABCABCABC");
}

TEST_F(N4DatFileTest, AWritableArchiveLetsStoredMembersBeOverwritten) {
  N4Writer writer;
  writer.AddStored("one", "first");
  const std::string name = Write(writer);
  {
    // The scope closes the writable archive before the file is opened again for reading.
    N4DatFile archive(name, true);
    // A newly opened stream starts at position 0, so two bytes replace "fi" and "rst" stays as it
    // was.
    archive.OpenSubFile(0)->Write(2, "FI");
  }
  N4DatFile readOnly(name, false);
  EXPECT_EQ(ReadAll(readOnly.OpenSubFile(0)), "FIrst");
  // Opening a member of a read-only archive succeeds; the refusal comes with the write and names
  // the member, not the archive.
  EXPECT_EQ(ThrownText<Util::XFileWrite>([&] { readOnly.OpenSubFile(0)->Write(1, "F"); }),
            "Couldn't write to one\n");
}

TEST_F(N4DatFileTest, TheCreatingConstructorEmptiesTheFileAndWritesNothing) {
  N4Writer writer;
  // The file starts out with content, so a length of 0 at the end proves that it was emptied.
  writer.AddStored("one", "first");
  const std::string name = Write(writer);
  {
    N4DatFile created(CreateArchive(), name);
    EXPECT_EQ(created.SubFileCount(), 0u);
    EXPECT_EQ(created.Path().FullPath(), name);
  }
  // Measured after the object is destroyed, which shows that the destructor writes no header
  // either. A file of this length cannot be opened as an archive until something has been written
  // to it.
  EXPECT_EQ(std::filesystem::file_size(name), 0u);
}

}  // namespace
}  // namespace Papy
}  // namespace Tarn
