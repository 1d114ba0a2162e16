// Writing the ICR2 layout.
#include "papy/ICR2DatWriter.h"

#include <cstring>

#include "papy/ArchiveFields.h"

namespace Tarn {
namespace Papy {

namespace {

using namespace ArchiveFields::Icr2;
using ArchiveFields::Put16;
using ArchiveFields::Put32;

}  // namespace

// Checks the member names against the layout's limits up front, then builds the table as one block
// of bytes. TableSize gives the block's length, and Table fills it with the sizes, names and data
// offsets it is handed, at the field positions ICR2DatFile reads. Table does not check name
// lengths again: its copy relies on the limits set here.
ICR2DatWriter::ICR2DatWriter(const std::vector<std::string>& names) : DatWriter(names) {
  if (names.empty()) {
    throw XArchiveLimit("", "an ICR2 archive holds at least one member");
  }
  // One member more, 32768, would be stored as 0x8000, which ReadTable takes as -32768 and
  // refuses.
  if (names.size() > kMaxCount) {
    throw XArchiveLimit(
        "", "an ICR2 archive holds at most 32767 members, not " + std::to_string(names.size()));
  }
  for (const std::string& name : names) {
    if (name.find_first_of("/\\") != std::string::npos) {
      throw XArchiveLimit(name, "an ICR2 archive holds no folders");
    }
    if (name.size() > kMaxNameLength) {
      throw XArchiveLimit(name, "an ICR2 name holds at most 12 characters");
    }
  }
}

// Two members take 2 + 27 * 2 = 56 bytes.
std::uint32_t ICR2DatWriter::TableSize() const {
  return kCountSize + kRecordSize * static_cast<std::uint32_t>(records.size());
}

std::vector<unsigned char> ICR2DatWriter::Table(
    const std::vector<SubFileRecord>& subFiles,
    const std::vector<std::uint32_t>& dataOffsets) const {
  // Sized from `records` but filled from `subFiles`: both must hold the same number, with one data
  // offset for each.
  std::vector<unsigned char> table(TableSize(), 0);
  Put16(table.data(), static_cast<std::uint16_t>(subFiles.size()));
  unsigned char* record = table.data() + kCountSize;
  for (std::size_t i = 0; i < subFiles.size(); ++i, record += kRecordSize) {
    const SubFileRecord& subFile = subFiles[i];
    UTIL_ASSERT(!subFile.compressed);
    Put16(record + kTypeOffset, kSubFileType);
    Put32(record + kSizeOffset, subFile.size);
    // ReadTable refuses a record whose two sizes differ.
    Put32(record + kSizeAgainOffset, subFile.size);
    // The rest of the field stays zero, so the name ends within it.
    std::memcpy(record + kNameOffset, subFile.name.data(), subFile.name.size());
    Put32(record + kDataOffsetOffset, dataOffsets[i]);
  }
  return table;
}

}  // namespace Papy
}  // namespace Tarn
