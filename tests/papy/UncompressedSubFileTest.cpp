// Tests of the stream over a stored subfile: its window, its bounds and the names it reports.
#include "papy/UncompressedSubFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Util/BinaryFile.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThrownText.h"

namespace Tarn {
namespace Papy {
namespace {

using ::Tarn::Test::TempDir;
using ::Tarn::Test::ThrownText;
using ::Tarn::Test::WriteFile;
using Util::BinaryFile;
using Util::BinaryStream;
using Util::SPtr;

const std::string kArchiveBytes = "HEADER0123456789TAIL";
constexpr std::uint32_t kWindowOffset = 6;

class UncompressedSubFileTest : public ::testing::Test {
 protected:
  SPtr<BinaryStream> OpenArchive(bool writable = false) {
    const std::string name = WriteFile(dir.Path(), "a.dat", kArchiveBytes);
    return SPtr<BinaryStream>(writable ? BinaryFile::OpenUpdate(name) : BinaryFile::OpenRead(name));
  }
  std::string ArchiveNow() {
    std::string bytes(kArchiveBytes.size(), '\0');
    SPtr<BinaryStream> file(BinaryFile::OpenRead(dir.Full("a.dat")));
    file->Read(static_cast<std::uint32_t>(bytes.size()), &bytes[0]);
    return bytes;
  }

  TempDir dir;
};

std::string ReadText(BinaryStream& stream, std::uint32_t count) {
  std::string text(count, '\0');
  stream.Read(count, &text[0]);
  return text;
}

TEST_F(UncompressedSubFileTest, ReadsItsWindowAndRefusesOneByteMore) {
  UncompressedSubFile body(OpenArchive(), "cars\\body.3do", kWindowOffset, 10);
  EXPECT_EQ(body.Size(), 10u);
  EXPECT_EQ(body.Name(), "cars\\body.3do");
  EXPECT_EQ(ReadText(body, 4), "0123");
  EXPECT_EQ(ReadText(body, 6), "456789");
  EXPECT_TRUE(body.AtEnd());
  char byte = 0;
  EXPECT_EQ(ThrownText<Util::XFileRead>([&] { body.Read(1, &byte); }),
            "Couldn't read from cars\\body.3do\n");
  EXPECT_EQ(body.Position(), 10u);
  EXPECT_EQ(ReadText(body, 0), "");
}

TEST_F(UncompressedSubFileTest, SeeksUpToItsSizeOnly) {
  UncompressedSubFile body(OpenArchive(), "body.3do", kWindowOffset, 10);
  body.Seek(7);
  EXPECT_EQ(ReadText(body, 3), "789");
  body.Seek(10);
  EXPECT_TRUE(body.AtEnd());
  body.Seek(2);
  EXPECT_EQ(ThrownText<Util::XFileSeek>([&] { body.Seek(11); }), "Couldn't seek in body.3do\n");
  EXPECT_EQ(body.Position(), 2u);
}

// The streams share the archive file's position; each must set it before every transfer.
TEST_F(UncompressedSubFileTest, TwoStreamsReadAlternatelyEachGetTheirOwnBytes) {
  const SPtr<BinaryStream> archive = OpenArchive();
  UncompressedSubFile head(archive, "head", 0, 6);
  UncompressedSubFile digits(archive, "digits", kWindowOffset, 10);
  std::string fromHead;
  std::string fromDigits;
  for (int i = 0; i < 3; ++i) {
    fromHead += ReadText(head, 2);
    fromDigits += ReadText(digits, 3);
  }
  EXPECT_EQ(fromHead, "HEADER");
  EXPECT_EQ(fromDigits, "012345678");
}

TEST_F(UncompressedSubFileTest, KeepsTheArchiveFileOpenAfterOthersLetGo) {
  UncompressedSubFile body(OpenArchive(), "body.3do", kWindowOffset, 10);
  EXPECT_EQ(ReadText(body, 10), "0123456789");
}

// The archive file's exceptions name the archive; the stream must name the subfile instead.
TEST_F(UncompressedSubFileTest, FailuresOfTheArchiveFileNameTheSubfile) {
  const SPtr<BinaryStream> archive = OpenArchive();
  char bytes[16] = {};

  UncompressedSubFile pastEnd(archive, "past.end", 16, 10);  // 4 of its 10 bytes exist
  EXPECT_EQ(ThrownText<Util::XFileRead>([&] { pastEnd.Read(10, bytes); }),
            "Couldn't read from past.end\n");

  UncompressedSubFile readOnly(archive, "read.only", kWindowOffset, 10);
  EXPECT_EQ(ThrownText<Util::XFileWrite>([&] { readOnly.Write(3, "abc"); }),
            "Couldn't write to read.only\n");

  // A positioning the file refuses (2^31 and above) surfaces as a seek failure of the subfile,
  // from Read as well as from Seek.
  UncompressedSubFile high(archive, "high", 0x80000000u, 10);
  EXPECT_EQ(ThrownText<Util::XFileSeek>([&] { high.Seek(0); }), "Couldn't seek in high\n");
  EXPECT_EQ(ThrownText<Util::XFileSeek>([&] { high.Read(1, bytes); }), "Couldn't seek in high\n");
}

TEST_F(UncompressedSubFileTest, WritesInPlaceWithinItsWindowOnly) {
  {
    UncompressedSubFile body(OpenArchive(true), "body.3do", kWindowOffset, 10);
    body.Seek(8);
    body.Write(2, "xy");
    EXPECT_TRUE(body.AtEnd());
    EXPECT_EQ(ThrownText<Util::XFileWrite>([&] { body.Write(1, "z"); }),
              "Couldn't write to body.3do\n");
    EXPECT_EQ(body.Position(), 10u);
  }
  EXPECT_EQ(ArchiveNow(), "HEADER01234567xyTAIL");
}

// An archive file that takes any 32-bit position and reads zeros: the stand-in for an archive
// of 4 GiB, which the tests cannot write.
class WholeRange : public BinaryStream {
 public:
  void Read(std::uint32_t count, void* buffer) override { std::memset(buffer, 0, count); }
  void Write(std::uint32_t, const void*) override {}
  std::uint32_t Position() override { return position; }
  void Seek(std::uint32_t offset) override { position = offset; }
  std::uint32_t Size() override { return 0xFFFFFFFFu; }
  bool AtEnd() override { return false; }
  std::string Name() const override { return "whole range"; }

  std::uint32_t position = 0x12345678;
};

// With the offset and the position added in 32 bits, a subfile near the top of the range
// wrapped round and handed out the archive's first bytes: an offset of 0xFFFFFFFF and a size of
// 2 read "HE" from the header after Seek (1).
TEST_F(UncompressedSubFileTest, AWindowPast4GiBIsRefusedNotWrappedRound) {
  UncompressedSubFile wrapping(OpenArchive(), "wrap", 0xFFFFFFFFu, 2);
  char bytes[2] = {};
  EXPECT_EQ(ThrownText<Util::XFileSeek>([&] { wrapping.Seek(1); }), "Couldn't seek in wrap\n");
  EXPECT_EQ(ThrownText<Util::XFileSeek>([&] { wrapping.Read(2, bytes); }),
            "Couldn't seek in wrap\n");

  WholeRange* range = new WholeRange;
  const SPtr<BinaryStream> archive(range);
  UncompressedSubFile top(archive, "top", 0xFFFFFFF0u, 0x20);
  top.Seek(0xF);
  EXPECT_EQ(range->position, 0xFFFFFFFFu);
  EXPECT_EQ(ThrownText<Util::XFileSeek>([&] { top.Seek(0x10); }), "Couldn't seek in top\n");
  EXPECT_EQ(range->position, 0xFFFFFFFFu);
  top.Seek(0);
  char buffer[0x20] = {};
  top.Read(0x10, buffer);  // ends exactly at 2^32
  top.Seek(0);
  EXPECT_EQ(ThrownText<Util::XFileRead>([&] { top.Read(0x11, buffer); }),
            "Couldn't read from top\n");
  EXPECT_EQ(ThrownText<Util::XFileWrite>([&] { top.Write(0x11, buffer); }),
            "Couldn't write to top\n");
  EXPECT_EQ(top.Position(), 0u);
}

}  // namespace
}  // namespace Papy
}  // namespace Tarn
