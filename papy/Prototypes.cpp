// The prototypes of the games the tool knows, in one unit so that they register in this order:
// GPL, the default, then N2/N3/NL, then N4.
#include "papy/GPLFileFactory.h"
#include "papy/N2FileFactory.h"
#include "papy/N4FileFactory.h"

namespace Tarn {
namespace Papy {

namespace {

GPLFileFactory gplPrototype(true);
N2FileFactory n2Prototype;
N4FileFactory n4Prototype;

}  // namespace

}  // namespace Papy
}  // namespace Tarn
