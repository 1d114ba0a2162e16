// Writing the N4 layout.
#include "papy/N4DatWriter.h"

#include <cstring>

#include "papy/ArchiveFields.h"

namespace Tarn {
namespace Papy {

namespace {

using namespace ArchiveFields::N4;
using ArchiveFields::Put16;
using ArchiveFields::Put32;

}  // namespace

// Sums the directory's size from the names alone, so TableSize is known before any record exists.
// A name of 8 characters adds 15 + 8 + 1 = 24 bytes.
N4DatWriter::N4DatWriter(const std::vector<std::string>& names) : DatWriter(names) {
  if (names.empty()) {
    throw XArchiveLimit("", "an N4 archive without members is recognised by no game");
  }
  if (names.size() > kMaxCount) {
    throw XArchiveLimit(
        "", "an N4 archive holds at most 32768 members, not " + std::to_string(names.size()));
  }
  for (const std::string& name : names) {
    if (name.size() > kMaxNameLength) {
      throw XArchiveLimit(name, "an N4 name holds at most 255 characters");
    }
    // At most 32768 records of at most 271 bytes: far below 4 GiB.
    directorySize += kRecordFixedSize + static_cast<std::uint32_t>(name.size()) + 1;
  }
}

std::uint32_t N4DatWriter::TableSize() const { return kHeaderSize + directorySize; }

// `subFiles` must carry the names given to the constructor, since the buffer is sized from those,
// and `dataOffsets` needs an offset at the same index for each.
std::vector<unsigned char> N4DatWriter::Table(const std::vector<SubFileRecord>& subFiles,
                                              const std::vector<std::uint32_t>& dataOffsets) const {
  // The zero fill matters: the reserved header word and the zero byte ending each name are not
  // written below.
  std::vector<unsigned char> table(TableSize(), 0);
  // The count negated in 16 bits: 32768 is 80 00 as the reader's signed negation expects.
  Put16(table.data() + kNegatedCountOffset,
        static_cast<std::uint16_t>(0x10000u - static_cast<std::uint32_t>(subFiles.size())));
  Put32(table.data() + kDirectorySizeOffset, directorySize);
  unsigned char* record = table.data() + kHeaderSize;
  for (std::size_t i = 0; i < subFiles.size(); ++i) {
    const SubFileRecord& subFile = subFiles[i];
    record[kTypeOffset] = kSubFileType;
    record[kMethodOffset] = subFile.compressed ? kMethodCompressed : kMethodStored;
    Put32(record + kSizeOffset, subFile.size);
    Put32(record + kCompressedSizeOffset, subFile.storedSize);
    Put32(record + kDataOffsetOffset, dataOffsets[i]);
    // The length without the ending zero, which the reader adds back as its + 1; the constructor's
    // limit of 255 keeps it within a byte.
    record[kNameLengthOffset] = static_cast<unsigned char>(subFile.name.size());
    std::memcpy(record + kRecordFixedSize, subFile.name.data(), subFile.name.size());
    // The same step as in the constructor's sum, so the last record ends exactly at the table's
    // end.
    record += kRecordFixedSize + subFile.name.size() + 1;
  }
  return table;
}

}  // namespace Papy
}  // namespace Tarn
