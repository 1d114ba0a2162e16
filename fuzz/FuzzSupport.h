// What the fuzz targets share: a work folder, input files, expected refusals, the member walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "Util/BinaryStream.h"
#include "Util/Exception.h"
#include "Util/SPtr.h"
#include "papy/DatFile.h"
#include "tests/support/TempDir.h"

namespace Tarn {
namespace Fuzz {

// Inputs beyond this are cut: larger ones find nothing new and slow every run down.
constexpr std::size_t kMaxInput = 1 << 16;

// The folder a target works in, made once per process under the system's temporary folder and
// removed at exit.
inline const std::filesystem::path& WorkFolder() {
  static const Test::TempDir folder;
  static const std::filesystem::path path = folder.Path();
  return path;
}

inline std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = WorkFolder() / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data),
            static_cast<std::streamsize>(size < kMaxInput ? size : kMaxInput));
  return path.string();
}

// An assertion is a finding unless its expression is one the tool reports on purpose for bad
// input: a name too long to resolve, or a compressed member that does not expand.
inline void CheckAssertion(const Util::XAssertion& failure) {
  const std::string text = failure.Text();
  if (text.find("result != 0 && result < sizeof(buf)") != std::string::npos ||
      text.find("dp.InBytesRemaining == 0") != std::string::npos) {
    return;
  }
  std::cerr << "unexpected assertion: " << text;
  std::abort();
}

// Asks for every member's name parts and size and reads it whole when small enough. A member
// that fails to open or read is passed over, so the ones after it are still reached.
inline void ReadEveryMember(Papy::DatFile& archive) {
  std::vector<char> block;
  for (std::uint32_t i = 0; i < archive.SubFileCount(); ++i) {
    archive.SubFileBaseName(i);
    archive.SubFileExtension(i);
    archive.SubFileDirectory(i);
    archive.SubFileSize(i);
    try {
      Util::SPtr<Util::BinaryStream> member = archive.OpenSubFile(i);
      if (member->Size() <= kMaxInput) {
        block.resize(member->Size());
        member->Read(member->Size(), block.data());
      }
    } catch (const Util::RuntimeError&) {
    } catch (const Util::XAssertion& failure) {
      CheckAssertion(failure);
    }
  }
}

}  // namespace Fuzz
}  // namespace Tarn
