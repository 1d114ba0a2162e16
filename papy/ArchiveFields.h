// The fields both archive layouts are made of (little-endian words, zero-ended names), read and
// written the one way, the records' places and limits that readers and writers share, and the
// lookup of a subfile by its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <locale>
#include <string>

#include "Util/BinaryStream.h"
#include "Util/FileSystem.h"
#include "Util/SPtr.h"
#include "papy/DatFile.h"

namespace Tarn {
namespace Papy {
namespace ArchiveFields {

inline std::uint16_t Get16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Two's complement, as the layouts store their counts.
inline std::int16_t GetSigned16(const unsigned char* p) {
  const int value = Get16(p);
  return static_cast<std::int16_t>(value < 0x8000 ? value : value - 0x10000);
}

inline std::uint32_t Get32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

inline void Put16(unsigned char* p, std::uint16_t value) {
  p[0] = static_cast<unsigned char>(value & 0xFF);
  p[1] = static_cast<unsigned char>(value >> 8);
}

inline void Put32(unsigned char* p, std::uint32_t value) {
  Put16(p, static_cast<std::uint16_t>(value & 0xFFFF));
  Put16(p + 2, static_cast<std::uint16_t>(value >> 16));
}

// The ICR2 layout: the subfile count, signed 16-bit, then fixed records back to back.
namespace Icr2 {
constexpr std::uint32_t kCountSize = 2;
constexpr std::uint32_t kRecordSize = 27;
constexpr std::uint32_t kTypeOffset = 0;
constexpr std::uint32_t kSizeOffset = 2;
constexpr std::uint32_t kSizeAgainOffset = 6;
constexpr std::uint32_t kNameOffset = 10;
constexpr std::uint32_t kNameFieldSize = 13;
constexpr std::uint32_t kDataOffsetOffset = 23;
static_assert(kDataOffsetOffset + 4 == kRecordSize, "the data offset ends the record");
constexpr std::uint16_t kSubFileType = 5;
// A positive signed count, and a name that leaves its field's last byte for the zero.
constexpr std::uint32_t kMaxCount = 0x7FFF;
constexpr std::uint32_t kMaxNameLength = kNameFieldSize - 1;
}  // namespace Icr2

// The N4 layout: a 10-byte header with the count stored negated (three subfiles are FD FF), then
// records of a fixed part and a name of n characters and its zero byte.
namespace N4 {
constexpr std::uint32_t kHeaderSize = 10;
constexpr std::uint32_t kNegatedCountOffset = 0;
constexpr std::uint32_t kDirectorySizeOffset = 2;
constexpr std::uint32_t kReservedOffset = 6;
constexpr std::uint32_t kRecordFixedSize = 15;
constexpr std::uint32_t kTypeOffset = 0;
constexpr std::uint32_t kMethodOffset = 1;
constexpr std::uint32_t kSizeOffset = 2;
constexpr std::uint32_t kCompressedSizeOffset = 6;
constexpr std::uint32_t kDataOffsetOffset = 10;
constexpr std::uint32_t kNameLengthOffset = 14;
static_assert(kNameLengthOffset + 1 == kRecordFixedSize, "the name length ends the fixed part");
constexpr std::uint8_t kSubFileType = 5;
constexpr std::uint8_t kMethodStored = 0;
constexpr std::uint8_t kMethodCompressed = 2;
// The negation of a signed 16-bit count reaches 32768 (stored as 80 00); a name length is a byte.
constexpr std::uint32_t kMaxCount = 0x8000;
constexpr std::uint32_t kMaxNameLength = 0xFF;
}  // namespace N4

// How many characters stand before the field's first zero byte; all `fieldSize` when it has none.
inline std::size_t NameLength(const char* field, std::size_t fieldSize) {
  const void* zero = std::memchr(field, 0, fieldSize);
  return zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - field)
                         : fieldSize;
}

// The characters before the field's first zero byte; all `fieldSize` of them when it has none.
inline std::string NameField(const char* field, std::size_t fieldSize) {
  return std::string(field, NameLength(field, fieldSize));
}

// The first subfile in table order whose name, as `nameAt` (index) gives it, equals `name`
// ignoring case, opened through the archive's own OpenSubFile; empty when there is none.
template <typename NameAt>
Util::SPtr<Util::BinaryStream> FindSubFile(DatFile& archive, NameAt nameAt,
                                           const std::string& name) {
  const std::uint32_t count = archive.SubFileCount();
  for (std::uint32_t i = 0; i < count; ++i) {
    if (Util::CompareNoCase(nameAt(i), name, std::locale::classic()) == 0) {
      return archive.OpenSubFile(i);
    }
  }
  return Util::SPtr<Util::BinaryStream>();
}

}  // namespace ArchiveFields
}  // namespace Papy
}  // namespace Tarn
