// The archive interface: a numbered list of subfiles, each readable through a stream of its own.
#pragma once

#include <cstdint>
#include <string>

#include "Util/BinaryStream.h"
#include "Util/PathName.h"
#include "Util/SPtr.h"

namespace Tarn {
namespace Papy {

// Subfiles are numbered from 0 in table order; callers pass only indices below SubFileCount.
class DatFile {
 public:
  virtual ~DatFile() = default;
  virtual const Util::PathName& Path() const = 0;
  // The name of the archive's layout: "ICR2" or "N4".
  virtual std::string Layout() const = 0;
  virtual std::uint32_t SubFileCount() const = 0;
  virtual std::string SubFileBaseName(std::uint32_t index) const = 0;
  virtual std::string SubFileExtension(std::uint32_t index) const = 0;
  virtual std::string SubFileDirectory(std::uint32_t index) const = 0;
  virtual std::uint32_t SubFileSize(std::uint32_t index) const = 0;
  virtual Util::SPtr<Util::BinaryStream> OpenSubFile(std::uint32_t index) = 0;
  // The first subfile whose name equals `name` ignoring case; empty when there is none.
  virtual Util::SPtr<Util::BinaryStream> FindSubFile(const std::string& name) = 0;

  // How the archive holds a subfile, for listings: its name exactly as stored, where its bytes
  // start and how many it occupies in the archive file, and whether they are compressed (then
  // they expand to SubFileSize bytes). Reads nothing.
  struct Storage {
    std::string name;
    std::uint32_t offset;
    std::uint32_t storedSize;
    bool compressed;
  };
  virtual Storage SubFileStorage(std::uint32_t index) const = 0;
};

}  // namespace Papy
}  // namespace Tarn
