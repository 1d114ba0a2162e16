// Fuzzes a whole run: the input is an archive; kelp recognises it and extracts it into an empty
// folder. Besides crashes, anything written outside that folder is a finding.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Kelp/Run.h"
#include "fuzz/FuzzSupport.h"
#include "papy/FileFactoryRegistry.h"

using namespace Tarn;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The banner and messages of a million runs are noise.
  static std::ostringstream sink;
  std::cout.rdbuf(sink.rdbuf());
  std::cerr.rdbuf(sink.rdbuf());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool initialised = (LLVMFuzzerInitialize(nullptr, nullptr), true);
  (void)initialised;
  const fs::path work = Fuzz::WorkFolder();
  const fs::path out = work / "out";
  fs::remove_all(out);
  fs::create_directory(out);
  std::string archive = Fuzz::WriteInput("game.dat", data, size);
  fs::current_path(out);
  char program[] = "kelp";
  char* argv[] = {program, archive.data(), nullptr};
  Kelp::Main(2, argv);
  // The cache would otherwise hand the next run the archive of this one.
  Papy::FileFactoryRegistry::Instance().Purge();
  fs::current_path(work);
  for (const fs::directory_entry& entry : fs::directory_iterator(work)) {
    const std::string name = entry.path().filename().string();
    if (name != "out" && name != "game.dat") {
      std::fprintf(stderr, "written outside the output folder: %s\n",
                   entry.path().string().c_str());
      std::abort();
    }
  }
  return 0;
}
