// Fuzzes the N4 directory: open the input as an archive and read every member whole.
#include "fuzz/FuzzSupport.h"
#include "papy/N4DatFile.h"

using namespace Tarn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = Fuzz::WriteInput("fuzz.dat", data, size);
  try {
    Papy::N4DatFile archive(path, false);
    Fuzz::ReadEveryMember(archive);
    archive.FindSubFile("cars\\red\\body.3do");
  } catch (const Util::RuntimeError&) {
  } catch (const Util::XAssertion& failure) {
    Fuzz::CheckAssertion(failure);
  }
  return 0;
}
