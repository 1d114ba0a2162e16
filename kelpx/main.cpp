// kelpx: lists, tests and extracts the games' archives.
#include <iostream>
#include <string>

#include "Util/Os.h"
#include "kelpx/CheckedOutput.h"
#include "kelpx/Kelpx.h"

int main(int argc, char* argv[]) {
  // "\n" must stay one byte on the Windows console too.
  Tarn::Util::Os::SetBinaryConsole();
  Tarn::Kelpx::CheckedOutput checked(std::cout.rdbuf());
  std::ostream out(&checked);
  const int status = Tarn::Kelpx::Run(argc, argv, out, std::cerr);
  // Started from Explorer (a double click, a folder dropped on it), the console window closes
  // as the program ends, taking its last lines with it before anyone could read them.
  if (Tarn::Util::Os::AloneInClosingConsole()) {
    std::cout << "Press Enter to close this window." << std::flush;
    std::string line;
    std::getline(std::cin, line);
  }
  return status;
}
