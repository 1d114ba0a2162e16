// Runs the built kelp through the command processor, with its output redirected to files.
#include "tests/support/RunKelp.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include "Util/Os.h"
#include "tests/support/Files.h"

namespace Tarn {
namespace Test {

KelpRun RunKelp(const std::string& workDirectory, const std::vector<std::string>& arguments,
                const std::string& outputDirectory) {
  return RunProgram(KELP_EXE, workDirectory, arguments, outputDirectory);
}

KelpRun RunProgram(const std::string& builtPath, const std::string& workDirectory,
                   const std::vector<std::string>& arguments, const std::string& outputDirectory) {
  // The names are the same for every run, so runs that overlap need different output directories.
  // Give outputDirectory as an absolute path: the command processor opens these files from
  // workDirectory, but they are read back after the old directory is restored.
  const std::string outName = outputDirectory + Util::Os::kSeparator + "kelp-stdout.txt";
  const std::string errName = outputDirectory + Util::Os::kSeparator + "kelp-stderr.txt";
  std::string line = Shell::Quote(Shell::Executable(builtPath));
  for (const std::string& argument : arguments) {
    line += " " + Shell::Quote(argument);
  }
  line += " >" + Shell::Quote(outName) + " 2>" + Shell::Quote(errName);

  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(workDirectory);
  int status = Shell::ExitStatus(std::system(Shell::Command(line).c_str()));
  // The program never ran, so running it again changes nothing it would have done.
  for (int attempt = 1; attempt < 4 && Shell::NotStarted(status); ++attempt) {
    // The waits are 200, 400 and 600 ms, so the program gets at most four starts. Each start's
    // redirection empties both files first, leaving only the last attempt's output. On POSIX
    // NotStarted is always false and the loop is never entered.
    std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
    status = Shell::ExitStatus(std::system(Shell::Command(line).c_str()));
  }
  std::filesystem::current_path(previous);

  KelpRun run{status, ReadFile(outName), ReadFile(errName)};
  std::filesystem::remove(outName);
  std::filesystem::remove(errName);
  return run;
}

std::string ExpectedBanner(const KelpRun& run, const std::string& folder) {
  const std::string start = "Kelp ";
  const std::string::size_type end = run.out.find(" - extracting into ");
  if (run.out.compare(0, start.size(), start) != 0 || end == std::string::npos) {
    return "[no banner]";
  }
  // For "Kelp 1.2.0 - extracting into x", start.size() is 5 and end is 10, which leaves "1.2.0".
  const std::string version = run.out.substr(start.size(), end - start.size());
  for (const char c : version) {
    // isdigit is undefined for negative values, which a plain char can hold, hence the cast.
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') {
      return "[bad version " + version + "]";
    }
  }
  // Only the version comes from the run; the rest is built from folder, so a wrong folder in the
  // output still shows up in the comparison.
  return start + version + BannerAfterVersion(folder);
}

}  // namespace Test
}  // namespace Tarn
