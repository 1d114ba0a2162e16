// Resolving and splitting path names against the current directory.
#include "Util/PathName.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Util/Exception.h"
#include "Util/Os.h"
#include "tests/support/AssertionText.h"
#include "tests/support/ScratchDirectory.h"

namespace Tarn {
namespace Util {
namespace {

// What a PathName should report for one input. The split happens at the last separator and, within
// the file name, at the last dot: "a.b.c" gives base name "a.b" and extension "c". A path that
// ends with a separator is not split: its directory and extension are empty, and its file name and
// base name both hold the whole full path.
struct Split {
  std::string fullPath;
  std::string directory;
  std::string fileName;
  std::string baseName;
  std::string extension;
  std::string fullPathWithoutExtension;
  bool endsWithSeparator;
};

struct SplitCase {
  std::string input;
  Split expected;
};

// Compares field by field, so a failure shows which part of the split is wrong. The caller adds
// the input with SCOPED_TRACE, as the lines reported here are the same for every case.
void ExpectSplit(const Split& expected, const PathName& path) {
  EXPECT_EQ(expected.fullPath, path.FullPath());
  EXPECT_EQ(expected.directory, path.Directory());
  EXPECT_EQ(expected.fileName, path.FileName());
  EXPECT_EQ(expected.baseName, path.BaseName());
  EXPECT_EQ(expected.extension, path.Extension());
  EXPECT_EQ(expected.fullPathWithoutExtension, path.FullPathWithoutExtension());
  EXPECT_EQ(expected.endsWithSeparator, path.EndsWithSeparator());
}

// The tests expect relative names to resolve against `here`, so it has to be the current directory
// while they run.
class PathNameTest : public Test::ScratchDirectory {};

TEST_F(PathNameTest, SplitsResolvedPaths) {
  const std::string s(1, Os::kSeparator);
  const std::filesystem::path cwd(here);
  const std::string parent = cwd.parent_path().string();
  // The "." case expects this as both file name and base name with no extension, so the scratch
  // directory's own name must not contain a dot.
  const std::string leaf = cwd.filename().string();
  // "C:\" on Windows, "/" on POSIX; an entry there has the root without its separator as its
  // directory ("C:", or nothing).
  const std::string root = cwd.root_path().string();
  const std::string rootDirectory = root.substr(0, root.size() - 1);
  const std::string data = here + s + "data";

  const std::vector<SplitCase> cases = {
      {"data\\car.bin",
       {data + s + "car.bin", data, "car.bin", "car", "bin", data + s + "car", false}},
      {"data/car.bin",
       {data + s + "car.bin", data, "car.bin", "car", "bin", data + s + "car", false}},
      {".", {here, parent, leaf, leaf, "", here, false}},
      {root + "x.dat", {root + "x.dat", rootDirectory, "x.dat", "x", "dat", root + "x", false}},
      // A dot in a directory name is no extension.
      {"maps.old/readme",
       {here + s + "maps.old" + s + "readme", here + s + "maps.old", "readme", "readme", "",
        here + s + "maps.old" + s + "readme", false}},
      {".profile", {here + s + ".profile", here, ".profile", "", "profile", here + s, false}},
      {"a.b.c", {here + s + "a.b.c", here, "a.b.c", "a.b", "c", here + s + "a.b", false}},
      {root, {root, "", root, root, "", root, true}},
      {"data/", {data + s, "", data + s, data + s, "", data + s, true}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.input);
    ExpectSplit(c.expected, PathName(c.input));
    // The static function has to resolve an input exactly as the constructor does.
    EXPECT_EQ(c.expected.fullPath, PathName::FullPathOf(c.input));
  }
}

TEST_F(PathNameTest, DefaultIsTheCurrentDirectory) { EXPECT_EQ(here, PathName().FullPath()); }

TEST_F(PathNameTest, JoinsDirectoryNameAndExtension) {
  const std::string root = std::filesystem::path(here).root_path().string();
  // The root already ends with a separator and must not get a second one, while `here` below has
  // none and gets one. An empty extension adds no dot.
  EXPECT_EQ(root + "a.dat", PathName(PathName(root), "a", "dat").FullPath());
  EXPECT_EQ(Full("a"), PathName(PathName(here), "a", "").FullPath());
  EXPECT_EQ(Full("data") + Os::kSeparator + "b.txt",
            PathName(PathName("data/"), "b", "txt").FullPath());
}

TEST_F(PathNameTest, AssignmentResolvesAndReturnsTheResult) {
  PathName path("x");
  // The result is kept apart from `path`, so that both the assigned object and the returned value
  // are checked.
  const PathName result = (path = "y/z.q");
  EXPECT_EQ(Full("y") + Os::kSeparator + "z.q", path.FullPath());
  EXPECT_EQ("z", path.BaseName());
  EXPECT_EQ(path.FullPath(), result.FullPath());
  EXPECT_EQ("q", result.Extension());
}

TEST_F(PathNameTest, FullPathsStopAt259Characters) {
  // Fills the path to exactly 259 characters: if Full("") has 20, the name gets 239. One more "n"
  // makes 260, which must be refused.
  const std::string name(259 - Full("").size(), 'n');
  EXPECT_EQ(259u, PathName(name).FullPath().size());

  EXPECT_EQ(259u, PathName::FullPathOf(name).size());

  try {
    PathName tooLong(name + "n");
    FAIL() << "no exception for " << tooLong.FullPath();
  } catch (const XAssertion& e) {
    // The expected text quotes the condition as PathName.cpp spells it, so rewording that check
    // means changing it here and below.
    EXPECT_EQ(
        ::Tarn::Test::AssertionText("Util/PathName.cpp", "result != 0 && result < sizeof(buf)"),
        e.Text());
  }
  // The full path alone fails as the whole path name does.
  try {
    const std::string full = PathName::FullPathOf(name + "n");
    FAIL() << "no exception for " << full;
  } catch (const XAssertion& e) {
    EXPECT_EQ(
        ::Tarn::Test::AssertionText("Util/PathName.cpp", "result != 0 && result < sizeof(buf)"),
        e.Text());
  }
}

}  // namespace
}  // namespace Util
}  // namespace Tarn
