// Runs the built kelp as a separate process and collects what it wrote.
#pragma once

#include <string>
#include <vector>

namespace Tarn {
namespace Test {

struct KelpRun {
  int status;
  std::string out;
  std::string err;
};

// Runs kelp with `arguments` in `workDirectory`, its standard output and error sent to files in
// `outputDirectory` (keep that outside the tree the run writes). The caller's current directory
// is restored afterwards.
KelpRun RunKelp(const std::string& workDirectory, const std::vector<std::string>& arguments,
                const std::string& outputDirectory);

// The same for another program the project builds, named by the path the build records.
KelpRun RunProgram(const std::string& builtPath, const std::string& workDirectory,
                   const std::vector<std::string>& arguments, const std::string& outputDirectory);

// The end of kelp's banner when it writes into `folder`: everything after the version.
inline std::string BannerAfterVersion(const std::string& folder) {
  return " - extracting into " + folder + " (usage: kelp [game folder or archive])\n";
}

// The banner `run` should have begun with when it wrote into `folder`. The version is taken from
// the run itself and only its form is checked; a run without a banner gives a text saying so.
std::string ExpectedBanner(const KelpRun& run, const std::string& folder);

// What RunKelp needs from the platform's command processor; RunKelpPosix.cpp and
// RunKelpWin32.cpp provide it.
namespace Shell {
// The path the command processor starts a built program by.
std::string Executable(const std::string& builtPath);
// The path the command processor starts kelp by.
inline std::string KelpExecutable() { return Executable(KELP_EXE); }
// One argument, quoted so that the command processor hands it over unchanged.
std::string Quote(const std::string& argument);
// The text std::system is given for a whole command line.
std::string Command(const std::string& commandLine);
// The exit status of the program, from what std::system returned.
int ExitStatus(int systemResult);
// Whether the command processor could not start the program at all (under Wine's cmd, now and
// then under load: "Can't recognize ..." with 9009), which no run of the program itself gives.
bool NotStarted(int status);
}  // namespace Shell

}  // namespace Test
}  // namespace Tarn
