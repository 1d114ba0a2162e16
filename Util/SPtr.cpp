// The out-of-line part of the counted pointers.
#include "Util/SPtr.h"

namespace Tarn {
namespace Util {
namespace Detail {

void FreeCounter(int* count) { delete count; }

}  // namespace Detail
}  // namespace Util
}  // namespace Tarn
