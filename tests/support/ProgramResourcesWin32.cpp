// Windows' side of reading a program's resources back.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "tests/support/ProgramResources.h"

namespace Tarn {
namespace Test {

namespace {

std::string Version(DWORD high, DWORD low) {
  char text[64];
  std::snprintf(text, sizeof(text), "%lu.%lu.%lu.%lu", (high >> 16) & 0xFFFF, high & 0xFFFF,
                (low >> 16) & 0xFFFF, low & 0xFFFF);
  return text;
}

}  // namespace

VersionInfo ReadVersionInfo(const std::string& program) {
  VersionInfo info;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(program.c_str(), &ignored);
  if (size == 0) {
    return info;
  }
  // The queries below return pointers into this block, so everything kept in info is copied out
  // before the block goes.
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(program.c_str(), 0, size, block.data())) {
    return info;
  }
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueA(block.data(), "\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    info.fileVersion = Version(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    info.productVersion = Version(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    info.fileOs = fixed->dwFileOS;
    info.fileType = fixed->dwFileType;
  }
  if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length)) {
    const WORD* pairs = static_cast<const WORD*>(value);
    // length counts bytes and a pair takes two WORDs: 4 bytes holding 0x0409 and 0x04B0 make one
    // pass and "0409 04b0". The i + 1 bound leaves out a last word without a partner.
    for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
      char pair[16];
      std::snprintf(pair, sizeof(pair), "%04x %04x", pairs[i], pairs[i + 1]);
      info.translations += (info.translations.empty() ? "" : ", ") + std::string(pair);
    }
  }
  for (const char* key : {"CompanyName", "FileDescription", "FileVersion", "InternalName",
                          "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion"}) {
    const std::string query = std::string("\\StringFileInfo\\040904b0\\") + key;
    // A key the table lacks gets no entry in texts at all, not an empty one.
    if (VerQueryValueA(block.data(), query.c_str(), &value, &length) && length > 0) {
      info.texts[key] = static_cast<const char*>(value);
    }
  }
  return info;
}

std::string ReadManifest(const std::string& program) {
  // Loading as a data file maps the program without running any of its code.
  const HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) {
    return std::string();
  }
  std::string manifest;
  const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
  if (found != nullptr) {
    const HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    if (loaded != nullptr && size != 0) {
      // Resource data carries no terminator, so its size sets the length. The copy has to come
      // before FreeLibrary, which ends the mapping the pointer leads into.
      manifest.assign(static_cast<const char*>(LockResource(loaded)), size);
    }
  }
  FreeLibrary(module);
  return manifest;
}

}  // namespace Test
}  // namespace Tarn
