// Laying out subfile data after a table written twice: once to hold its place, once complete.
#include "papy/DatWriter.h"

namespace Tarn {
namespace Papy {

namespace {

// Every offset and size of both layouts is an unsigned 32-bit word.
constexpr std::uint64_t kLargestEnd = 0xFFFFFFFFu;

}  // namespace

XArchiveLimit::XArchiveLimit(const std::string& subFileNameGiven, const std::string& limitGiven)
    : subFileName(subFileNameGiven), limit(limitGiven) {}

std::string XArchiveLimit::Text() const {
  return (subFileName.empty() ? std::string() : subFileName + ": ") + limit + "\n";
}

DatWriter::DatWriter(const std::vector<std::string>& names) {
  records.reserve(names.size());
  for (const std::string& name : names) {
    SubFileRecord record;
    record.name = name;
    records.push_back(record);
  }
}

void DatWriter::Start(Util::BinaryStream& fileGiven) {
  UTIL_ASSERT(file == nullptr);
  file = &fileGiven;
  // Zero offsets hold the table's place until Finish knows them.
  const std::vector<unsigned char> table =
      Table(records, std::vector<std::uint32_t>(records.size(), 0));
  UTIL_ASSERT(table.size() == TableSize());
  file->Write(static_cast<std::uint32_t>(table.size()), table.data());
  end = table.size();
  offsets.reserve(records.size());
}

void DatWriter::Begin(bool compressed, std::uint32_t size, std::uint32_t storedSize) {
  UTIL_ASSERT(file != nullptr && left == 0 && next < records.size());
  UTIL_ASSERT(compressed || size == storedSize);
  SubFileRecord& record = records[next];
  if (end + storedSize > kLargestEnd) {
    throw XArchiveLimit(record.name, "the archive would reach 4 GiB, past its offsets' range");
  }
  record.compressed = compressed;
  record.size = size;
  record.storedSize = storedSize;
  offsets.push_back(static_cast<std::uint32_t>(end));
  left = storedSize;
  ++next;
}

void DatWriter::Append(const void* bytes, std::uint32_t count) {
  UTIL_ASSERT(count <= left);
  file->Write(count, bytes);
  left -= count;
  end += count;
}

void DatWriter::Finish() {
  UTIL_ASSERT(file != nullptr && left == 0 && next == records.size());
  const std::vector<unsigned char> table = Table(records, offsets);
  file->Seek(0);
  file->Write(static_cast<std::uint32_t>(table.size()), table.data());
  file = nullptr;
}

}  // namespace Papy
}  // namespace Tarn
