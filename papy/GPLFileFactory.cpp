// The factory of the game GPL.
#include "papy/GPLFileFactory.h"

namespace Tarn {
namespace Papy {

namespace {

// Ties the shared GameFileFactory logic to one fixed description: the ICR2 layout, recognised by
// the tag 3DO4 in a 3do subfile. A prototype registers itself through the base class and makes
// bound factories through its Create methods. Prototype and bound factories alike keep a reference
// to this constant, so it must outlive them.
const GameDescription kGame = {
    "GPL",
    GameDescription::Layout::kIcr2,
    kTag3DO4,
    {{"3do", GameDescription::SampleTest::kTag, kTag3DO4},
     {"rpy", GameDescription::SampleTest::kTag, kTagRPLY}},
    2,
};

}  // namespace

GPLFileFactory::GPLFileFactory(bool isDefault) : GameFileFactory(kGame, isDefault) {}

GPLFileFactory::GPLFileFactory(const PapyDirectory& directory, bool writable)
    : GameFileFactory(kGame, directory, writable) {}

GPLFileFactory::GPLFileFactory(const std::string& datPath, bool writable)
    : GameFileFactory(kGame, datPath, writable) {}

Util::SPtr<FileFactory> GPLFileFactory::CreateForDirectory(const PapyDirectory& directory,
                                                           bool writable) const {
  return Util::SPtr<FileFactory>(new GPLFileFactory(directory, writable));
}

// A missing archive fails here, while the directory form yields a factory without one.
Util::SPtr<FileFactory> GPLFileFactory::CreateForDatFile(const std::string& datPath,
                                                         bool writable) const {
  return Util::SPtr<FileFactory>(new GPLFileFactory(datPath, writable));
}

}  // namespace Papy
}  // namespace Tarn
