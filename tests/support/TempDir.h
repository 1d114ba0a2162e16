// A fresh temporary directory, removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "Util/Os.h"

namespace Tarn {
namespace Test {

// The current directory is left alone; Full gives the full path a name in the directory has,
// spelled as the tool resolves it (absolute, normalised, the platform's separator).
class TempDir {
 public:
  TempDir() {
    namespace fs = std::filesystem;
    std::random_device random;
    do {
      path = fs::absolute(fs::temp_directory_path()).lexically_normal() /
             ("kelp-test-" + std::to_string(random()));
    } while (!fs::create_directory(path));
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path() const { return path.string(); }
  std::string Full(const std::string& name) const { return Path() + Util::Os::kSeparator + name; }

 private:
  std::filesystem::path path;
};

}  // namespace Test
}  // namespace Tarn
