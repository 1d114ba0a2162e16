// Swapping two names in one step, as another local user could while a run writes.
#pragma once

#include <string>

namespace Tarn {
namespace Test {

// Gives `a` the entry of `b` and `b` that of `a` at once (Linux's renameat2 with
// RENAME_EXCHANGE); false where the system cannot.
bool ExchangeNames(const std::string& a, const std::string& b);

}  // namespace Test
}  // namespace Tarn
