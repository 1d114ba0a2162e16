// The writer of the ICR2 layout: a signed 16-bit count and fixed 27-byte subfile records.
#pragma once

#include <string>
#include <vector>

#include "papy/DatWriter.h"

namespace Tarn {
namespace Papy {

// Holds only stored subfiles. Refuses (XArchiveLimit) no subfile at all or more than 32,767,
// a name of more than 12 characters, and a name with a folder in it.
class ICR2DatWriter : public DatWriter {
 public:
  explicit ICR2DatWriter(const std::vector<std::string>& names);

 protected:
  std::uint32_t TableSize() const override;
  std::vector<unsigned char> Table(const std::vector<SubFileRecord>& records,
                                   const std::vector<std::uint32_t>& dataOffsets) const override;
};

}  // namespace Papy
}  // namespace Tarn
