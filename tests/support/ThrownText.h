// The text of the exception a piece of test code throws, for comparing whole messages.
#pragma once

#include <string>

#include "Util/Exception.h"

namespace Tarn {
namespace Test {

// Text() of the X that `action` throws. Another exception of the family, or none, gives a text
// that says so, so an EXPECT_EQ against the expected message shows what happened instead.
template <typename X, typename Action>
std::string ThrownText(Action action) {
  try {
    action();
  } catch (const X& e) {
    return e.Text();
  } catch (const Util::Exception& e) {
    return "[another exception class] " + e.Text();
  }
  return "[no exception]";
}

}  // namespace Test
}  // namespace Tarn
