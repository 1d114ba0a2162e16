// The POSIX shell's side of running kelp.
#include <sys/wait.h>

#include "tests/support/RunKelp.h"

namespace Tarn {
namespace Test {
namespace Shell {

std::string Executable(const std::string& builtPath) { return builtPath; }

// Inside single quotes nothing is special except the quote itself.
std::string Quote(const std::string& argument) {
  std::string quoted = "'";
  for (const char c : argument) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

std::string Command(const std::string& commandLine) { return commandLine; }

int ExitStatus(int systemResult) {
  return WIFEXITED(systemResult) ? WEXITSTATUS(systemResult) : -1;
}

// The shell starts a built program reliably; a failure to start it is the test's to see.
bool NotStarted(int) { return false; }

}  // namespace Shell
}  // namespace Test
}  // namespace Tarn
