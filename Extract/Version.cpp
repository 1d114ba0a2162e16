// The version every program reports, as the build gives it.
#include "Extract/Version.h"

namespace Tarn {
namespace Extract {

const char* Version() { return KELP_VERSION; }

}  // namespace Extract
}  // namespace Tarn
