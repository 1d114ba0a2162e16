// Fuzzes the ICR2 table: open the input as an archive and read every member whole.
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "papy/ICR2DatFile.h"

using namespace Tarn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = Fuzz::WriteInput("fuzz.dat", data, size);
  try {
    Papy::ICR2DatFile archive(path, false);
    std::vector<char> block;
    for (std::uint32_t i = 0; i < archive.SubFileCount(); ++i) {
      archive.SubFileBaseName(i);
      archive.SubFileExtension(i);
      try {
        Util::SPtr<Util::BinaryStream> member = archive.OpenSubFile(i);
        if (member->Size() <= Fuzz::kMaxInput) {
          block.resize(member->Size());
          member->Read(member->Size(), block.data());
        }
      } catch (const Util::RuntimeError&) {
      }
    }
    archive.FindSubFile("CAR.3DO");
  } catch (const Util::RuntimeError&) {
  } catch (const Util::XAssertion& failure) {
    Fuzz::CheckAssertion(failure);
  }
  return 0;
}
