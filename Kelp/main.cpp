// The command-line driver.
#include <iostream>

int main() {
  std::cout << "Kelp " KELP_VERSION "\n";
  return 0;
}
