// The archive side of a run, shared by kelp and kelpx: the path as the registry takes it and the
// bound on what an archive may declare.
#pragma once

#include <cstdint>
#include <string>

#include "papy/DatFile.h"

namespace Tarn {
namespace Extract {

// An existing directory given with trailing separators ("./GPL/") is taken without them, so that
// it names that directory rather than a root-like path of its own; a root keeps its separator.
std::string WithoutTrailingSeparators(const std::string& given);

// Throws Util::XFileFormat ("subfile sizes exceed what the archive can hold", the archive's full
// path) when the first `total` subfiles declare more bytes than the archive's own bytes could
// expand to, before anything is written: a few kilobytes of directory entries pointing at the
// same bytes must not fill the disk.
void CheckDeclaredSizes(Papy::DatFile& archive, std::uint32_t total);

}  // namespace Extract
}  // namespace Tarn
