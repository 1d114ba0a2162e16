// Room for a subfile's bytes that its caller owns, and the archive's bytes read and expanded
// straight into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include "Util/BinaryStream.h"
#include "Util/SPtr.h"
#include "papy/DatFile.h"
#include "papy/Explode.h"

namespace Tarn {
namespace Papy {

// Kept from one subfile to the next: a fresh block of megabytes costs a page fault per page.
// It only grows, and the old bytes go before the new ones are taken, so a block never holds two
// subfiles' bytes at once. A failed allocation throws std::bad_alloc and leaves it empty.
class SubFileBlock {
 public:
  // Room for `count` bytes, which become the block's Size.
  char* Room(std::uint32_t count);
  char* Bytes() const { return bytes.Get(); }
  std::uint32_t Size() const { return size; }

 private:
  Util::SArrayPtr<char> bytes;
  std::uint32_t capacity = 0;
  std::uint32_t size = 0;
};

// Told the count of each piece of a stored subfile's bytes once it stands in its block, on the
// thread that reads it, so that a long read can be shown as it goes.
using PieceRead = std::function<void(std::uint32_t count)>;

// The subfile's bytes as the archive holds them (storage.storedSize of them), from `archiveFile`
// (the archive's own file or another handle on it) into `stored`. `size` is what the subfile
// expands to. The failures are those of the subfile's own stream, each found before the block
// grows: a stored subfile's name the subfile, a compressed subfile's the archive file, and a size
// beyond what its stored bytes can expand to is the expansion's assertion. A stored subfile is
// read in pieces of kReadPiece bytes, each told to `pieceRead` (if set); a compressed one, whose
// stored bytes are not yet what it holds, in one request, told to no one.
constexpr std::uint32_t kReadPiece = 1u << 20;
void ReadStored(const Util::SPtr<Util::BinaryStream>& archiveFile, const DatFile::Storage& storage,
                std::uint32_t size, SubFileBlock& stored, const PieceRead& pieceRead = nullptr);

// The `size` expanded bytes of a compressed subfile whose stored bytes ReadStored put in
// `stored`, decoded once into `expanded`; what ExpandSubFile accepts and refuses. The output is
// told to `sliceDone` (if set) slice by slice as it is decoded, on the calling thread.
void Expand(const SubFileBlock& stored, std::uint32_t size, SubFileBlock& expanded,
            const ExplodeSlice& sliceDone = nullptr);

// The same into `room`, the caller's `size` bytes, from the `storedSize` bytes at `stored`.
void Expand(const char* stored, std::uint32_t storedSize, std::uint32_t size, char* room);

// One subfile of a run that ReadRun reads: its storage and expanded `size` as the archive gives
// them, where its stored bytes begin in the run's block, and what reading it failed with.
struct RunPiece {
  DatFile::Storage storage;
  std::uint32_t size = 0;
  std::uint32_t at = 0;
  std::exception_ptr failure;
};

// The stored bytes of several subfiles, one after another, into `stored` (each piece's `at` is
// set): with one read of the archive where the subfiles lie one after another in it too, else,
// and wherever that read fails, with one read each, whose failures are each subfile's own as
// ReadStored finds them (a compressed subfile's size is checked as ReadStored checks it). One
// read in place of one for each member saves a system call for each small member. The block is
// taken for the whole run before anything is read, so the caller keeps runs small. Pieces whose
// `failure` is set already are passed over.
void ReadRun(const Util::SPtr<Util::BinaryStream>& archiveFile, std::vector<RunPiece>& run,
             SubFileBlock& stored);
// The bounds of the runs both programs read: this many subfiles, and this many stored bytes and
// as many expanded ones, unless one subfile alone is larger.
constexpr std::size_t kRunMembers = 64;
constexpr std::uint32_t kRunBytes = 256 * 1024;

// Both steps on the calling thread: the whole subfile into `block`, a compressed subfile's stored
// bytes held in `scratch` meanwhile; a stored subfile's pieces as they are read and a compressed
// one's slices as they are expanded told to `pieceRead`.
void ReadSubFile(const Util::SPtr<Util::BinaryStream>& archiveFile, const DatFile::Storage& storage,
                 std::uint32_t size, SubFileBlock& block, SubFileBlock& scratch,
                 const PieceRead& pieceRead = nullptr);

}  // namespace Papy
}  // namespace Tarn
