// Room for a subfile's bytes that its caller owns, and the archive's bytes read and expanded
// straight into it.
#pragma once

#include <cstdint>

#include "Util/BinaryStream.h"
#include "Util/SPtr.h"
#include "papy/DatFile.h"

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

// The subfile's bytes as the archive holds them (storage.storedSize of them), from `archiveFile`
// (the archive's own file or another handle on it) into `stored`. `size` is what the subfile
// expands to. The failures are those of the subfile's own stream, each found before the block
// grows: a stored subfile's name the subfile, a compressed subfile's the archive file, and a size
// beyond what its stored bytes can expand to is the expansion's assertion.
void ReadStored(const Util::SPtr<Util::BinaryStream>& archiveFile, const DatFile::Storage& storage,
                std::uint32_t size, SubFileBlock& stored);

// The `size` expanded bytes of a compressed subfile whose stored bytes ReadStored put in
// `stored`, decoded once into `expanded`; what ExpandSubFile accepts and refuses.
void Expand(const SubFileBlock& stored, std::uint32_t size, SubFileBlock& expanded);

// Both steps on the calling thread: the whole subfile into `block`, a compressed subfile's stored
// bytes held in `scratch` meanwhile.
void ReadSubFile(const Util::SPtr<Util::BinaryStream>& archiveFile, const DatFile::Storage& storage,
                 std::uint32_t size, SubFileBlock& block, SubFileBlock& scratch);

}  // namespace Papy
}  // namespace Tarn
