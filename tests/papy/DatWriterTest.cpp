// The layouts' writers: what they write reads back through the readers field for field, and
// every limit of a layout is refused with the subfile or the limit named, never wrapped.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Util/CharBuffer.h"
#include "Util/Exception.h"
#include "papy/DatWriter.h"
#include "papy/ICR2DatFile.h"
#include "papy/ICR2DatWriter.h"
#include "papy/Implode.h"
#include "papy/N4DatFile.h"
#include "papy/N4DatWriter.h"
#include "tests/support/Files.h"
#include "tests/support/ReadAll.h"
#include "tests/support/TempDir.h"

namespace Tarn {
namespace {

using Test::TempDir;

// A stream that keeps what is written, with the one seek back the writers make.
class MemoryFile : public Util::BinaryStream {
 public:
  // The writers only write and seek, so a read throws and fails the test that caused it.
  void Read(std::uint32_t, void*) override { throw Util::XFileRead("memory"); }
  void Write(std::uint32_t size, const void* buffer) override {
    const char* bytes = static_cast<const char*>(buffer);
    // The buffer grows just when a write runs past its end, so a rewrite after a seek back
    // replaces bytes in place and leaves what follows them. With 10 bytes held, 8 written at
    // position 4 grow the buffer to 12, while 4 written at 0 leave it at 10.
    if (position + size > data.size()) {
      data.resize(position + size);
    }
    data.replace(position, size, bytes, size);
    position += size;
  }
  std::uint32_t Position() override { return static_cast<std::uint32_t>(position); }
  // No range check: a seek past the end succeeds, and the next write of at least one byte fills
  // the gap with zero bytes through resize.
  void Seek(std::uint32_t offset) override { position = offset; }
  std::uint32_t Size() override { return static_cast<std::uint32_t>(data.size()); }
  bool AtEnd() override { return position == data.size(); }
  std::string Name() const override { return "memory"; }

  std::string data;
  std::size_t position = 0;
};

// Takes gigabytes without holding them: only the table at the start is kept.
class CountingFile : public MemoryFile {
 public:
  void Write(std::uint32_t size, const void* buffer) override {
    // The start of a write decides, not its end. A 1 MiB piece written at position 100 is kept
    // whole, growing data to 1048676 bytes; the next piece starts past kKept and just moves
    // position. From then on data is shorter than position, so Size and AtEnd no longer describe
    // what was written.
    if (position < kKept) {
      MemoryFile::Write(size, buffer);
    } else {
      position += size;
    }
  }
  static constexpr std::size_t kKept = 1u << 16;
};

// One subfile as a test wants it read back: bytes is the expanded content even when compress is
// set, and Write does the compressing.
struct Member {
  std::string name;
  std::string bytes;
  bool compress;
};

std::string Compressed(const std::string& bytes) {
  std::vector<std::uint8_t> out;
  Papy::Implode(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                static_cast<std::uint32_t>(bytes.size()), Papy::ImplodeOptions(), out);
  return std::string(out.begin(), out.end());
}

// Builds a whole archive in memory in the order the writers are driven: all names to the
// constructor, Start, then Begin and Append member by member in the order of the names, then
// Finish.
template <typename Writer>
std::string Write(const std::vector<Member>& members) {
  std::vector<std::string> names;
  for (const Member& member : members) {
    names.push_back(member.name);
  }
  Writer writer(names);
  MemoryFile file;
  writer.Start(file);
  for (const Member& member : members) {
    const std::string stored = member.compress ? Compressed(member.bytes) : member.bytes;
    // The expanded size comes first, then the size as stored; the two are equal for a member that
    // is not compressed. The Append calls that follow add up to the stored size.
    writer.Begin(member.compress, static_cast<std::uint32_t>(member.bytes.size()),
                 static_cast<std::uint32_t>(stored.size()));
    // In two pieces: a member's bytes may come in any number.
    const std::uint32_t half = static_cast<std::uint32_t>(stored.size() / 2);
    writer.Append(stored.data(), half);
    // The second piece takes the remainder, so odd sizes lose nothing: 7 bytes go as 3 and 4, 1
    // byte as 0 and 1, and an empty member as two appends of 0.
    writer.Append(stored.data() + half, static_cast<std::uint32_t>(stored.size()) - half);
  }
  writer.Finish();
  // EXPECT rather than ASSERT, since ASSERT returns without a value and this function returns a
  // string.
  EXPECT_EQ(writer.Length(), file.data.size());
  return file.data;
}

void ExpectReadsBack(Papy::DatFile& archive, const std::vector<Member>& members) {
  // Stops here on a wrong count, so the loop does not ask the archive for subfiles it lacks.
  // ASSERT leaves just this helper; the calling test runs on.
  ASSERT_EQ(archive.SubFileCount(), members.size());
  for (std::uint32_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(members[i].name);
    EXPECT_EQ(archive.SubFileStorage(i).name, members[i].name);
    EXPECT_EQ(archive.SubFileStorage(i).compressed, members[i].compress);
    // The reader reports the expanded size, for compressed members too.
    EXPECT_EQ(archive.SubFileSize(i), members[i].bytes.size());
    EXPECT_EQ(Test::ReadAll(*archive.OpenSubFile(i)), members[i].bytes);
  }
}

TEST(DatWriterTest, AnIcr2ArchiveReadsBackThroughItsReader) {
  const TempDir temp;
  // "TWELVE.CHARS" has exactly 12 characters, the longest name this layout takes, and the empty
  // member sits between two others so that the one after it must still be found.
  const std::vector<Member> members = {
      {"TRACK.TRK", "track bytes", false}, {"EMPTY", "", false}, {"TWELVE.CHARS", "12", false}};
  const std::string path =
      ::Tarn::Test::WriteFile(temp.Path(), "a.dat", Write<Papy::ICR2DatWriter>(members));
  Papy::ICR2DatFile archive(path, false);
  ExpectReadsBack(archive, members);
}

TEST(DatWriterTest, AnN4ArchiveReadsBackThroughItsReaderStoredAndCompressed) {
  const TempDir temp;
  std::string text;
  // The lines repeat after 37, which gives the compressor long matches to find.
  for (int i = 0; i < 2000; ++i) {
    text += "line " + std::to_string(i % 37) + " of the track\n";
  }
  // The 255-character name is the longest the layout accepts; one more is refused in the limits
  // test below.
  const std::vector<Member> members = {{"cars\\red\\body.3do", text, true},
                                       {"readme.txt", "read me", false},
                                       {"empty", "", false},
                                       {std::string(255, 'n'), text.substr(0, 999), true}};
  const std::string path =
      ::Tarn::Test::WriteFile(temp.Path(), "a.dat", Write<Papy::N4DatWriter>(members));
  Papy::N4DatFile archive(path, false);
  ExpectReadsBack(archive, members);
}

TEST(DatWriterTest, TheFullestTablesOfBothLayoutsReadBack) {
  const TempDir temp;
  for (const bool n4 : {false, true}) {
    SCOPED_TRACE(n4 ? "N4" : "ICR2");
    // The largest counts accepted: one member more, 32769 for N4 or 32768 for ICR2, is refused in
    // the limits test below.
    std::vector<Member> members(n4 ? 32768 : 32767);
    for (std::size_t i = 0; i < members.size(); ++i) {
      // Name and content both carry the index, so an entry pointing at a neighbour's bytes shows
      // up as a mismatch.
      members[i] = {"M" + std::to_string(i), std::to_string(i), false};
    }
    const std::string path = ::Tarn::Test::WriteFile(
        temp.Path(), "full.dat",
        n4 ? Write<Papy::N4DatWriter>(members) : Write<Papy::ICR2DatWriter>(members));
    if (n4) {
      Papy::N4DatFile archive(path, false);
      ExpectReadsBack(archive, members);
    } else {
      Papy::ICR2DatFile archive(path, false);
      ExpectReadsBack(archive, members);
    }
  }
}

TEST(DatWriterTest, EveryTableLimitIsRefusedNamingTheMemberOrTheLimit) {
  const auto numbered = [](std::size_t count) {
    std::vector<std::string> names(count);
    for (std::size_t i = 0; i < count; ++i) {
      names[i] = "M" + std::to_string(i);
    }
    return names;
  };
  // One refused list of names, with the exact text of the exception expected for it.
  struct Row {
    const char* what;
    bool n4;
    std::vector<std::string> names;
    std::string text;
  };
  const std::vector<Row> rows = {
      {"ICR2 empty", false, {}, "an ICR2 archive holds at least one member\n"},
      {"ICR2 count", false, numbered(32768),
       "an ICR2 archive holds at most 32767 members, not 32768\n"},
      {"ICR2 name",
       false,
       {"OK", "THIRTEEN.CHRS"},
       "THIRTEEN.CHRS: an ICR2 name holds at most 12 characters\n"},
      {"ICR2 folder", false, {"CARS\\A.3DO"}, "CARS\\A.3DO: an ICR2 archive holds no folders\n"},
      {"ICR2 folder /", false, {"CARS/A.3DO"}, "CARS/A.3DO: an ICR2 archive holds no folders\n"},
      {"N4 empty", true, {}, "an N4 archive without members is recognised by no game\n"},
      {"N4 count", true, numbered(32769), "an N4 archive holds at most 32768 members, not 32769\n"},
      {"N4 name",
       true,
       {std::string(256, 'n')},
       std::string(256, 'n') + ": an N4 name holds at most 255 characters\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    try {
      if (row.n4) {
        // The constructor alone must refuse the names, before any file is given to the writer. An
        // exception of another type is not caught here and fails the test.
        Papy::N4DatWriter writer(row.names);
      } else {
        Papy::ICR2DatWriter writer(row.names);
      }
      ADD_FAILURE() << "accepted";
    } catch (const Papy::XArchiveLimit& limit) {
      EXPECT_EQ(limit.Text(), row.text);
    }
  }
}

// Offsets are 32-bit words: a member that would end past the last byte they can name is refused
// before its first byte, where a wrapped offset would point at the archive's start.
TEST(DatWriterTest, AnArchiveThatWouldReach4GiBIsRefusedAtTheMemberThatPassesIt) {
  for (const bool n4 : {false, true}) {
    SCOPED_TRACE(n4 ? "N4" : "ICR2");
    const std::vector<std::string> names = {"BIG", "EMPTY", "ONE"};
    std::unique_ptr<Papy::DatWriter> writer;
    if (n4) {
      writer = std::make_unique<Papy::N4DatWriter>(names);
    } else {
      writer = std::make_unique<Papy::ICR2DatWriter>(names);
    }
    CountingFile file;
    writer->Start(file);
    // Leaves room for what Start already counted, so the big member ends at exactly 0xFFFFFFFF,
    // the highest value a 32-bit offset can hold.
    const auto big = static_cast<std::uint32_t>(0xFFFFFFFFu - writer->Length());
    writer->Begin(false, big, big);
    const std::vector<char> piece(1u << 20);
    // Sends the member in 1 MiB pieces with a shorter last one; count never exceeds left, so the
    // unsigned subtraction ends at 0 and cannot wrap.
    for (std::uint32_t left = big; left > 0;) {
      const std::uint32_t count =
          left < piece.size() ? left : static_cast<std::uint32_t>(piece.size());
      writer->Append(piece.data(), count);
      left -= count;
    }
    EXPECT_EQ(writer->Length(), 0xFFFFFFFFu);
    // An empty member is still accepted at the limit, as it adds no bytes.
    writer->Begin(false, 0, 0);
    try {
      // One more byte would make the length 0x100000000, which is 0 in 32 bits. Begin itself must
      // throw, naming the member it was about to start.
      writer->Begin(false, 1, 1);
      ADD_FAILURE() << "accepted";
    } catch (const Papy::XArchiveLimit& limit) {
      EXPECT_EQ(limit.Text(), "ONE: the archive would reach 4 GiB, past its offsets' range\n");
    }
  }
}

}  // namespace
}  // namespace Tarn
