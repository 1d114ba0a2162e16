// The version every program of the project reports, defined once for all of them.
#pragma once

namespace Tarn {
namespace Extract {

const char* Version();

}  // namespace Extract
}  // namespace Tarn
