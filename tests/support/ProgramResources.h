// Reads a Windows program's version information and manifest back from its file, through the
// calls Windows itself uses (ProgramResourcesWin32.cpp; there is no POSIX side).
#pragma once

#include <map>
#include <string>

namespace Tarn {
namespace Test {

struct VersionInfo {
  // The fixed part's file and product versions, as "major.minor.patch.build".
  std::string fileVersion;
  std::string productVersion;
  // The fixed part's operating system and file type fields.
  unsigned long fileOs = 0;
  unsigned long fileType = 0;
  // The texts of the US English, Unicode string table, by key; the language-and-code-page pairs
  // of the translation table as "0409 04b0".
  std::map<std::string, std::string> texts;
  std::string translations;
};

// Empty fields when the program has no version information.
VersionInfo ReadVersionInfo(const std::string& program);
// The manifest Windows reads when it starts the program (resource type 24, id 1); empty when
// there is none.
std::string ReadManifest(const std::string& program);

}  // namespace Test
}  // namespace Tarn
