// End-to-end runs over names spelled in another case than on disk: kelp finds archives, folders
// and files whatever their case on every build, as Windows does, while the test that an output
// file lies inside the current directory compares the text exactly where the file system keeps
// case apart. The same runs give the same trees natively and under Wine.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Util/Os.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/DclWriter.h"
#include "tests/support/Files.h"
#include "tests/support/GameTags.h"
#include "tests/support/RunKelp.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tree.h"

namespace Tarn {
namespace {

namespace fs = std::filesystem;
using Test::Icr2Writer;
using Test::KelpRun;
using Test::kTag3DO4;
using Test::N4Writer;
using Test::Tree;
using Test::TreeOf;
using Util::Os::kSeparator;

const std::string kCompleted = "Kelp completed successfully\n";

std::string Join(const std::string& a, const std::string& b) { return a + kSeparator + b; }

class LetterCaseTest : public ::testing::Test {
 protected:
  // A fresh, empty directory `name` to run in.
  std::string NewWorkDirectory(const std::string& name) {
    const std::string directory = temp.Full(name);
    fs::create_directory(directory);
    return directory;
  }
  // `bytes` as the file `file` in the folder `folder`, both spelled as given; returns its path.
  std::string Archive(const std::string& folder, const std::string& file,
                      const std::string& bytes) {
    fs::create_directories(temp.Full(folder));
    return ::Tarn::Test::WriteFile(temp.Full(folder), file, bytes);
  }
  KelpRun Run(const std::string& work, const std::vector<std::string>& arguments) {
    return ::Tarn::Test::RunKelp(work, arguments, temp.Path());
  }
  static std::string Banner(const KelpRun& run, const std::string& work) {
    return ::Tarn::Test::ExpectedBanner(run, work);
  }
  void ExpectSuccess(const KelpRun& run, const std::string& work) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Banner(run, work) + kCompleted);
    EXPECT_EQ(run.err, "");
  }

  ::Tarn::Test::TempDir temp;
};

N4Writer SoundN4() {
  N4Writer archive;
  archive.AddStored("README.TXT", "n4 readme\n")
      .AddCompressed("cars\\red.3do",
                     ::Tarn::Test::DclWriter(0, 4).Literals("red car ").Copy(8, 8).End().String(),
                     16);
  return archive;
}

const Tree kSoundN4Tree = {
    {"README.TXT", "n4 readme\n"}, {"cars", "<dir>"}, {"cars/red.3do", "red car red car "}};

// The directory route forms <folder>/<folder's name>.dat; on a disc copied from Windows the
// archive is often spelled otherwise. Messages name the archive as the tool formed its name.
TEST_F(LetterCaseTest, TheDirectoryRouteFindsTheArchiveInAnyCase) {
  Icr2Writer countZero;
  countZero.Add("A.TXT", "a");
  countZero.count = 0;
  struct Row {
    std::string folder;
    std::string file;
    std::string bytes;
    Tree tree;
    std::string error;  // after "A possible error was found in file <folder>/<folder>.dat\n"
  };
  const Row rows[] = {
      {"GPL",
       "gpl.dat",
       Icr2Writer().Add("CAR.3DO", kTag3DO4 + "car").Bytes(),
       {{"CAR.3DO", kTag3DO4 + "car"}},
       ""},
      {"N4", "n4.DAT", SoundN4().Bytes(), kSoundN4Tree, ""},
      {"Broken", "BROKEN.Dat", countZero.Bytes(), {}, "ICR2 dat file subfile count error\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder + "/" + row.file);
    Archive(row.folder, row.file, row.bytes);
    const std::string work = NewWorkDirectory("work-" + row.folder);
    const KelpRun run = Run(work, {temp.Full(row.folder)});
    if (row.error.empty()) {
      ExpectSuccess(run, work);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, Banner(run, work));
      EXPECT_EQ(run.err, "A possible error was found in file " +
                             Join(temp.Full(row.folder), row.folder + ".dat") + "\n" + row.error);
    }
    EXPECT_EQ(TreeOf(work), row.tree);
  }
}

TEST_F(LetterCaseTest, AnArchiveNamedInAnotherCaseIsFound) {
  const std::string archive = Archive("Games", "N4.DAT", SoundN4().Bytes());
  N4Writer unknownMethod;
  unknownMethod.AddStored("a.txt", "a");
  unknownMethod.Record(0).method = 3;
  Archive("Games", "BAD.DAT", unknownMethod.Bytes());

  const std::string work = NewWorkDirectory("work");
  ExpectSuccess(Run(work, {Join(temp.Full("games"), "n4.dat")}), work);
  EXPECT_EQ(TreeOf(work), kSoundN4Tree);

  // Named as typed, not as found.
  const std::string typed = Join(temp.Full("GAMES"), "Bad.dat");
  const std::string other = NewWorkDirectory("other");
  const KelpRun run = Run(other, {typed});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "A possible error was found in file " + typed +
                         "\nN4 dat file unknown compression method\n");
  EXPECT_EQ(TreeOf(other), Tree());
}

// One folder spelled several ways by the members, or already on disk in another case, is one
// folder; a file named again in another case is replaced and keeps the name it has on disk.
TEST_F(LetterCaseTest, NamesThatDifferOnlyInCaseAreOneFile) {
  const std::string archive = Archive("Mixed", "mixed.dat",
                                      N4Writer()
                                          .AddStored("Cars\\a", "a")
                                          .AddStored("CARS\\b", "b")
                                          .AddStored("cars\\A", "a again")
                                          .AddStored("README.TXT", "first")
                                          .AddStored("readme.txt", "second")
                                          .AddStored("DATA\\new.txt", "new")
                                          .Bytes());
  const std::string work = NewWorkDirectory("work");
  fs::create_directory(Join(work, "Data"));
  ::Tarn::Test::WriteFile(Join(work, "Data"), "old.txt", "old");

  ExpectSuccess(Run(work, {archive}), work);
  EXPECT_EQ(TreeOf(work), Tree({{"Cars", "<dir>"},
                                {"Cars/a", "a again"},
                                {"Cars/b", "b"},
                                {"README.TXT", "second"},
                                {"Data", "<dir>"},
                                {"Data/old.txt", "old"},
                                {"Data/new.txt", "new"}}));
}

// A link found under another spelling is a link all the same: a folder that is one refuses the
// member, a file that is one is replaced, and nothing outside the folder is touched.
TEST_F(LetterCaseTest, LinksFoundInAnotherCaseAreTreatedAsLinks) {
  const std::string outside = NewWorkDirectory("outside");
  const std::string victim = ::Tarn::Test::WriteFile(outside, "victim", "victim's bytes");
  const std::string work = NewWorkDirectory("work");
  std::error_code error;
  fs::create_directory_symlink(outside, Join(work, "Cars"), error);
  if (!error) {
    fs::create_symlink(victim, Join(work, "README.TXT"), error);
  }
  if (error) {
    GTEST_SKIP() << "symbolic links cannot be made here";  // Wine grants no such privilege
  }
  const KelpRun replaced = Run(
      work, {Archive("Link", "link.dat", N4Writer().AddStored("readme.txt", "member").Bytes())});
  ExpectSuccess(replaced, work);
  EXPECT_FALSE(fs::is_symlink(Join(work, "README.TXT")));
  EXPECT_EQ(::Tarn::Test::ReadFile(Join(work, "README.TXT")), "member");

  const KelpRun refused =
      Run(work, {Archive("Into", "into.dat", N4Writer().AddStored("CARS\\x", "x").Bytes())});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "Refusing to write subfile CARS\\x: not a file name inside the current directory\n");
  EXPECT_EQ(TreeOf(outside), Tree({{"victim", "victim's bytes"}}));
}

// The way back into the current folder through another spelling of its name ends in that folder
// where the file system ignores case; where it keeps case apart the text names another folder,
// and the name is refused even though a lookup in any case would find the current one.
TEST_F(LetterCaseTest, ClimbingBackInUnderAnotherSpellingIsRefusedWhereCaseCounts) {
  const std::string archive =
      Archive("Up", "up.dat", N4Writer().AddStored("..\\OUT\\x", "x").Bytes());
  const std::string work = NewWorkDirectory("out");
  const KelpRun run = Run(work, {archive});
  if (Util::Os::kNamesIgnoreCase) {
    ExpectSuccess(run, work);
    EXPECT_EQ(TreeOf(work), Tree({{"x", "x"}}));
  } else {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, Banner(run, work));
    EXPECT_EQ(run.err,
              "Refusing to write subfile ..\\OUT\\x: not a file name inside the current "
              "directory\n");
    EXPECT_EQ(TreeOf(work), Tree());
  }
  EXPECT_FALSE(fs::exists(temp.Full("OUT")) && !fs::equivalent(temp.Full("OUT"), work));
}

}  // namespace
}  // namespace Tarn
