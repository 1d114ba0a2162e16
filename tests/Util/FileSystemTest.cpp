// File and directory queries, case-insensitive comparison and directory listings.
#include <gtest/gtest.h>

#include <filesystem>
#include <locale>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Util/DirectoryListing.h"
#include "Util/Exception.h"
#include "Util/FileSystem.h"
#include "Util/Os.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/TmpfsMounts.h"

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

  // What MakeFolders(path) throws: its text, and the system's text of its reason (empty for
  // none).
  static std::pair<std::string, std::string> MakeFoldersFailure(const std::string& path) {
    try {
      MakeFolders(path);
    } catch (const XFileOpen& failure) {
      char reason[256];
      const bool given = failure.ErrorCode() != 0 &&
                         Os::ErrorText(failure.ErrorCode(), reason, sizeof(reason)) != 0;
      return {failure.Text(), given ? reason : ""};
    }
    return {"[no exception]", ""};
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

TEST(FileSystemPathTest, ParentFoldersAreThePrefixesBeforeEachSeparatorFromTheTop) {
  const struct {
    std::string path;
    std::string::size_type shortest;
    std::vector<std::string> expected;
  } cases[] = {
      {"a/b/c.txt", 1, {"a", "a/b"}},
      {"a\\b/c\\d", 1, {"a", "a\\b", "a\\b/c"}},
      {"c.txt", 1, {}},
      {"", 1, {}},
      // The root's separator makes no empty folder, and a separator at the end no extra one.
      {"/x/y", 1, {"/x"}},
      {"/", 1, {}},
      {"a/b/", 1, {"a", "a/b"}},
      {"C:\\games\\n4.dat", 1, {"C:", "C:\\games"}},
      // Folders shorter than `shortest` are left out: here the root /out and what is above it.
      {"/out/cars/red/car.3do", 5, {"/out/cars", "/out/cars/red"}},
      {"/out/car.3do", 5, {}},
      {"/x/y", 0, {"/x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " from " + std::to_string(c.shortest));
    EXPECT_EQ(c.expected, ParentFolders(c.path, c.shortest));
  }
}

TEST_F(FileSystemTest, MakeFoldersMakesEveryMissingLevelAndKeepsWhatStands) {
  const std::string sep(1, Os::kSeparator);
  std::filesystem::create_directory("old");
  WriteFile("old" + sep + "file", "kept");
  for (const std::string& path :
       {Full("a" + sep + "b" + sep + "c"), Full("a" + sep + "b" + sep + "c"),
        Full("old" + sep + "new" + sep), Full("old")}) {
    SCOPED_TRACE(path);
    MakeFolders(path);
    EXPECT_TRUE(IsDirectory(path));
  }
  EXPECT_TRUE(IsDirectory(Full("a" + sep + "b")));
  EXPECT_EQ("kept", ReadFile("old" + sep + "file"));
}

TEST_F(FileSystemTest, MakeFoldersNamesTheLevelThatCouldNotBeMade) {
  const std::string sep(1, Os::kSeparator);
  WriteFile("file", "kept");
  // A file in the way of a folder: the level below it fails, with the system's reason.
  const std::string below = Full("file" + sep + "sub");
  const auto failure = MakeFoldersFailure(below + sep + "deeper");
  EXPECT_EQ("Couldn't open " + below + "\n", failure.first);
  EXPECT_NE("", failure.second);
  // A file at the path itself is the caller's to report.
  MakeFolders(Full("file"));
  EXPECT_EQ("kept", ReadFile("file"));
}

TEST_F(FileSystemTest, MakeFoldersGivesTheCreationsReasonNotALaterQuerysOne) {
  ::Tarn::Test::TmpfsMounts mounts;
  if (!mounts.Mount(Full("ro"), "ro")) {
    GTEST_SKIP() << ::Tarn::Test::TmpfsMounts::kCannot;
  }
  const std::string sep(1, Os::kSeparator);
  const std::string level = Full("ro" + sep + "new");
  const auto failure = MakeFoldersFailure(level + sep + "deeper");
  EXPECT_EQ("Couldn't open " + level + "\n", failure.first);
  EXPECT_EQ("Read-only file system", failure.second);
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
