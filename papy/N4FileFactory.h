// The factory of N4 installations: an N4 archive, recognised by its header.
#pragma once

#include <string>

#include "Util/SPtr.h"
#include "papy/FileFactory.h"
#include "papy/GameFileFactory.h"
#include "papy/PapyDirectory.h"

namespace Tarn {
namespace Papy {

class N4FileFactory : public GameFileFactory {
 public:
  // The prototype, which registers itself with the single registry.
  N4FileFactory();
  N4FileFactory(const PapyDirectory& directory, bool writable);
  N4FileFactory(const std::string& datPath, bool writable);

  Util::SPtr<FileFactory> CreateForDirectory(const PapyDirectory& directory,
                                             bool writable) const override;
  Util::SPtr<FileFactory> CreateForDatFile(const std::string& datPath,
                                           bool writable) const override;
};

}  // namespace Papy
}  // namespace Tarn
