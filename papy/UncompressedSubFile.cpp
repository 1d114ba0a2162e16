// The stream over a subfile stored unchanged.
#include "papy/UncompressedSubFile.h"

#include "Util/Exception.h"

namespace Tarn {
namespace Papy {

namespace {

// One past the last offset a 32-bit position can name.
constexpr std::uint64_t kArchiveLimit = std::uint64_t{1} << 32;

}  // namespace

UncompressedSubFile::UncompressedSubFile(const Util::SPtr<Util::BinaryStream>& archiveFileGiven,
                                         const std::string& nameGiven, std::uint32_t offsetGiven,
                                         std::uint32_t sizeGiven)
    : archiveFile(archiveFileGiven),
      name(nameGiven),
      size(sizeGiven),
      offset(offsetGiven),
      position(0) {}

bool UncompressedSubFile::EndsBelow4GiB(std::uint32_t count) const {
  return std::uint64_t{offset} + position + count <= kArchiveLimit;
}

void UncompressedSubFile::Read(std::uint32_t count, void* buffer) {
  if (count > size - position) {
    throw Util::XFileRead(name);
  }
  Seek(position);
  if (!EndsBelow4GiB(count)) {
    throw Util::XFileRead(name);
  }
  // The archive file's exception names the archive; the caller asked for the subfile.
  try {
    archiveFile->Read(count, buffer);
  } catch (const Util::XFileRead&) {
    throw Util::XFileRead(name);
  }
  position += count;
}

void UncompressedSubFile::Write(std::uint32_t count, const void* buffer) {
  if (count > size - position) {
    throw Util::XFileWrite(name);
  }
  Seek(position);
  if (!EndsBelow4GiB(count)) {
    throw Util::XFileWrite(name);
  }
  try {
    archiveFile->Write(count, buffer);
  } catch (const Util::XFileWrite&) {
    throw Util::XFileWrite(name);
  }
  position += count;
}

std::uint32_t UncompressedSubFile::Position() { return position; }

void UncompressedSubFile::Seek(std::uint32_t to) {
  if (to > size) {
    throw Util::XFileSeek(name);
  }
  // Added in 32 bits, an offset near the top of the range would wrap round to the archive's
  // header and hand out bytes of other subfiles.
  const std::uint64_t target = std::uint64_t{offset} + to;
  if (target >= kArchiveLimit) {
    throw Util::XFileSeek(name);
  }
  try {
    archiveFile->Seek(static_cast<std::uint32_t>(target));
  } catch (const Util::XFileSeek&) {
    throw Util::XFileSeek(name);
  }
  position = to;
}

std::uint32_t UncompressedSubFile::Size() { return size; }

bool UncompressedSubFile::AtEnd() { return position == size; }

std::string UncompressedSubFile::Name() const { return name; }

}  // namespace Papy
}  // namespace Tarn
