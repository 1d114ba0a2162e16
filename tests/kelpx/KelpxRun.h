// Running kelpx in tests: the built program as a user starts it, or its whole run in-process.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Util/Os.h"
#include "kelpx/Kelpx.h"
#include "tests/support/RunKelp.h"
#include "tests/support/TempDir.h"

namespace Tarn {
namespace Test {

// The built kelpx in `workDirectory`; its output files go to `outputDirectory`.
inline KelpRun RunKelpx(const std::string& workDirectory, const std::vector<std::string>& arguments,
                        const std::string& outputDirectory) {
  return RunProgram(KELPX_EXE, workDirectory, arguments, outputDirectory);
}

// The same run inside the test program: no process start, so a table of hundreds costs little
// under Wine. Relative paths resolve against the test's own current directory.
inline KelpRun RunKelpxInProcess(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"kelpx"};
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  argv.push_back(nullptr);
  std::ostringstream out;
  std::ostringstream err;
  const int status = Kelpx::Run(static_cast<int>(argv.size() - 1), argv.data(), out, err);
  return KelpRun{status, out.str(), err.str()};
}

// "cars/red.3do" with the platform's separator, as kelpx shows names.
inline std::string Native(std::string name) {
  for (char& c : name) {
    if (c == '/') {
      c = Util::Os::kSeparator;
    }
  }
  return name;
}

// A test of kelpx's commands, with a temporary folder of its own.
class KelpxFixture : public ::testing::Test {
 protected:
  // A fresh folder in the temporary one; its full path.
  std::string Folder(const std::string& name) {
    const std::string path = temp.Full(name);
    std::filesystem::create_directories(path);
    return path;
  }

  TempDir temp;
};

}  // namespace Test
}  // namespace Tarn
