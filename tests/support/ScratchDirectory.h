// A test fixture that runs each test in a fresh temporary directory made current for it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "Util/Os.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace Tarn {
namespace Test {

// The previous current directory comes back after the test, before the directory is removed.
class ScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch.Path());
    // What the system resolves relative names against, as it spells it.
    here = std::filesystem::current_path().string();
  }

  void TearDown() override {
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
  }

  // The full path of a name in the scratch directory.
  std::string Full(const std::string& name) const { return here + Util::Os::kSeparator + name; }

  // A name relative to the scratch directory.
  void WriteFile(const std::string& name, const std::string& bytes) const {
    ::Tarn::Test::WriteFile(here, name, bytes);
  }
  std::string ReadFile(const std::string& name) const { return ::Tarn::Test::ReadFile(Full(name)); }

  TempDir scratch;  // removed when the fixture goes, after TearDown has left it
  std::filesystem::path previous;
  std::string here;
};

}  // namespace Test
}  // namespace Tarn
