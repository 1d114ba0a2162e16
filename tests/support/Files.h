// Whole files as byte strings, for tests that lay out or check what stands on disk.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "Util/Os.h"

namespace Tarn {
namespace Test {

// Writes `bytes` to directory/fileName (with the platform's separator) and returns that path.
inline std::string WriteFile(const std::string& directory, const std::string& fileName,
                             const std::string& bytes) {
  const std::string path = directory + Util::Os::kSeparator + fileName;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
  return path;
}

// The bytes of the file `path`; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace Test
}  // namespace Tarn
