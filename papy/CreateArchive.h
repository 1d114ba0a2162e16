// The marker that selects an archive's constructor for a new, empty archive file.
#pragma once

namespace Tarn {
namespace Papy {

// Carries nothing: `ICR2DatFile(CreateArchive(), name)` creates or empties the file, starts with
// an empty subfile table and writes nothing, not even a header.
struct CreateArchive {};

}  // namespace Papy
}  // namespace Tarn
