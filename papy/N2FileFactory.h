// The factory of N2/N3/NL installations: an ICR2 archive whose 3do files carry the tag 3DO3.
#pragma once

#include <string>

#include "Util/SPtr.h"
#include "papy/FileFactory.h"
#include "papy/GameFileFactory.h"
#include "papy/PapyDirectory.h"

namespace Tarn {
namespace Papy {

class N2FileFactory : public GameFileFactory {
 public:
  // The prototype, which registers itself with the single registry.
  N2FileFactory();
  N2FileFactory(const PapyDirectory& directory, bool writable);
  N2FileFactory(const std::string& datPath, bool writable);

  Util::SPtr<FileFactory> CreateForDirectory(const PapyDirectory& directory,
                                             bool writable) const override;
  Util::SPtr<FileFactory> CreateForDatFile(const std::string& datPath,
                                           bool writable) const override;
};

}  // namespace Papy
}  // namespace Tarn
