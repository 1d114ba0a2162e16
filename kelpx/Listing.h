// The commands that only read the archive's table: info and list.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "kelpx/Archive.h"

namespace Tarn {
namespace Kelpx {

// As text, or as one JSON object with `json`.
void WriteInfo(const OpenedArchive& opened, bool json, std::ostream& out);

enum class ListForm { kNames, kLong, kJson };

void WriteList(const Papy::DatFile& archive, const std::vector<std::uint32_t>& members,
               ListForm form, std::ostream& out);

}  // namespace Kelpx
}  // namespace Tarn
