// The factory of the game N2/N3/NL.
#include "papy/N2FileFactory.h"

namespace Tarn {
namespace Papy {

namespace {

// Ties one game's description to the general GameFileFactory: the three constructors pass this
// same constant to the base class, which gets everything specific to the game from it. The two
// Create methods let a caller holding any one factory of this class obtain another, bound to a
// directory or an archive. The closing 2 matches the two sample entries.
const GameDescription kGame = {
    "N2/N3/NL",
    GameDescription::Layout::kIcr2,
    kTag3DO3,
    {{"3do", GameDescription::SampleTest::kTag, kTag3DO3},
     {"rpl", GameDescription::SampleTest::kReplayLength, 0}},
    2,
};

}  // namespace

N2FileFactory::N2FileFactory() : GameFileFactory(kGame, false) {}

N2FileFactory::N2FileFactory(const PapyDirectory& directory, bool writable)
    : GameFileFactory(kGame, directory, writable) {}

N2FileFactory::N2FileFactory(const std::string& datPath, bool writable)
    : GameFileFactory(kGame, datPath, writable) {}

// Uses nothing of the object it is called on, so the prototype serves as well as a bound factory.
// The new object goes straight into the SPtr that owns it.
Util::SPtr<FileFactory> N2FileFactory::CreateForDirectory(const PapyDirectory& directory,
                                                          bool writable) const {
  return Util::SPtr<FileFactory>(new N2FileFactory(directory, writable));
}

Util::SPtr<FileFactory> N2FileFactory::CreateForDatFile(const std::string& datPath,
                                                        bool writable) const {
  return Util::SPtr<FileFactory>(new N2FileFactory(datPath, writable));
}

}  // namespace Papy
}  // namespace Tarn
