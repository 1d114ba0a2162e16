// Builds tiny ICR2 and N4 archives in memory for tests.
#include "tests/support/ArchiveWriter.h"

#include <stdexcept>

#include "Util/Os.h"

namespace Tarn {
namespace Test {

namespace {

// Serializes archive images into one string: a header, then the record table, then the members'
// data. Callers queue records through the writers and may override fields before Bytes() runs.
// Bytes() lays out the table with offsets computed from the real sizes, then appends the data in
// the same order, which is what makes those offsets true. Write() hands that string to WriteFile.
constexpr std::size_t kIcr2HeaderSize = 2;
// Sum of the fields Bytes() puts per record: 2 + 4 + 4 + 13 + 4. A field added there must be added
// here, or the default offsets miss the data.
constexpr std::size_t kIcr2RecordSize = 27;
constexpr std::size_t kIcr2NameFieldSize = 13;
constexpr std::size_t kN4HeaderSize = 10;
constexpr std::size_t kN4RecordFixedSize = 15;

void Put8(std::string& out, std::uint8_t value) { out.push_back(static_cast<char>(value)); }

// Low byte first, whatever the host's byte order: 0x1234 becomes 34 12.
void Put16(std::string& out, std::uint16_t value) {
  Put8(out, static_cast<std::uint8_t>(value & 0xFF));
  Put8(out, static_cast<std::uint8_t>(value >> 8));
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  Put16(out, static_cast<std::uint16_t>(value >> 16));
}

std::uint32_t Length(const std::string& data) { return static_cast<std::uint32_t>(data.size()); }

std::string N4NameBytes(const N4Record& record) {
  // An override replaces the terminating zero too, so a test can leave the name unterminated.
  return record.nameBytes ? *record.nameBytes : record.name + '\0';
}

}  // namespace

Icr2Writer& Icr2Writer::Add(const std::string& name, const std::string& data) {
  Icr2Record record;
  record.name = name;
  record.data = data;
  // Growing the vector can move the records, so a reference obtained from Record() must not be
  // kept across this call.
  records.push_back(record);
  return *this;
}

std::string Icr2Writer::Bytes() const {
  std::string out;
  Put16(out, count ? *count : static_cast<std::uint16_t>(records.size()));
  // Two records put the first data at 2 + 27 * 2 = 56; if it holds 3 bytes, the second starts at
  // 59.
  std::size_t dataAt = kIcr2HeaderSize + kIcr2RecordSize * records.size();
  for (const Icr2Record& record : records) {
    const std::uint32_t size = record.size ? *record.size : Length(record.data);
    Put16(out, record.type);
    Put32(out, size);
    Put32(out, record.sizeAgain ? *record.sizeAgain : size);
    std::string field = record.name.substr(0, kIcr2NameFieldSize);
    field.resize(kIcr2NameFieldSize, '\0');
    out += field;
    Put32(out, record.offset ? *record.offset : static_cast<std::uint32_t>(dataAt));
    // Advances by the real length, not the recorded size, so a false size leaves later offsets
    // right.
    dataAt += record.data.size();
  }
  for (const Icr2Record& record : records) {
    out += record.data;
  }
  return out + trailer;
}

std::string Icr2Writer::Write(const std::string& directory, const std::string& fileName) const {
  return WriteFile(directory, fileName, Bytes());
}

N4Writer& N4Writer::AddStored(const std::string& name, const std::string& data) {
  N4Record record;
  record.name = name;
  record.data = data;
  records.push_back(record);
  return *this;
}

N4Writer& N4Writer::AddCompressed(const std::string& name, const std::string& compressed,
                                  std::uint32_t size) {
  N4Record record;
  record.method = 2;
  record.name = name;
  record.data = compressed;
  // Set explicitly because the default would be the compressed length.
  record.size = size;
  records.push_back(record);
  return *this;
}

std::string N4Writer::Bytes() const {
  // Names vary in length, so the table is measured before the header and offsets are written. One
  // record named "A" takes 15 + 2 bytes, which puts its data at 27.
  std::size_t tableSize = 0;
  for (const N4Record& record : records) {
    tableSize += kN4RecordFixedSize + N4NameBytes(record).size();
  }
  std::string out;
  // Two's complement of the count: 2 records give 0xFFFE, and none give 0x10000, which the cast
  // cuts to 0.
  Put16(out, negatedCount ? *negatedCount : static_cast<std::uint16_t>(0x10000 - records.size()));
  Put32(out, directorySize ? *directorySize : static_cast<std::uint32_t>(tableSize));
  Put32(out, reserved);
  // Uses the measured table, so an overridden directorySize moves no data.
  std::size_t dataAt = kN4HeaderSize + tableSize;
  for (const N4Record& record : records) {
    Put8(out, record.type);
    Put8(out, record.method);
    Put32(out, record.size ? *record.size : Length(record.data));
    Put32(out, record.compressedSize ? *record.compressedSize : Length(record.data));
    Put32(out, record.offset ? *record.offset : static_cast<std::uint32_t>(dataAt));
    // Follows name even when nameBytes is set, so the two can disagree.
    Put8(out,
         record.nameLength ? *record.nameLength : static_cast<std::uint8_t>(record.name.size()));
    out += N4NameBytes(record);
    dataAt += record.data.size();
  }
  for (const N4Record& record : records) {
    out += record.data;
  }
  return out + trailer;
}

std::string N4Writer::Write(const std::string& directory, const std::string& fileName) const {
  return WriteFile(directory, fileName, Bytes());
}

}  // namespace Test
}  // namespace Tarn
