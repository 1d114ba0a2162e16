// kelpx: lists, tests and extracts the games' archives.
#include <iostream>

#include "Util/Os.h"
#include "kelpx/CheckedOutput.h"
#include "kelpx/Kelpx.h"

int main(int argc, char* argv[]) {
  // "\n" must stay one byte on the Windows console too.
  Tarn::Util::Os::SetBinaryConsole();
  Tarn::Kelpx::CheckedOutput checked(std::cout.rdbuf());
  std::ostream out(&checked);
  return Tarn::Kelpx::Run(argc, argv, out, std::cerr);
}
