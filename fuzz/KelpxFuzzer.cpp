// Fuzzes whole kelpx runs: the input holds a command line and an archive. kelpx runs it in-process
// inside an empty folder; besides crashes, a status outside 0..3 and anything written outside
// that folder are findings.
//
// Input: arguments, each ended by a line break, then a zero byte, then the archive's bytes. The
// argument "@" stands for the archive's path; without one the path is added last. Arguments that
// would choose another output folder (-C, -d, --directory) are dropped: the run always writes into
// its own.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "kelpx/Kelpx.h"

using namespace Tarn;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxArguments = 12;

// -C and -d are the same option; either may end a cluster of short ones ("-kd").
bool ChoosesFolder(const std::string& argument) {
  return argument.compare(0, 5, "--dir") == 0 ||
         (argument.size() > 1 && argument[0] == '-' && argument[1] != '-' &&
          argument.find_first_of("Cd") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path work = Fuzz::WorkFolder();
  const fs::path out = work / "out";
  fs::remove_all(out);
  fs::create_directory(out);

  std::size_t split = 0;
  while (split < size && data[split] != 0) {
    ++split;
  }
  const std::size_t archiveStart = split < size ? split + 1 : size;
  const std::string archive =
      Fuzz::WriteInput("game.dat", data + archiveStart, size - archiveStart);

  std::vector<std::string> arguments;
  bool pathGiven = false;
  std::string current;
  for (std::size_t i = 0; i < split && arguments.size() < kMaxArguments; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c != '\n') {
      current += c;
      continue;
    }
    if (current == "@") {
      arguments.push_back(archive);
      pathGiven = true;
    } else if (!ChoosesFolder(current)) {
      arguments.push_back(current);
    }
    current.clear();
  }
  if (!pathGiven) {
    arguments.push_back(archive);
  }
  std::vector<const char*> argv = {"kelpx"};
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  argv.push_back(nullptr);

  fs::current_path(out);
  std::ostringstream output;
  std::ostringstream messages;
  const int status = Kelpx::Run(static_cast<int>(argv.size() - 1), argv.data(), output, messages);
  fs::current_path(work);
  if (status < 0 || status > 3) {
    std::fprintf(stderr, "status %d outside 0..3\n%s", status, messages.str().c_str());
    std::abort();
  }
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
