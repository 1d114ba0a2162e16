// The factory of the game N4.
#include "papy/N4FileFactory.h"

namespace Tarn {
namespace Papy {

namespace {

// Supplies the N4 description to GameFileFactory, whose constructors all receive this one
// constant, and makes further factories of the same class for a directory or an archive file. The
// closing 1 agrees with the single sample entry that has an extension; the second has a null
// pointer there.
const GameDescription kGame = {
    "N4",
    GameDescription::Layout::kN4,
    0,
    {{"3do", GameDescription::SampleTest::kWordsOneTwo, 0},
     {nullptr, GameDescription::SampleTest::kTag, 0}},
    1,
};

}  // namespace

N4FileFactory::N4FileFactory() : GameFileFactory(kGame, false) {}

N4FileFactory::N4FileFactory(const PapyDirectory& directory, bool writable)
    : GameFileFactory(kGame, directory, writable) {}

N4FileFactory::N4FileFactory(const std::string& datPath, bool writable)
    : GameFileFactory(kGame, datPath, writable) {}

// Reads no state of this object, so calling it on the prototype is enough; the SPtr owns the
// result.
Util::SPtr<FileFactory> N4FileFactory::CreateForDirectory(const PapyDirectory& directory,
                                                          bool writable) const {
  return Util::SPtr<FileFactory>(new N4FileFactory(directory, writable));
}

Util::SPtr<FileFactory> N4FileFactory::CreateForDatFile(const std::string& datPath,
                                                        bool writable) const {
  return Util::SPtr<FileFactory>(new N4FileFactory(datPath, writable));
}

}  // namespace Papy
}  // namespace Tarn
