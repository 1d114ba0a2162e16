// One run of kelp, from the banner to the exit status, callable without a process of its own.
#pragma once

namespace Tarn {
namespace Kelp {

// Runs kelp with the command line given (argv[0] the program's name) in the current directory,
// writing its messages on std::cout and std::cerr; returns the exit status.
int Main(int argc, char* argv[]);

}  // namespace Kelp
}  // namespace Tarn
