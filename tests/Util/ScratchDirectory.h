// A fresh temporary directory for one test, made current while the test runs and removed after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

#include "Util/Os.h"

namespace Tarn {
namespace Util {

class ScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    previous = fs::current_path();
    std::random_device random;
    do {
      scratch = fs::temp_directory_path() / ("kelp-util-" + std::to_string(random()));
    } while (!fs::create_directory(scratch));
    fs::current_path(scratch);
    // What the system resolves relative names against, as it spells it.
    here = fs::current_path().string();
  }

  void TearDown() override {
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(scratch, ignored);
  }

  // The full path of a name in the scratch directory.
  std::string Full(const std::string& name) const { return here + Os::kSeparator + name; }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::filesystem::path previous;
  std::filesystem::path scratch;
  std::string here;
};

}  // namespace Util
}  // namespace Tarn
