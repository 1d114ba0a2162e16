// Small file systems mounted for a test, to make a full disk or a read-only folder real.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Util/Os.h"

namespace Tarn {
namespace Test {

// Needs mount(8) and the right to use it: natively as root. Every mount is undone when the
// object goes.
class TmpfsMounts {
 public:
  TmpfsMounts() = default;
  TmpfsMounts(const TmpfsMounts&) = delete;
  TmpfsMounts& operator=(const TmpfsMounts&) = delete;
  ~TmpfsMounts() {
    for (auto point = mounted.rbegin(); point != mounted.rend(); ++point) {
      static_cast<void>(std::system(("umount '" + *point + "'").c_str()));
    }
  }

  // Mounts a tmpfs with `options` on the new folder `point`; false when that cannot be done.
  bool Mount(const std::string& point, const std::string& options) {
    // Under Wine std::system reaches no mount(8); the POSIX separator tells the builds apart.
    if (Util::Os::kSeparator != '/') {
      return false;
    }
    std::filesystem::create_directory(point);
    if (std::system(
            ("mount -t tmpfs -o " + options + " tmpfs '" + point + "' 2>/dev/null").c_str()) != 0) {
      return false;
    }
    mounted.push_back(point);
    return true;
  }

  static constexpr const char* kCannot = "cannot mount a tmpfs here (needs POSIX and root)";

 private:
  std::vector<std::string> mounted;
};

}  // namespace Test
}  // namespace Tarn
