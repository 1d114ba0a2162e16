// File and directory queries, case-insensitive comparison and directory listings.
#include <gtest/gtest.h>

#include <filesystem>
#include <locale>
#include <map>
#include <string>

#include "Util/DirectoryListing.h"
#include "Util/FileSystem.h"
#include "Util/Os.h"
#include "tests/support/ScratchDirectory.h"

namespace Tarn {
namespace Util {
namespace {

class FileSystemTest : public Test::ScratchDirectory {
 protected:
  // Name (last component) to directory flag of every entry of a listing.
  static std::map<std::string, bool> EntriesOf(const DirectoryListing& listing) {
    std::map<std::string, bool> entries;
    for (std::uint32_t i = 0; i < listing.Count(); ++i) {
      entries[listing.PathAt(i).FileName()] = listing.IsDirectoryAt(i);
    }
    return entries;
  }
};

TEST_F(FileSystemTest, FileAndDirectoryQueries) {
  WriteFile("file.dat", "x");
  std::filesystem::create_directory("dir");
  const struct {
    std::string path;
    bool isFile;
    bool isDirectory;
  } cases[] = {
      {"file.dat", true, false}, {Full("file.dat"), true, false}, {"dir", false, true},
      {"missing", false, false}, {"dir/missing", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.isFile, IsFile(c.path));
    EXPECT_EQ(c.isDirectory, IsDirectory(c.path));
  }
}

TEST(FileSystemCaseTest, CompareNoCaseGivesTheFirstDifference) {
  const struct {
    std::string a;
    std::string b;
    int expected;
  } cases[] = {
      {"DAT", "dat", 0},
      {"", "", 0},
      {"dat", "data", -1},
      {"data", "dat", 1},
      {"", "abc", -3},
      {"abc", "ABD", 'c' - 'd'},
      {"Z", "a", 'z' - 'a'},
      // Bytes from 128 up are negative, so they sort before ASCII; the classic locale folds none.
      {"\x80", "a", -128 - 'a'},
      {"a", "\xFF", 'a' + 1},
      {"\xC9", "\xE9", -55 - -23},
      {"x\xC9yz", "X\xC9Y", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(c.expected, CompareNoCase(c.a, c.b, std::locale::classic()));
  }
}

TEST(FileSystemCaseTest, ToLowerFoldsOnlyAToZInTheClassicLocale) {
  EXPECT_EQ("cars\\red.3do @[`{\xC9", ToLower("CARS\\Red.3DO @[`{\xC9", std::locale::classic()));
}

TEST_F(FileSystemTest, ListingHoldsEveryEntryButDots) {
  WriteFile("a.dat", "x");
  WriteFile("b", "");
  std::filesystem::create_directory("sub");
  const std::map<std::string, bool> expected = {{"a.dat", false}, {"b", false}, {"sub", true}};

  // Given with and without a trailing separator, the entries' paths come out the same.
  for (const std::string& name : {here, here + Os::kSeparator, std::string(".")}) {
    SCOPED_TRACE(name);
    const DirectoryListing listing{PathName(name)};
    EXPECT_EQ(expected, EntriesOf(listing));
    for (std::uint32_t i = 0; i < listing.Count(); ++i) {
      const PathName path = listing.PathAt(i);
      EXPECT_EQ(Full(path.FileName()), path.FullPath());
    }
  }
}

TEST_F(FileSystemTest, EmptyOrMissingDirectoriesListNothing) {
  std::filesystem::create_directory("empty");
  WriteFile("file", "x");
  for (const char* name : {"empty", "missing", "file"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(0u, DirectoryListing(PathName(name)).Count());
  }
}

TEST_F(FileSystemTest, RootIsListedWithoutADoubledSeparator) {
  const std::string root = std::filesystem::path(here).root_path().string();
  const DirectoryListing listing{PathName(root)};
  ASSERT_GT(listing.Count(), 0u);
  for (std::uint32_t i = 0; i < listing.Count(); ++i) {
    const PathName path = listing.PathAt(i);
    SCOPED_TRACE(path.FullPath());
    EXPECT_EQ(root + path.FileName(), path.FullPath());
    EXPECT_NE(".", path.FileName());
    EXPECT_NE("..", path.FileName());
  }
}

}  // namespace
}  // namespace Util
}  // namespace Tarn
