// The archive of the ICR2 layout.
#include "papy/ICR2DatFile.h"

#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "papy/ArchiveFields.h"
#include "papy/UncompressedSubFile.h"

namespace Tarn {
namespace Papy {

namespace {

using namespace ArchiveFields::Icr2;

// The header probe reads the count and the first record's type.
constexpr std::uint32_t kProbeSize = kCountSize + kTypeOffset + 2;

using ArchiveFields::Get16;
using ArchiveFields::Get32;
using ArchiveFields::GetSigned16;

}  // namespace

// Reads an archive's whole table into `entries` while the object is built, and answers later
// queries about names, sizes and offsets from that copy. Both constructors that open an existing
// archive end in ReadTable, so an exception there leaves no half-read object behind. Subfile
// streams are built over the same archiveFile, at the offsets the table gave.
ICR2DatFile::ICR2DatFile(const std::string& fileName, bool writable)
    : path(fileName),
      archiveFile(writable ? Util::BinaryFile::OpenUpdate(fileName)
                           : Util::BinaryFile::OpenRead(fileName)) {
  ReadTable();
}

ICR2DatFile::ICR2DatFile(const Util::SPtr<Util::BinaryStream>& file)
    : path(file->Name()), archiveFile(file) {
  // The stream may have been read already: RecognizesDatStream probes the header on this same
  // stream first, which leaves it past the first 4 bytes.
  archiveFile->Seek(0);
  ReadTable();
}

void ICR2DatFile::ReadTable() {
  unsigned char header[kCountSize];
  archiveFile->Read(kCountSize, header);
  const std::int16_t count = GetSigned16(header);
  // The count is signed, so a stored 0x8000 or more is negative and refused along with zero. That
  // also keeps the cast below from turning a negative count into a huge size.
  if (count <= 0) {
    throw Util::XFileFormat(path.FullPath(), "ICR2 dat file subfile count error");
  }
  entries.reserve(static_cast<std::size_t>(count));

  // `i` can share the count's type: at the highest count, 32767, the loop ends when `i` reaches
  // it, without overflow.
  for (std::int16_t i = 0; i < count; ++i) {
    unsigned char record[kRecordSize];
    archiveFile->Read(kRecordSize, record);
    if (Get16(record + kTypeOffset) != kSubFileType) {
      throw Util::XFileFormat(path.FullPath(), "ICR2 dat file subfile type not 5");
    }
    const std::uint32_t size = Get32(record + kSizeOffset);
    if (Get32(record + kSizeAgainOffset) != size) {
      throw Util::XFileFormat(path.FullPath(), "ICR2 dat file subfile size mismatch");
    }
    const std::string name = ArchiveFields::NameField(
        reinterpret_cast<const char*>(record + kNameOffset), kNameFieldSize);
    // A name that cannot be resolved fails here, with the path-name assertion, not when read.
    static_cast<void>(Util::PathName(name));
    entries.push_back(Entry{name, Get32(record + kDataOffsetOffset), size});
  }
}

// Does not seek, so the caller must place the stream at its start. A count of 3 with a first type
// of 5 is accepted; later records and the repeated sizes are left to ReadTable, which may still
// refuse the file.
bool ICR2DatFile::HeaderFits(Util::BinaryStream& file) {
  unsigned char header[kProbeSize];
  file.Read(kProbeSize, header);
  return GetSigned16(header) > 0 && Get16(header + kCountSize + kTypeOffset) == kSubFileType;
}

// Reads no table: `entries` stays empty, so SubFileCount is 0 and every index fails the assertion
// in At.
ICR2DatFile::ICR2DatFile(CreateArchive, const std::string& fileName)
    : path(fileName), archiveFile(Util::BinaryFile::CreateReplace(fileName)) {}

const ICR2DatFile::Entry& ICR2DatFile::At(std::uint32_t index) const {
  UTIL_ASSERT(index < entries.size());
  return entries[index];
}

const Util::PathName& ICR2DatFile::Path() const { return path; }

std::string ICR2DatFile::Layout() const { return "ICR2"; }

std::uint32_t ICR2DatFile::SubFileCount() const {
  return static_cast<std::uint32_t>(entries.size());
}

std::string ICR2DatFile::SubFileBaseName(std::uint32_t index) const {
  return Util::PathName(At(index).name).BaseName();
}

std::string ICR2DatFile::SubFileExtension(std::uint32_t index) const {
  return Util::PathName(At(index).name).Extension();
}

std::string ICR2DatFile::SubFileDirectory(std::uint32_t index) const {
  // Called for its index check alone, so a bad index fails here as in the other queries.
  At(index);
  return std::string();
}

std::uint32_t ICR2DatFile::SubFileSize(std::uint32_t index) const { return At(index).size; }

Util::SPtr<Util::BinaryStream> ICR2DatFile::OpenSubFile(std::uint32_t index) {
  const Entry& entry = At(index);
  return Util::SPtr<Util::BinaryStream>(
      new UncompressedSubFile(archiveFile, entry.name, entry.offset, entry.size));
}

Util::SPtr<Util::BinaryStream> ICR2DatFile::FindSubFile(const std::string& name) {
  return ArchiveFields::FindSubFile(
      *this, [this](std::uint32_t i) -> const std::string& { return entries[i].name; }, name);
}

DatFile::Storage ICR2DatFile::SubFileStorage(std::uint32_t index) const {
  const Entry& entry = At(index);
  return {entry.name, entry.offset, entry.size, false};
}

}  // namespace Papy
}  // namespace Tarn
