// Runs of subfiles read into one block: each subfile gets what reading it alone gives, its bytes
// or its own failure, whether the run lies in one piece of the archive or not.
#include "papy/SubFileBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/TempDir.h"

namespace Tarn {
namespace Papy {
namespace {

using ::Tarn::Test::TempDir;
using ::Tarn::Test::WriteFile;
using Util::BinaryStream;
using Util::SPtr;

// 25 bytes: a 4-byte header, then subfiles at 4 (4 bytes), 8 (6), 14 (3), 17 (8).
const std::string kArchiveBytes = "HEADaaaabbbbbbcccdddddddd";

// What a piece ends with: its bytes, or the text of its failure.
std::string Outcome(const std::exception_ptr& failure, const char* bytes, std::uint32_t size) {
  // A null exception_ptr means that the piece was read; bytes is not touched otherwise, so callers
  // may pass nullptr along with a failure.
  if (!failure) {
    return std::string(bytes, size);
  }
  try {
    // An exception_ptr does not give access to its exception directly; it has to be thrown again
    // and caught by type.
    std::rethrow_exception(failure);
  } catch (const Util::Exception& thrown) {
    return "failed: " + thrown.Text();
  } catch (...) {
    return "failed: another exception";
  }
}

// What ReadStored gives the subfile read alone.
std::string Alone(const SPtr<BinaryStream>& archive, const RunPiece& piece) {
  // A block of its own for each call, so nothing left by the run can influence the result it is
  // compared with.
  SubFileBlock block;
  try {
    ReadStored(archive, piece.storage, piece.size, block);
  } catch (...) {
    return Outcome(std::current_exception(), nullptr, 0);
  }
  return std::string(block.Bytes(), block.Size());
}

// For a stored piece the size argument is ignored and the stored size is used, since both are the
// same; a compressed piece needs its expanded size given.
RunPiece Piece(const std::string& name, std::uint32_t offset, std::uint32_t storedSize,
               bool compressed = false, std::uint32_t size = 0) {
  RunPiece piece;
  piece.storage = {name, offset, storedSize, compressed};
  piece.size = compressed ? size : storedSize;
  return piece;
}

TEST(SubFileBlockTest, EachSubFileOfARunGetsWhatReadingItAloneGives) {
  TempDir dir;
  const SPtr<BinaryStream> archive(
      Util::BinaryFile::OpenRead(WriteFile(dir.Path(), "run.dat", kArchiveBytes)));
  // The archive ends at 25. Piece d would reach 17 + 20 = 37, and "far" starts at 30, beyond the
  // end. Piece z claims 2^30 bytes from 6 compressed ones. The neighbours of such pieces must
  // still get their own bytes.
  const struct {
    const char* shape;
    std::vector<RunPiece> run;
  } cases[] = {
      {"one after another", {Piece("a", 4, 4), Piece("b", 8, 6), Piece("c", 14, 3)}},
      {"out of order", {Piece("c", 14, 3), Piece("a", 4, 4), Piece("b", 8, 6)}},
      {"a gap between", {Piece("a", 4, 4), Piece("c", 14, 3)}},
      {"the last past the archive's end", {Piece("c", 14, 3), Piece("d", 17, 20)}},
      {"one past the end in the middle", {Piece("a", 4, 4), Piece("far", 30, 2), Piece("b", 8, 6)}},
      {"a compressed size its bytes cannot reach",
       {Piece("a", 4, 4), Piece("z", 8, 6, true, 1u << 30), Piece("c", 14, 3)}},
      {"empty subfiles", {Piece("e", 8, 0), Piece("b", 8, 6), Piece("f", 14, 0)}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.shape);
    // ReadRun fills in the position and failure of each piece, so it works on a copy of the
    // constant row.
    std::vector<RunPiece> run = row.run;
    SubFileBlock block;
    ReadRun(archive, run, block);
    ASSERT_EQ(run.size(), row.run.size());
    // Every piece is compared by way of its own storage, so the check does not depend on the order
    // the run is left in.
    for (const RunPiece& piece : run) {
      SCOPED_TRACE(piece.storage.name);
      const std::uint32_t size = piece.failure ? 0 : piece.storage.storedSize;
      // Stops the test before the next line can read outside the block. The position has to lie
      // within the block for a failed piece too, which counts as 0 bytes long.
      ASSERT_LE(piece.at + size, block.Size());
      EXPECT_EQ(Outcome(piece.failure, block.Bytes() + piece.at, size), Alone(archive, piece));
    }
  }
}

TEST(SubFileBlockTest, APieceThatFailedBeforeIsPassedOverAndTakesNoRoom) {
  TempDir dir;
  const SPtr<BinaryStream> archive(
      Util::BinaryFile::OpenRead(WriteFile(dir.Path(), "run.dat", kArchiveBytes)));
  std::vector<RunPiece> run = {Piece("a", 4, 4), Piece("gone", 8, 6), Piece("c", 14, 3)};
  // The bytes at 8 are readable, so it is the failure set here, and not the archive, that keeps
  // this piece out.
  run[1].failure = std::make_exception_ptr(Util::XFileRead("gone"));
  SubFileBlock block;
  ReadRun(archive, run, block);
  // 4 bytes of "a" and 3 of "c", with no gap for the 6 bytes between them.
  EXPECT_EQ(block.Size(), 7u);
  EXPECT_EQ(Outcome(run[0].failure, block.Bytes() + run[0].at, 4), "aaaa");
  // The failure set beforehand is still there: ReadRun neither clears nor replaces it.
  EXPECT_EQ(Outcome(run[1].failure, nullptr, 0), "failed: Couldn't read from gone\n");
  EXPECT_EQ(Outcome(run[2].failure, block.Bytes() + run[2].at, 3), "ccc");
}

}  // namespace
}  // namespace Papy
}  // namespace Tarn
