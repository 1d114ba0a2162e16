// kelpx's exit statuses and the failure that carries one to the end of the run.
#pragma once

#include <string>

namespace Tarn {
namespace Kelpx {

constexpr int kSuccess = 0;
// A usage error, or a pattern that selects nothing.
constexpr int kUsageError = 1;
// An archive that is not recognised, cannot be read or is damaged, or a damaged member.
constexpr int kArchiveFault = 2;
// An output that cannot be written.
constexpr int kOutputFault = 3;

// Ends a command: `message` (one or more lines, each ending with a line break) goes to standard
// error and the run ends with `status`.
struct Failure {
  int status;
  std::string message;
};

}  // namespace Kelpx
}  // namespace Tarn
