// The factory of GPL installations: an ICR2 archive whose 3do files carry the tag 3DO4.
#pragma once

#include <string>

#include "Util/SPtr.h"
#include "papy/FileFactory.h"
#include "papy/GameFileFactory.h"
#include "papy/PapyDirectory.h"

namespace Tarn {
namespace Papy {

class GPLFileFactory : public GameFileFactory {
 public:
  // The prototype, which registers itself with the single registry.
  explicit GPLFileFactory(bool isDefault);
  GPLFileFactory(const PapyDirectory& directory, bool writable);
  GPLFileFactory(const std::string& datPath, bool writable);

  Util::SPtr<FileFactory> CreateForDirectory(const PapyDirectory& directory,
                                             bool writable) const override;
  Util::SPtr<FileFactory> CreateForDatFile(const std::string& datPath,
                                           bool writable) const override;
};

}  // namespace Papy
}  // namespace Tarn
