// Fuzzes the ICR2 table: open the input as an archive and read every member whole.
#include "fuzz/FuzzSupport.h"
#include "papy/ICR2DatFile.h"

using namespace Tarn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = Fuzz::WriteInput("fuzz.dat", data, size);
  try {
    Papy::ICR2DatFile archive(path, false);
    Fuzz::ReadEveryMember(archive);
    archive.FindSubFile("CAR.3DO");
  } catch (const Util::RuntimeError&) {
  } catch (const Util::XAssertion& failure) {
    Fuzz::CheckAssertion(failure);
  }
  return 0;
}
