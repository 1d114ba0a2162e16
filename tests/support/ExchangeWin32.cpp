// Windows has no call that swaps two names in one step.
#include "tests/support/Exchange.h"

namespace Tarn {
namespace Test {

bool ExchangeNames(const std::string&, const std::string&) { return false; }

}  // namespace Test
}  // namespace Tarn
