// The whole text an assertion of the source tree shows, line and all, for comparing exactly.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace Tarn {
namespace Test {

// The source tree as a full path, taken as the test program starts in its build directory:
// under Wine a path without a drive is resolved against the current drive, which a test may
// move away from.
inline const std::string kSourceTree = [] {
  std::error_code failed;
  const std::filesystem::path tree = std::filesystem::absolute(KELP_SOURCE_DIR, failed);
  return failed ? std::string(KELP_SOURCE_DIR) : tree.string();
}();

// The text of the `occurrence`-th (from 1) check in the source `file` (relative to the source
// tree) that shows `expression`, with the line it stands on: a UTIL_ASSERT(`expression`), or a
// UTIL_ASSERT_AS whose text is `expression`, written in the call or as a constant above it. The
// line is read from the source, so the expectation follows any edit above it.
inline std::string AssertionText(const std::string& file, const std::string& expression,
                                 int occurrence = 1) {
  std::ifstream source(kSourceTree + "/" + file);
  const std::string call = "UTIL_ASSERT(" + expression + ");";
  const std::string quoted = "\"" + expression + "\"";
  std::string line;
  int found = 0;
  bool stated = false;  // the text stands quoted above the UTIL_ASSERT_AS still to come
  for (int number = 1; std::getline(source, line); ++number) {
    stated = stated || line.find(quoted) != std::string::npos;
    const bool shows = line.find(call) != std::string::npos ||
                       (stated && line.find("UTIL_ASSERT_AS(") != std::string::npos);
    if (shows) {
      stated = false;
      if (++found == occurrence) {
        return "Assertion failure at " + file + ": " + std::to_string(number) + "\n" + expression +
               "\n";
      }
    }
  }
  return "[no check showing " + quoted + " number " + std::to_string(occurrence) + " in " + file +
         "]";
}

}  // namespace Test
}  // namespace Tarn
