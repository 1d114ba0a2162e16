// The scratch-directory fixture under the name the Util tests knew it by.
#pragma once

#include "tests/support/ScratchDirectory.h"

namespace Tarn {
namespace Util {

using ScratchDirectory = Test::ScratchDirectory;

}  // namespace Util
}  // namespace Tarn
