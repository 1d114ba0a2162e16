// The writer of the N4 layout: a 10-byte header and a directory of variable-length records.
#pragma once

#include <string>
#include <vector>

#include "papy/DatWriter.h"

namespace Tarn {
namespace Papy {

// Subfiles stored or compressed. Refuses (XArchiveLimit) no subfile at all (the games' probe
// takes an empty directory for no archive), more than 32,768, and a name of more than 255
// characters.
class N4DatWriter : public DatWriter {
 public:
  explicit N4DatWriter(const std::vector<std::string>& names);

 protected:
  std::uint32_t TableSize() const override;
  std::vector<unsigned char> Table(const std::vector<SubFileRecord>& records,
                                   const std::vector<std::uint32_t>& dataOffsets) const override;

 private:
  std::uint32_t directorySize = 0;
};

}  // namespace Papy
}  // namespace Tarn
