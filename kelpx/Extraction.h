// The commands that read the members themselves: test and extract.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "kelpx/CommandLine.h"
#include "papy/DatFile.h"

namespace Tarn {
namespace Kelpx {

// Reads and expands every member in `members`, writing nothing; each damaged one is reported on
// `err` by name (with options.json: in the one JSON object on `out`, with every member's result
// and the totals), and the run goes on. Returns kSuccess when all are sound, else kArchiveFault.
int TestMembers(Papy::DatFile& archive, const std::vector<std::uint32_t>& members,
                const Options& options, std::ostream& out, std::ostream& err);

// Writes every member in `members` under the options' folder. Stops at the first failure unless
// the options say keep going; returns the status to end with.
int ExtractMembers(Papy::DatFile& archive, const std::vector<std::uint32_t>& members,
                   const Options& options, std::ostream& out, std::ostream& err);

}  // namespace Kelpx
}  // namespace Tarn
