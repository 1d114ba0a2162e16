// A subfile's bytes into its caller's block: read once, and for a compressed subfile expanded
// once.
#include "papy/SubFileBlock.h"

#include "Util/Exception.h"
#include "papy/CompressedSubFile.h"
#include "papy/UncompressedSubFile.h"

namespace Tarn {
namespace Papy {

namespace {

// Above this size a stored subfile proves that the archive holds its last byte before its block
// is taken: the size comes from the archive's table unchecked, and a few crafted bytes must not
// make the tool ask for gigabytes. Smaller blocks cost less than the extra reads.
constexpr std::uint32_t kProbeAbove = 1u << 20;

}  // namespace

char* SubFileBlock::Room(std::uint32_t count) {
  if (bytes.IsNull() || count > capacity) {
    bytes = nullptr;
    capacity = 0;
    size = 0;
    bytes = new char[count];
    capacity = count;
  }
  size = count;
  return bytes.Get();
}

namespace {

// ReadStored's reading, into the room `room` gives once the subfile's checks have passed.
template <typename Room>
void ReadStoredInto(const Util::SPtr<Util::BinaryStream>& archiveFile,
                    const DatFile::Storage& storage, std::uint32_t size, Room room,
                    const PieceRead& pieceRead) {
  if (storage.compressed) {
    archiveFile->Seek(storage.offset);
    if (std::uint64_t{storage.offset} + storage.storedSize > archiveFile->LongSize()) {
      throw Util::XFileRead(archiveFile->Name());
    }
    CheckExpandable(storage.storedSize, size);
    archiveFile->Read(storage.storedSize, room());
    return;
  }
  // Through the subfile's own stream, so that a failure names the subfile as reading it does.
  UncompressedSubFile subFile(archiveFile, storage.name, storage.offset, storage.storedSize);
  if (storage.storedSize > kProbeAbove) {
    char last = 0;
    subFile.Seek(storage.storedSize - 1);
    subFile.Read(1, &last);
    subFile.Seek(0);
  }
  // Each piece fails as the whole read would: the subfile's stream refuses a piece past its end,
  // and the probe above has already found an archive too short for it.
  char* const into = room();
  for (std::uint32_t done = 0; done < storage.storedSize;) {
    const std::uint32_t left = storage.storedSize - done;
    const std::uint32_t count = left < kReadPiece ? left : kReadPiece;
    subFile.Read(count, into + done);
    done += count;
    if (pieceRead) {
      pieceRead(count);
    }
  }
}

// Whether the run's subfiles lie one after another in the archive. Whether the archive holds
// them all is left to the read, which fails short of its end.
bool LiesInOnePiece(const std::vector<RunPiece>& run) {
  for (std::size_t k = 0; k < run.size(); ++k) {
    if (run[k].failure ||
        (k > 0 && std::uint64_t{run[k].storage.offset} !=
                      std::uint64_t{run[k - 1].storage.offset} + run[k - 1].storage.storedSize)) {
      return false;
    }
  }
  return !run.empty();
}

}  // namespace

void ReadStored(const Util::SPtr<Util::BinaryStream>& archiveFile, const DatFile::Storage& storage,
                std::uint32_t size, SubFileBlock& stored, const PieceRead& pieceRead) {
  ReadStoredInto(
      archiveFile, storage, size, [&stored, &storage] { return stored.Room(storage.storedSize); },
      pieceRead);
}

void ReadRun(const Util::SPtr<Util::BinaryStream>& archiveFile, std::vector<RunPiece>& run,
             SubFileBlock& stored) {
  std::uint64_t total = 0;
  for (RunPiece& piece : run) {
    piece.at = static_cast<std::uint32_t>(total);
    total += piece.failure ? 0 : piece.storage.storedSize;
  }
  char* const room = stored.Room(static_cast<std::uint32_t>(total));
  bool whole = false;
  try {
    if (LiesInOnePiece(run)) {
      archiveFile->Seek(run.front().storage.offset);
      archiveFile->Read(static_cast<std::uint32_t>(total), room);
      whole = true;
    }
  } catch (const Util::Exception&) {
    // Each subfile is read again alone, and fails, if at all, with its own failure.
  }
  for (RunPiece& piece : run) {
    if (piece.failure) {
      continue;
    }
    try {
      if (!whole) {
        ReadStoredInto(
            archiveFile, piece.storage, piece.size, [room, &piece] { return room + piece.at; },
            nullptr);
      } else if (piece.storage.compressed) {
        CheckExpandable(piece.storage.storedSize, piece.size);
      }
    } catch (...) {
      piece.failure = std::current_exception();
    }
  }
}

void Expand(const SubFileBlock& stored, std::uint32_t size, SubFileBlock& expanded,
            const ExplodeSlice& sliceDone) {
  CheckExpandable(stored.Size(), size);
  ExpandSubFile(stored.Bytes(), stored.Size(), expanded.Room(size), size, sliceDone);
}

void Expand(const char* stored, std::uint32_t storedSize, std::uint32_t size, char* room) {
  CheckExpandable(storedSize, size);
  ExpandSubFile(stored, storedSize, room, size);
}

void ReadSubFile(const Util::SPtr<Util::BinaryStream>& archiveFile, const DatFile::Storage& storage,
                 std::uint32_t size, SubFileBlock& block, SubFileBlock& scratch,
                 const PieceRead& pieceRead) {
  if (!storage.compressed) {
    ReadStored(archiveFile, storage, size, block, pieceRead);
    return;
  }
  ReadStored(archiveFile, storage, size, scratch);
  Expand(scratch, size, block, pieceRead);
}

}  // namespace Papy
}  // namespace Tarn
