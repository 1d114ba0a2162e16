// cat: the selected members' bytes on standard output.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "papy/DatFile.h"

namespace Tarn {
namespace Kelpx {

// Writes the bytes of every member in `members`, in that order and nothing between them, to
// `out`. A damaged member stops the run with its message on `err` (kArchiveFault), after the
// members before it; an output that takes no more bytes stops it with kOutputFault.
int WriteMembers(Papy::DatFile& archive, const std::vector<std::uint32_t>& members,
                 std::ostream& out, std::ostream& err);

}  // namespace Kelpx
}  // namespace Tarn
