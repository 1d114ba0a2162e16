// The tags the games' sample files and subfiles begin with, as their bytes stand on disk.
#pragma once

#include <string>

namespace Tarn {
namespace Test {

// Typed as the bytes, not derived from the tool's constants, so a wrong constant shows. The codes
// are read as little-endian words, so their characters stand reversed.
inline const std::string kTag3DO4 = "4OD3";
inline const std::string kTag3DO3 = "3OD3";
inline const std::string kTagRPLY = "YLPR";

}  // namespace Test
}  // namespace Tarn
