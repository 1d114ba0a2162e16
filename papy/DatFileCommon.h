// What the archive layouts share: little-endian fields, zero-ended name fields, lookup by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <locale>
#include <string>
#include <vector>

#include "Util/BinaryStream.h"
#include "Util/FileSystem.h"
#include "Util/SPtr.h"
#include "papy/DatFile.h"

namespace Tarn {
namespace Papy {
namespace DatFileCommon {

inline std::uint16_t Get16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t Get32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// The characters before the field's first zero byte; all `fieldSize` of them when it has none.
inline std::string NameField(const char* field, std::size_t fieldSize) {
  const void* zero = std::memchr(field, 0, fieldSize);
  return std::string(field, zero != nullptr
                                ? static_cast<std::size_t>(static_cast<const char*>(zero) - field)
                                : fieldSize);
}

// The first entry in table order whose name equals `name` ignoring case, opened through the
// archive's own OpenSubFile; empty when there is none. Entry is any record with a `name`.
template <typename Entry>
Util::SPtr<Util::BinaryStream> FindSubFile(DatFile& archive, const std::vector<Entry>& entries,
                                           const std::string& name) {
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    if (Util::CompareNoCase(entries[i].name, name, std::locale::classic()) == 0) {
      return archive.OpenSubFile(i);
    }
  }
  return Util::SPtr<Util::BinaryStream>();
}

}  // namespace DatFileCommon
}  // namespace Papy
}  // namespace Tarn
