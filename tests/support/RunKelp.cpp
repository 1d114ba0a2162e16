// Runs the built kelp through the command processor, with its output redirected to files.
#include "tests/support/RunKelp.h"

#include <cstdlib>
#include <filesystem>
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
  const std::string outName = outputDirectory + Util::Os::kSeparator + "kelp-stdout.txt";
  const std::string errName = outputDirectory + Util::Os::kSeparator + "kelp-stderr.txt";
  std::string line = Shell::Quote(Shell::Executable(builtPath));
  for (const std::string& argument : arguments) {
    line += " " + Shell::Quote(argument);
  }
  line += " >" + Shell::Quote(outName) + " 2>" + Shell::Quote(errName);

  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(workDirectory);
  const int result = std::system(Shell::Command(line).c_str());
  std::filesystem::current_path(previous);

  KelpRun run{Shell::ExitStatus(result), ReadFile(outName), ReadFile(errName)};
  std::filesystem::remove(outName);
  std::filesystem::remove(errName);
  return run;
}

}  // namespace Test
}  // namespace Tarn
