// The archive of the N4 layout.
#include "papy/N4DatFile.h"

#include "Util/BinaryFile.h"
#include "Util/CharBuffer.h"
#include "Util/Exception.h"
#include "papy/ArchiveFields.h"
#include "papy/CompressedSubFile.h"
#include "papy/UncompressedSubFile.h"

namespace Tarn {
namespace Papy {

namespace {

using namespace ArchiveFields::N4;

// The header probe reads the header and the first record's type.
constexpr std::uint32_t kProbeSize = kHeaderSize + kTypeOffset + 1;

using ArchiveFields::Get32;
using ArchiveFields::GetSigned16;

}  // namespace

// ReadTable runs without a Seek, counting on a newly opened file standing at its start. Whatever
// it refuses is thrown from here, so no object with a half-read table comes to exist.
N4DatFile::N4DatFile(const std::string& fileName, bool writable)
    : path(fileName),
      archiveFile(writable ? Util::BinaryFile::OpenUpdate(fileName)
                           : Util::BinaryFile::OpenRead(fileName)) {
  ReadTable();
}

N4DatFile::N4DatFile(const Util::SPtr<Util::BinaryStream>& file)
    : path(file->Name()), archiveFile(file) {
  // The caller's stream may stand anywhere, for instance 11 bytes in after HeaderFits, while
  // ReadTable reads from the current position.
  archiveFile->Seek(0);
  ReadTable();
}

// Takes the header, then the directory as one block, then walks the records in that block. The
// block must stay allocated as long as the entries, which hold only positions of their names in
// it.
void N4DatFile::ReadTable() {
  unsigned char header[kHeaderSize];
  archiveFile->Read(kHeaderSize, header);
  // The reserved word is tested first; the count only once the whole directory is parsed.
  if (Get32(header + kReservedOffset) != 0) {
    throw Util::XFileFormat(path.FullPath(), "N4 dat file reserved not zero");
  }
  const std::uint32_t directorySize = Get32(header + kDirectorySizeOffset);
  // The size is taken from the header unchecked; measure it against the file before allocating.
  if (directorySize > archiveFile->LongSize() - kHeaderSize) {
    throw Util::XFileRead(path.FullPath());
  }
  directoryBlock = new char[directorySize];
  archiveFile->Read(directorySize, directoryBlock.Get());
  const char* const block = directoryBlock.Get();
  Util::CharBuffer directory(path.FullPath(), directorySize, block);

  // Widened to 32 bits before it is negated: the bytes of 0x8000 read as -32768, and 32768 has no
  // place in a signed 16-bit value.
  const std::int16_t negatedCount = GetSigned16(header + kNegatedCountOffset);
  // Room for the count the header gives, when the directory can hold that many records.
  const std::int32_t count = -std::int32_t{negatedCount};
  // The smallest record is the fixed part and a one-byte name field, 16 bytes, so a directory of
  // 160 bytes holds at most 10. A larger count reserves nothing here and is refused after the
  // walk.
  if (count > 0 && static_cast<std::uint32_t>(count) <= directorySize / (kRecordFixedSize + 1)) {
    entries.reserve(static_cast<std::size_t>(count));
  }
  // The directory's size ends the walk, not the count, which makes the comparison after the loop
  // an independent check.
  while (directory.Position() < directorySize) {
    unsigned char record[kRecordFixedSize];
    directory.Read(kRecordFixedSize, record);
    if (record[kTypeOffset] != kSubFileType) {
      throw Util::XFileFormat(path.FullPath(), "N4 dat file subfile type error");
    }
    const std::uint8_t method = record[kMethodOffset];
    const std::uint32_t size = Get32(record + kSizeOffset);
    const std::uint32_t compressedSize = Get32(record + kCompressedSizeOffset);
    // For a stored subfile SubFileSize reports one field and OpenSubFile uses the other, so the
    // two have to agree.
    if (method == kMethodStored) {
      if (size != compressedSize) {
        throw Util::XFileFormat(path.FullPath(), "N4 dat file compressed size error");
      }
    } else if (method != kMethodCompressed) {
      throw Util::XFileFormat(path.FullPath(), "N4 dat file unknown compression method");
    }
    // The length byte is one less than the bytes that follow: 0 means 1 and 255 means 256, just
    // what nameField holds.
    const std::uint32_t nameBytes = std::uint32_t{record[kNameLengthOffset]} + 1;
    // Must be taken before the name is read, as reading moves the position past it.
    const std::uint32_t nameStart = directory.Position();
    char nameField[256];
    directory.Read(nameBytes, nameField);
    // A field of 256 bytes without a zero gives length 256, one more than 8 bits can hold.
    const auto nameLength =
        static_cast<std::uint16_t>(ArchiveFields::NameLength(nameField, nameBytes));
    entries.push_back(Entry{method, nameLength, size, compressedSize,
                            Get32(record + kDataOffsetOffset), nameStart});
  }

  // Compared as signed 64-bit values, so a count below zero, from a positive header field, matches
  // no number of entries.
  if (count != static_cast<std::int64_t>(entries.size())) {
    throw Util::XFileFormat(path.FullPath(), "N4 dat file subfile count mismatch");
  }
}

// Reads from the current position and leaves the file beyond the probed bytes. It is stricter than
// ReadTable, which accepts a count of 0 with an empty directory.
bool N4DatFile::HeaderFits(Util::BinaryStream& file) {
  unsigned char header[kProbeSize];
  file.Read(kProbeSize, header);
  return GetSigned16(header + kNegatedCountOffset) < 0 &&
         Get32(header + kDirectorySizeOffset) != 0 && Get32(header + kReservedOffset) == 0 &&
         header[kHeaderSize + kTypeOffset] == kSubFileType;
}

// ReadTable is not called, since a new archive has no table yet: this object reports 0 subfiles.
N4DatFile::N4DatFile(CreateArchive, const std::string& fileName)
    : path(fileName), archiveFile(Util::BinaryFile::CreateReplace(fileName)) {}

const N4DatFile::Entry& N4DatFile::At(std::uint32_t index) const {
  UTIL_ASSERT(index < entries.size());
  return entries[index];
}

std::string N4DatFile::NameAt(std::uint32_t index) const {
  const Entry& entry = At(index);
  return std::string(directoryBlock.Get() + entry.nameStart, entry.nameLength);
}

const Util::PathName& N4DatFile::Path() const { return path; }

std::string N4DatFile::Layout() const { return "N4"; }

std::uint32_t N4DatFile::SubFileCount() const { return static_cast<std::uint32_t>(entries.size()); }

std::string N4DatFile::SubFileBaseName(std::uint32_t index) const {
  return Util::PathName(NameAt(index)).BaseName();
}

std::string N4DatFile::SubFileExtension(std::uint32_t index) const {
  return Util::PathName(NameAt(index)).Extension();
}

std::string N4DatFile::SubFileDirectory(std::uint32_t index) const {
  const std::string name = NameAt(index);
  // "a\b\c.3do" gives "a\b"; a name whose only backslash comes first gives an empty directory,
  // just as one without any.
  const std::string::size_type last = name.rfind('\\');
  return last == std::string::npos ? std::string() : name.substr(0, last);
}

std::uint32_t N4DatFile::SubFileSize(std::uint32_t index) const { return At(index).size; }

Util::SPtr<Util::BinaryStream> N4DatFile::OpenSubFile(std::uint32_t index) {
  const Entry& entry = At(index);
  switch (entry.compressionMethod) {
    case kMethodStored:
      return Util::SPtr<Util::BinaryStream>(
          new UncompressedSubFile(archiveFile, NameAt(index), entry.offset, entry.compressedSize));
    case kMethodCompressed:
      return Util::SPtr<Util::BinaryStream>(new CompressedSubFile(
          archiveFile, NameAt(index), entry.offset, entry.compressedSize, entry.size));
    default:
      // Construction refuses every other method.
      UTIL_ASSERT(false);
  }
  return Util::SPtr<Util::BinaryStream>();
}

// The search is shared code in ArchiveFields; the lambda supplies the full names, directory parts
// included, from the directory block.
Util::SPtr<Util::BinaryStream> N4DatFile::FindSubFile(const std::string& name) {
  return ArchiveFields::FindSubFile(
      *this, [this](std::uint32_t i) { return NameAt(i); }, name);
}

DatFile::Storage N4DatFile::SubFileStorage(std::uint32_t index) const {
  const Entry& entry = At(index);
  return {NameAt(index), entry.offset, entry.compressedSize, entry.compressionMethod != 0};
}

}  // namespace Papy
}  // namespace Tarn
