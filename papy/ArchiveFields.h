// The fields both archive layouts are made of (little-endian words, zero-ended names), read the
// one way, and the lookup of a subfile by its name.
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
