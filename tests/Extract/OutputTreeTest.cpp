// What the output tree does with what already stands in the folder: links at a file's name or in
// its path, hard links, FIFOs, files open elsewhere, and the temporary names it writes through.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Extract/OutputTree.h"
#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/Os.h"
#include "Util/SPtr.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/Exchange.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThrownText.h"
#include "tests/support/Tree.h"

namespace Tarn {
namespace {

namespace fs = std::filesystem;
using Extract::OutputTree;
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

// Told pieces, a large file's write can be shown as it goes: each piece told once it is written,
// the whole file told exactly once, whether it is new or replaces a file.
TEST_F(OutputTreeTest, APieceCallbackIsToldEachPieceOfTheFileOnce) {
  constexpr std::uint32_t kPiece = OutputTree::kWritePiece;
  ::Tarn::Test::WriteFile(work, "old.bin", "old bytes");
  OutputTree tree(work);
  for (const std::uint32_t size : {0u, 100u, kPiece, 2 * kPiece + 1}) {
    std::string bytes(size, 'p');
    for (std::uint32_t i = 0; i < size; i += 4099) {
      bytes[i] = static_cast<char>('a' + i % 26);
    }
    std::vector<std::uint32_t> expected(size / kPiece, kPiece);
    if (size % kPiece != 0) {
      expected.push_back(size % kPiece);
    }
    // A new file, and one that replaces another.
    for (const std::string& name :
         {"new" + std::to_string(size) + ".bin", std::string("old.bin")}) {
      SCOPED_TRACE(name);
      std::vector<std::uint32_t> pieces;
      tree.Write(name, bytes.data(), size,
                 [&pieces](std::uint32_t count) { pieces.push_back(count); });
      EXPECT_EQ(pieces, expected);
      const Tree written = TreeOf(work);
      EXPECT_TRUE(written.count(name) != 0 && written.at(name) == bytes);
      for (const auto& entry : written) {
        EXPECT_FALSE(OutputTree::IsTemporaryName(entry.first)) << entry.first;
      }
    }
  }
}

// The tree knows its folder's names from the first write into it; a file that another makes
// after that, at the name a member is written to, is still replaced whole, not kept or cut.
TEST_F(OutputTreeTest, AFileThatAppearsAtTheNameWhileTheRunGoesOnIsReplacedWhole) {
  OutputTree tree(work);
  tree.Write("first.txt", "first", 5);
  ::Tarn::Test::WriteFile(work, "late.txt", std::string(1000, 'l'));
  tree.Write("late.txt", "member", 6);
  EXPECT_EQ(TreeOf(work), Tree({{"first.txt", "first"}, {"late.txt", "member"}}));
}

// kelpx extract -k looked for the file before it wrote the member, then replaced whatever stood
// at the name by then: a file another program made in between was lost. Keeping, the tree names
// its file only where nothing stands, as the system itself checks at that moment.
TEST_F(OutputTreeTest, KeepingExistingFilesKeepsOneThatAppearsWhileTheRunGoesOn) {
  ::Tarn::Test::WriteFile(work, "old.txt", "old");
  OutputTree tree(work);
  tree.KeepExisting();
  EXPECT_TRUE(tree.Write("first.txt", "first", 5));
  ::Tarn::Test::WriteFile(work, "late.txt", "theirs");
  EXPECT_FALSE(tree.Write("late.txt", "member", 6));
  EXPECT_FALSE(tree.Write("old.txt", "member", 6));
  const std::unique_ptr<OutputTree> beside = tree.Beside();
  ::Tarn::Test::WriteFile(work, "later.txt", "theirs too");
  EXPECT_FALSE(beside->Write("later.txt", "member", 6));
  EXPECT_TRUE(beside->Write("new.txt", "new", 3));
  EXPECT_EQ(TreeOf(work), Tree({{"first.txt", "first"},
                                {"late.txt", "theirs"},
                                {"later.txt", "theirs too"},
                                {"new.txt", "new"},
                                {"old.txt", "old"}}));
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

// Every run once named its temporary files ~kelp1.tmp, ~kelp2.tmp, ... and took any
// ~kelp<digits>.tmp for a leftover: now a name holds the writer's process number and a count.
TEST_F(OutputTreeTest, TemporaryNamesAreExactlyTheFormsTheWriterMakes) {
  const struct {
    const char* name;
    bool temporary;
  } rows[] = {
      {"~kelp4242-1.tmp", true},      {"~kelp1-982.tmp", true},  {"~4242-17", true},
      {"~kelp1.tmp", false},          {"~kelp0042.tmp", false},  {"~kelp04242-1.tmp", false},
      {"~kelp4242-01.tmp", false},    {"~kelp-1.tmp", false},    {"~kelp4242-.tmp", false},
      {"~kelp4242-1.tmp.bak", false}, {"kelp4242-1.tmp", false}, {"~KELP4242-1.TMP", false},
      {"~4242-17x", false},           {"~4242", false},          {"~", false}};
  for (const auto& row : rows) {
    EXPECT_EQ(OutputTree::IsTemporaryName(row.name), row.temporary) << row.name;
  }
}

// A member named like a temporary file was written, and the next run into its folder removed it
// as a leftover; in parallel it also stood in the way of the writers' own files.
TEST_F(OutputTreeTest, AMemberNamedLikeATemporaryFileIsRefusedInAnyCase) {
  for (const std::string name : {"~kelp1-1.tmp", "cars\\~kelp77-3.tmp", "~KELP1-2.TMP", "~5-6"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(::Tarn::Test::ThrownText<Util::XUsage>([&] { Write(name, "member"); }),
              Refusal(name));
  }
  // Names of the old form are no longer the writer's: they are ordinary files.
  Write("~kelp1.tmp", "member");
  EXPECT_EQ(TreeOf(work), Tree({{"~kelp1.tmp", "member"}}));
}

// Leftover removal deleted the file another run was about to move into place, any name that
// merely looked like a temporary file (~kelp0042.tmp), and followed a link standing at such a
// name, or a linked folder, out of the output folder.
TEST_F(OutputTreeTest, LeftoverRemovalTakesOnlyFilesADeadWriterLeft) {
  ::Tarn::Test::WriteFile(work, "~kelp99999-1.tmp", "cut");
  const std::string busy = ::Tarn::Test::WriteFile(work, "~kelp99999-2.tmp", "being written");
  ::Tarn::Test::WriteFile(work, "~kelp0042.tmp", "the user's");
  ::Tarn::Test::WriteFile(work, "~kelp1.tmp", "the user's");
  fs::create_directory(work + kSeparator + "~kelp99999-3.tmp");
  ::Tarn::Test::WriteFile(outside, "~kelp99999-5.tmp", "elsewhere");
  const bool links =
      Link(outside + kSeparator + "victim", "~kelp99999-4.tmp") && Link(outside, "elsewhere", true);
  {
    const Util::SPtr<Util::BinaryFile> writer(Util::BinaryFile::OpenUpdate(busy));
    OutputTree tree(work);
    tree.RemoveLeftovers("member.txt");
    if (links) {
      EXPECT_EQ(::Tarn::Test::ThrownText<Util::XUsage>(
                    [&] { tree.RemoveLeftovers("elsewhere\\member.txt"); }),
                Refusal("elsewhere\\member.txt"));
    }
  }
  std::vector<std::string> expected = {"~kelp0042.tmp", "~kelp1.tmp", "~kelp99999-2.tmp",
                                       "~kelp99999-3.tmp"};
  if (links) {
    expected = {"elsewhere",        "~kelp0042.tmp",    "~kelp1.tmp",
                "~kelp99999-2.tmp", "~kelp99999-3.tmp", "~kelp99999-4.tmp"};
    EXPECT_TRUE(fs::is_symlink(work + kSeparator + "~kelp99999-4.tmp"));
  }
  EXPECT_EQ(::Tarn::Test::NamesIn(work), expected);
  EXPECT_EQ(::Tarn::Test::ReadFile(busy), "being written");
  EXPECT_EQ(TreeOf(outside),
            Tree({{"victim", "victim's bytes"}, {"~kelp99999-5.tmp", "elsewhere"}}));
}

// Each folder was checked once and then trusted by its path: a folder exchanged for a link to
// another place once it held some files sent every later file there.
TEST_F(OutputTreeTest, AFolderExchangedForALinkWhileWrittenIntoRedirectsNothing) {
  const std::string sub = work + kSeparator + "sub";
  const std::string swap = work + kSeparator + "swap";
  if (!Link(outside, "swap", true)) {
    GTEST_SKIP() << kNoLinks;
  }
  OutputTree tree(work);
  tree.Write("sub\\first.txt", "first", 5);
  if (!::Tarn::Test::ExchangeNames(sub, swap) || !::Tarn::Test::ExchangeNames(sub, swap)) {
    GTEST_SKIP() << "names cannot be exchanged here";
  }
  std::atomic<bool> done{false};
  std::atomic<unsigned> exchanges{0};
  std::thread exchanger([&] {
    while (!done && exchanges < 20000) {
      if (::Tarn::Test::ExchangeNames(sub, swap)) {
        ++exchanges;
      }
    }
  });
  unsigned written = 0;
  for (unsigned i = 0; i < 3000; ++i) {
    const std::string name = "sub\\f" + std::to_string(i) + ".txt";
    try {
      tree.Write(name, name.data(), static_cast<std::uint32_t>(name.size()));
      ++written;
    } catch (const Util::Exception&) {
      // Refused or not made while the names stood exchanged: either is sound.
    }
  }
  done = true;
  exchanger.join();
  EXPECT_GE(exchanges.load(), 1000u);
  EXPECT_EQ(written, 3000u);
  EXPECT_EQ(TreeOf(outside), Tree({{"victim", "victim's bytes"}}));
}

// kelpx's writing threads each opened the root again by its path once the run had started: a
// root renamed and replaced by a link meanwhile sent those threads' files to where the link
// led. A tree beside the run's shares the root as the run opened it.
TEST_F(OutputTreeTest, ATreeBesideTheRunsWritesIntoTheRootAsTheRunOpenedIt) {
  const std::string moved = temp.Full("moved");
  OutputTree tree(work, true);
  tree.Write("first.txt", "first", 5);
  std::error_code error;
  fs::rename(work, moved, error);
  if (error) {
    GTEST_SKIP() << "a held folder cannot be renamed here";
  }
  fs::create_directory_symlink(outside, work, error);
  if (error) {
    GTEST_SKIP() << kNoLinks;
  }
  const std::unique_ptr<OutputTree> beside = tree.Beside();
  beside->Write("second.txt", "second", 6);
  beside->Write("sub\\third.txt", "third", 5);
  EXPECT_EQ(TreeOf(moved), Tree({{"first.txt", "first"},
                                 {"second.txt", "second"},
                                 {"sub", "<dir>"},
                                 {"sub/third.txt", "third"}}));
  EXPECT_EQ(TreeOf(outside), Tree({{"victim", "victim's bytes"}}));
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
