// extract --dry-run: what extract would write, and nothing written.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "kelpx/CommandLine.h"
#include "papy/DatFile.h"

namespace Tarn {
namespace Kelpx {

// Lists on `out`, in table order, each file that extract with these options would write, as
// "new", "replace" (something else stands there) or "same" (a file of the same bytes stands
// there), and creates, writes and removes nothing. Every member is read and expanded, and every
// name checked, as extract does: a member that extract would fail on is reported on `err` in
// its words, and stops the listing unless the options say keep going. With -k the files that
// exist already are left out, as extract leaves them. Returns the status extract would end with.
int ListExtraction(Papy::DatFile& archive, const std::vector<std::uint32_t>& members,
                   const Options& options, std::ostream& out, std::ostream& err);

}  // namespace Kelpx
}  // namespace Tarn
