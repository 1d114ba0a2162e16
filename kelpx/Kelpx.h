// kelpx's whole run, callable in-process: the program's main, the tests and the fuzzer use it.
#pragma once

#include <ostream>

namespace Tarn {
namespace Kelpx {

// Parses the command line, runs the command and returns the exit status; output goes to `out`,
// messages to `err`. Leaves the factory registry's cache as it found it.
int Run(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

}  // namespace Kelpx
}  // namespace Tarn
