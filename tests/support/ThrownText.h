// The text of the exception a piece of test code throws, for comparing whole messages.
#pragma once

#include <string>
#include <type_traits>

#include "Util/Exception.h"

namespace Tarn {
namespace Test {

// Text() of the X that `action` throws; X may be any class of the family, its root included.
// Another exception of the family, or none, gives a text that says so, so an EXPECT_EQ against
// the expected message shows what happened instead.
template <typename X, typename Action>
std::string ThrownText(Action action) {
  try {
    action();
  } catch (const Util::Exception& e) {
    // One handler, tested for X, so that X may be the root itself.
    if constexpr (std::is_same_v<X, Util::Exception>) {
      return e.Text();
    } else if (dynamic_cast<const X*>(&e) != nullptr) {
      return e.Text();
    }
    return "[another exception class] " + e.Text();
  }
  return "[no exception]";
}

}  // namespace Test
}  // namespace Tarn
