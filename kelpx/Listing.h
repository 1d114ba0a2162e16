// The commands that only read the archive's table: info and list.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "kelpx/Archive.h"

namespace Tarn {
namespace Kelpx {

void WriteInfo(const OpenedArchive& opened, std::ostream& out);

enum class ListForm { kNames, kLong, kJson };

void WriteList(const Papy::DatFile& archive, const std::vector<std::uint32_t>& members,
               ListForm form, std::ostream& out);

}  // namespace Kelpx
}  // namespace Tarn
