// The command-line tool: finds the game a path belongs to and writes every subfile of its
// archive under the current directory.
#include "Kelp/Run.h"
#include "Util/Os.h"

int main(int argc, char* argv[]) {
  // "\n" must stay one byte on the Windows console too.
  Tarn::Util::Os::SetBinaryConsole();
  return Tarn::Kelp::Main(argc, argv);
}
