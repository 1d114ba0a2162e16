// What the output tree does with what already stands in the folder: links at a file's name or in
// its path, hard links, FIFOs, files open elsewhere, and the temporary names it writes through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "Kelp/OutputTree.h"
#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/Os.h"
#include "Util/SPtr.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThrownText.h"
#include "tests/support/Tree.h"

namespace Tarn {
namespace {

namespace fs = std::filesystem;
using Kelp::OutputTree;
using ::Tarn::Test::TempDir;
using ::Tarn::Test::Tree;
using ::Tarn::Test::TreeOf;
using Util::Os::kSeparator;

class OutputTreeTest : public ::testing::Test {
 protected:
  OutputTreeTest() : work(temp.Full("work")), outside(temp.Full("outside")) {
    fs::create_directory(work);
    fs::create_directory(outside);
    ::Tarn::Test::WriteFile(outside, "victim", "victim's bytes");
  }

  void Write(const std::string& name, const std::string& bytes) {
    OutputTree tree(work);
    tree.Write(name, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }

  // Symbolic links need a privilege on Windows that Wine does not grant; there they are skipped.
  bool Link(const std::string& target, const std::string& name, bool directory = false) {
    std::error_code error;
    if (directory) {
      fs::create_directory_symlink(target, work + kSeparator + name, error);
    } else {
      fs::create_symlink(target, work + kSeparator + name, error);
    }
    return !error;
  }

  std::string Refusal(const std::string& shown) const {
    return "Refusing to write subfile " + shown +
           ": not a file name inside the current directory\n";
  }

  TempDir temp;
  const std::string work;
  const std::string outside;
};

const char kNoLinks[] = "symbolic links cannot be made here";

TEST_F(OutputTreeTest, WritesNewAndReplacesExistingFilesLeavingNoTemporaryFile) {
  ::Tarn::Test::WriteFile(work, "long.txt", std::string(1000, 'o'));
  Write("long.txt", "short");
  Write("new.txt", "new");
  Write("sub\\empty.txt", "");
  EXPECT_EQ(
      TreeOf(work),
      Tree({{"long.txt", "short"}, {"new.txt", "new"}, {"sub", "<dir>"}, {"sub/empty.txt", ""}}));
}

TEST_F(OutputTreeTest, ALinkAtTheFileNameIsReplacedAndItsTargetUntouched) {
  const std::string missing = outside + kSeparator + "created";
  if (!Link(outside + kSeparator + "victim", "readme.txt") || !Link(missing, "dangling.txt")) {
    GTEST_SKIP() << kNoLinks;
  }
  Write("readme.txt", "member");
  Write("dangling.txt", "member too");
  EXPECT_EQ(TreeOf(work), Tree({{"dangling.txt", "member too"}, {"readme.txt", "member"}}));
  EXPECT_FALSE(fs::is_symlink(work + kSeparator + "readme.txt"));
  EXPECT_EQ(TreeOf(outside), Tree({{"victim", "victim's bytes"}}));
}

TEST_F(OutputTreeTest, AHardLinkedFileGetsANewBodyAndItsOtherNameKeepsTheOldBytes) {
  fs::create_hard_link(outside + kSeparator + "victim", work + kSeparator + "shared.bin");
  Write("shared.bin", "member");
  EXPECT_EQ(TreeOf(work), Tree({{"shared.bin", "member"}}));
  EXPECT_EQ(TreeOf(outside), Tree({{"victim", "victim's bytes"}}));
}

// Folders the tree made itself are trusted; a link the user or an attacker left is not, at any
// level between the root and the file.
TEST_F(OutputTreeTest, AFolderThatIsALinkRefusesTheMemberBeforeAnythingIsWritten) {
  fs::create_directory(work + kSeparator + "real");
  if (!Link(outside, "cars", true) ||
      !Link(outside, "real" + std::string(1, kSeparator) + "deep", true)) {
    GTEST_SKIP() << kNoLinks;
  }
  for (const std::string name : {"cars\\body.3do", "cars\\new\\x.3do", "real\\deep\\x.3do"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(::Tarn::Test::ThrownText<Util::XUsage>([&] { Write(name, "member"); }),
              Refusal(name));
  }
  EXPECT_EQ(TreeOf(outside), Tree({{"victim", "victim's bytes"}}));
}

TEST_F(OutputTreeTest, AFifoAtTheFileNameIsReplacedWithoutBeingOpened) {
  // mkfifo(1) is POSIX's; the separator tells the builds apart.
  if (kSeparator != '/' ||
      std::system(("mkfifo '" + work + "/pipe.bin' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no FIFOs here";
  }
  Write("pipe.bin", "member");
  EXPECT_EQ(TreeOf(work), Tree({{"pipe.bin", "member"}}));
}

// The archive being read, or a file a game holds open, is open without sharing: it stays whole.
TEST_F(OutputTreeTest, AFileOpenElsewhereWithoutSharingFailsToOpenAndStaysWhole) {
  const std::string held = ::Tarn::Test::WriteFile(work, "held.dat", "held bytes");
  {
    const Util::SPtr<Util::BinaryFile> holder(Util::BinaryFile::OpenUpdate(held));
    EXPECT_EQ(::Tarn::Test::ThrownText<Util::XFileOpen>([&] { Write("held.dat", "member"); }),
              "Couldn't open " + held + "\n");
  }
  // Read once the holder is gone: Windows lets nobody else read the file while it is held.
  EXPECT_EQ(TreeOf(work), Tree({{"held.dat", "held bytes"}}));
}

TEST_F(OutputTreeTest, TemporaryNamesAreToldFromOtherNames) {
  const struct {
    const char* name;
    bool temporary;
  } rows[] = {{"~kelp1.tmp", true},  {"~kelp982.tmp", true}, {"~kelp.tmp", false},
              {"~kelpx.tmp", false}, {"kelp1.tmp", false},   {"~kelp1.tmp.bak", false}};
  for (const auto& row : rows) {
    EXPECT_EQ(OutputTree::IsTemporaryName(row.name), row.temporary) << row.name;
  }
}

// Every run uses the same temporary names, so a clean-up after a killed run must not take the
// file another run is writing right now.
TEST_F(OutputTreeTest, ALeftoverIsRemovedButATemporaryFileBeingWrittenStays) {
  const std::string left = ::Tarn::Test::WriteFile(work, "~kelp1.tmp", "cut");
  const std::string busy = ::Tarn::Test::WriteFile(work, "~kelp2.tmp", "being written");
  {
    const Util::SPtr<Util::BinaryFile> writer(Util::BinaryFile::OpenUpdate(busy));
    EXPECT_TRUE(OutputTree::RemoveLeftover(left));
    EXPECT_FALSE(OutputTree::RemoveLeftover(busy));
  }
  EXPECT_EQ(TreeOf(work), Tree({{"~kelp2.tmp", "being written"}}));
}

TEST_F(OutputTreeTest, AllLevelsAreCreatedOnlyWhenAskedFor) {
  OutputTree all(work + kSeparator + "new" + kSeparator + "root", true);
  all.Write("c\\d\\x.txt", "x", 1);
  EXPECT_EQ(TreeOf(work + kSeparator + "new"), Tree({{"root", "<dir>"},
                                                     {"root/c", "<dir>"},
                                                     {"root/c/d", "<dir>"},
                                                     {"root/c/d/x.txt", "x"}}));
  OutputTree one(work);
  EXPECT_EQ(::Tarn::Test::ThrownText<Util::XFileOpen>([&] { one.Write("p\\q\\x.txt", "x", 1); }),
            "Couldn't open " + work + kSeparator + "p" + kSeparator + "q" + kSeparator + "x.txt\n");
}

}  // namespace
}  // namespace Tarn
