// Runs the tool's own main inside a test program, for tests that need hundreds of runs.
//
// Only a test program linked with kelp_driver and kelp_games (so the games register) may include
// this header.
#pragma once

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Kelp/Run.h"
#include "papy/FileFactoryRegistry.h"
#include "tests/support/AssertionText.h"
#include "tests/support/RunKelp.h"

namespace Tarn {
namespace Test {

// Runs a whole run of kelp with `arguments` in `workDirectory` and gives what it wrote, as RunKelp
// does for the real program. The registry caches by the path's text, so it is purged after every
// run: a file rewritten under the same name is then opened anew, and no archive stays open.
inline KelpRun RunKelpInProcess(const std::string& workDirectory,
                                const std::vector<std::string>& arguments) {
  struct Restore {
    std::filesystem::path directory = std::filesystem::current_path();
    std::streambuf* out = std::cout.rdbuf();
    std::streambuf* err = std::cerr.rdbuf();
    ~Restore() {
      std::cout.rdbuf(out);
      std::cerr.rdbuf(err);
      Papy::FileFactoryRegistry::Instance().Purge();
      std::filesystem::current_path(directory);
    }
  } restore;
  std::ostringstream out;
  std::ostringstream err;
  std::filesystem::current_path(workDirectory);
  std::cout.rdbuf(out.rdbuf());
  std::cerr.rdbuf(err.rdbuf());

  std::vector<std::string> texts = {"kelp"};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) {
    argv.push_back(&text[0]);
  }
  argv.push_back(nullptr);
  const int status = Kelp::Main(static_cast<int>(texts.size()), argv.data());
  std::cout.flush();
  return KelpRun{status, out.str(), err.str()};
}

}  // namespace Test
}  // namespace Tarn
