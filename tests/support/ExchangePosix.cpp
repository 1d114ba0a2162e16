// Name exchange on Linux.
#include <fcntl.h>
#include <stdio.h>

#include "tests/support/Exchange.h"

namespace Tarn {
namespace Test {

bool ExchangeNames(const std::string& a, const std::string& b) {
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace Test
}  // namespace Tarn
