// The archive side of a run, shared by kelp and kelpx: the path as the registry takes it, the
// bound on what an archive may declare, and whole subfiles read into one reused block.
#pragma once

#include <cstdint>
#include <string>

#include "Util/BinaryStream.h"
#include "Util/SPtr.h"
#include "papy/DatFile.h"

namespace Tarn {
namespace Kelp {

// An existing directory given with trailing separators ("./GPL/") is taken without them, so that
// it names that directory rather than a root-like path of its own; a root keeps its separator.
std::string WithoutTrailingSeparators(const std::string& given);

// Throws Util::XFileFormat ("subfile sizes exceed what the archive can hold", the archive's full
// path) when the first `total` subfiles declare more bytes than the archive's own bytes could
// expand to, before anything is written: a few kilobytes of directory entries pointing at the
// same bytes must not fill the disk.
void CheckDeclaredSizes(Papy::DatFile& archive, std::uint32_t total);

// The block serves every subfile that fits: a fresh block of megabytes costs a page fault per
// page.
struct Block {
  Util::SArrayPtr<char> bytes;
  std::uint32_t size = 0;
};

// Reads the whole subfile into `block` (grown when it is too small) and returns its size. A
// large stored subfile proves that the archive holds its last byte before the block is taken.
std::uint32_t ReadWhole(Util::BinaryStream& subFile, Block& block);

}  // namespace Kelp
}  // namespace Tarn
