// kelp.exe's version information and manifest, read back as Windows reads them: Explorer's
// properties show the first, and the second decides the rights and the Windows kelp runs as.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ProgramResources.h"
#include "tests/support/RunKelp.h"

namespace Tarn {
namespace {

using ::Tarn::Test::ReadManifest;
using ::Tarn::Test::ReadVersionInfo;
using ::Tarn::Test::VersionInfo;

TEST(ResourceTest, VersionInformationNamesTheRelease) {
  const VersionInfo info = ReadVersionInfo(::Tarn::Test::Shell::KelpExecutable());
  const std::string version = KELP_VERSION;
  EXPECT_EQ(info.fileVersion, version + ".0");
  EXPECT_EQ(info.productVersion, version + ".0");
  EXPECT_EQ(info.fileOs, 0x40004u);  // Windows NT, 32-bit interface and later
  EXPECT_EQ(info.fileType, 1u);      // an application
  EXPECT_EQ(info.translations, "0409 04b0");
  const std::map<std::string, std::string> expected = {
      {"CompanyName", "The Kelp developers"},
      {"FileDescription", "Extracts the .dat archives of the GPL, N2/N3/NL and N4 games"},
      {"FileVersion", version},
      {"InternalName", "kelp"},
      {"LegalCopyright", "Copyright (c) 2026 The Kelp developers"},
      {"OriginalFilename", "kelp.exe"},
      {"ProductName", "Kelp"},
      {"ProductVersion", version},
  };
  EXPECT_EQ(info.texts, expected);
}

TEST(ResourceTest, ManifestAsksForNoElevationAndNamesWindows7To11) {
  const std::string manifest = ReadManifest(::Tarn::Test::Shell::KelpExecutable());
  ASSERT_FALSE(manifest.empty());
  const auto holds = [&manifest](const std::string& text) {
    return manifest.find(text) != std::string::npos;
  };
  EXPECT_TRUE(holds("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"));
  for (const char* id : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",     // Windows 7
                         "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",     // Windows 8
                         "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",     // Windows 8.1
                         "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {  // Windows 10 and 11
    SCOPED_TRACE(id);
    EXPECT_TRUE(holds(std::string("<supportedOS Id=\"") + id + "\"/>"));
  }
  // Full paths keep their 259-character limit and names their ANSI code page.
  EXPECT_FALSE(holds("longPathAware"));
  EXPECT_FALSE(holds("activeCodePage"));
}

}  // namespace
}  // namespace Tarn
