// The Windows command processor's side of running kelp.
#include "tests/support/RunKelp.h"

namespace Tarn {
namespace Test {
namespace Shell {

// A cross build records a program by its path on the build machine; under Wine that file system
// is drive Z:.
std::string Executable(const std::string& builtPath) {
  std::string path = builtPath;
  if (!path.empty() && path[0] == '/') {
    path = "Z:" + path;
  }
  for (char& c : path) {
    if (c == '/') {
      c = '\\';
    }
  }
  return path;
}

// cmd.exe takes a quoted argument whole; the tests' arguments hold no quotes of their own. The
// program's start-up code reads backslashes before a quote as escaping it, so those that end the
// argument are doubled and the closing quote stays one.
std::string Quote(const std::string& argument) {
  const std::string::size_type kept = argument.find_last_not_of('\\') + 1;
  return "\"" + argument + std::string(argument.size() - kept, '\\') + "\"";
}

// "cmd /c" drops the first and the last quote of a line that starts with one, so the whole line
// gets a pair of its own.
std::string Command(const std::string& commandLine) { return "\"" + commandLine + "\""; }

// std::system gives the program's exit code itself.
int ExitStatus(int systemResult) { return systemResult; }

// cmd's status for a command it could not find or start, and std::system's when the command
// processor itself could not be started (Wine, now and then, under load). kelp never ends
// with either.
bool NotStarted(int status) { return status == 9009 || status == -1; }

}  // namespace Shell
}  // namespace Test
}  // namespace Tarn
