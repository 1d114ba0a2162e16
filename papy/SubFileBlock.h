// Room for a subfile's bytes that its caller owns, and the archive's bytes read and expanded
// straight into it.
#pragma once

#include <cstdint>
#include <functional>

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

// Both steps on the calling thread: the whole subfile into `block`, a compressed subfile's stored
// bytes held in `scratch` meanwhile; a stored subfile's pieces as they are read and a compressed
// one's slices as they are expanded told to `pieceRead`.
void ReadSubFile(const Util::SPtr<Util::BinaryStream>& archiveFile, const DatFile::Storage& storage,
                 std::uint32_t size, SubFileBlock& block, SubFileBlock& scratch,
                 const PieceRead& pieceRead = nullptr);

}  // namespace Papy
}  // namespace Tarn
