// The version every program of the project reports, defined once for all of them.
#pragma once

namespace Tarn {
namespace Kelp {

const char* Version();

}  // namespace Kelp
}  // namespace Tarn
