// Tests of the game directory: what a path designates and each assertion route.
#include "papy/PapyDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Util/Os.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/AssertionText.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThrownText.h"

namespace Tarn {
namespace Papy {
namespace {

using ::Tarn::Test::TempDir;
using ::Tarn::Test::ThrownText;
using Util::Os::kSeparator;

std::string Join(const std::string& a, const std::string& b) { return a + kSeparator + b; }

// The text of the first check of `expression` in the resolution; each route fails at its first.
std::string Assertion(const std::string& expression) {
  return ::Tarn::Test::AssertionText("papy/PapyDirectory.cpp", expression);
}

std::string Failure(const std::string& path) {
  return ThrownText<Util::XAssertion>([&] { PapyDirectory{path}; });
}

class PapyDirectoryTest : public ::testing::Test {
 protected:
  PapyDirectoryTest() {
    games = temp.Full("Games");
    gpl = Join(games, "GPL");
    std::filesystem::create_directories(gpl);
    ::Tarn::Test::WriteFile(gpl, "GPL.dat", "archive");
  }
  TempDir temp;
  std::string games;
  std::string gpl;
};

TEST_F(PapyDirectoryTest, MapsPathsToTheDirectoryTheyDesignate) {
  struct Row {
    std::string path;
    std::string name;
    std::string fullPath;
    std::string parent;
  };
  const std::string datFile = Join(gpl, "GPL.dat");
  const Row rows[] = {
      {gpl, "GPL", gpl, games},
      {datFile, "GPL", gpl, games},
      {Join(gpl, "none.dat"), "GPL", gpl, games},
      {Join(games, "New"), "New", Join(games, "New"), games},
      {Join(Join(games, "Old"), "a.dat"), "Old", Join(games, "Old"), games},
      // A missing name below a file: the directory holding that file.
      {Join(datFile, "x"), "GPL", gpl, games},
      // Both separators are taken on input.
      {games + "/GPL\\GPL.dat", "GPL", gpl, games},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const PapyDirectory directory(row.path);
    EXPECT_FALSE(directory.IsRoot());
    EXPECT_EQ(directory.Name(), row.name);
    EXPECT_EQ(directory.FullPath(), row.fullPath);
    EXPECT_EQ(directory.Parent(), row.parent);
  }
}

TEST_F(PapyDirectoryTest, DotIsTheCurrentDirectory) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(gpl);
  const PapyDirectory directory(".");
  std::filesystem::current_path(previous);
  EXPECT_FALSE(directory.IsRoot());
  EXPECT_EQ(directory.Name(), "GPL");
  EXPECT_EQ(directory.FullPath(), gpl);
  EXPECT_EQ(directory.Parent(), games);
}

TEST_F(PapyDirectoryTest, RootsKeepTheirSeparator) {
  // The root the temporary directory lies on: "/" or a drive such as "C:\".
  const std::string root = games.substr(0, games.find(kSeparator) + 1);
  const std::string belowRoot = games.substr(0, games.find(kSeparator, root.size()));

  const PapyDirectory rootDirectory(root);
  EXPECT_TRUE(rootDirectory.IsRoot());
  EXPECT_EQ(rootDirectory.Name(), root);
  EXPECT_EQ(rootDirectory.FullPath(), root);
  EXPECT_EQ(ThrownText<Util::XAssertion>([&] { rootDirectory.Parent(); }), Assertion("!Root"));

  // "C:" for a directory directly below a drive's root, "" below "/".
  EXPECT_EQ(PapyDirectory(belowRoot).Parent(), root.substr(0, root.size() - 1));

  // An existing directory written with a trailing separator has no last component either.
  const PapyDirectory trailing(games + kSeparator);
  EXPECT_TRUE(trailing.IsRoot());
  EXPECT_EQ(trailing.Name(), games + kSeparator);
  EXPECT_EQ(trailing.FullPath(), games + kSeparator);

  // Before the fix a missing name directly in a root lost the root's separator: "/" became "",
  // which resolves to nothing, and "C:\" became "C:", the current directory of drive C.
  const std::string missing = root + "kelp-no-such-directory-4711";
  ASSERT_FALSE(std::filesystem::exists(missing));
  const PapyDirectory inRoot(missing);
  EXPECT_FALSE(inRoot.IsRoot());
  EXPECT_EQ(inRoot.Name(), "kelp-no-such-directory-4711");
  EXPECT_EQ(inRoot.FullPath(), missing);
  EXPECT_TRUE(PapyDirectory(missing + ".dat").IsRoot());
}

TEST_F(PapyDirectoryTest, AssertsWhenThePathCannotDesignateADirectory) {
  struct Row {
    std::string path;
    std::string expression;
  };
  const std::string datFile = Join(gpl, "GPL.dat");
  const Row rows[] = {
      {Join(games, "New") + kSeparator, "path_sep[depth] != 0"},
      {Join(Join(Join(games, "a"), "b"), "c"), "attributes != 0xFFFFFFFF"},
      {Join(Join(datFile, "x"), "y"),
       "attributes != 0xFFFFFFFF && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(Failure(row.path), Assertion(row.expression));
  }
}

TEST_F(PapyDirectoryTest, FullPathsStopAt259Characters) {
  const std::size_t room = 259 - games.size() - 1;
  const std::string longest = Join(games, std::string(room, 'n'));
  EXPECT_EQ(PapyDirectory(longest).FullPath(), longest);
  EXPECT_EQ(Failure(longest + "n"), Assertion("result != 0 && result < sizeof(buf)"));
}

}  // namespace
}  // namespace Papy
}  // namespace Tarn
