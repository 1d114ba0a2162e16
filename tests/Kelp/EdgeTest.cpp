// kelp at the edges of its promises: a current folder it cannot name, a standard output that
// loses the last line, names that are not files, archives past 4 GiB, a large compressed member's
// memory, two runs at once and a killed run. What needs a POSIX shell (FIFOs, closed streams,
// background runs, kill) is skipped on the Windows build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Extract/OutputTree.h"
#include "Extract/Version.h"
#include "Util/Os.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/DclWriter.h"
#include "tests/support/Files.h"
#include "tests/support/InProcessKelp.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/RunKelp.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tree.h"

namespace Tarn {
namespace {

namespace fs = std::filesystem;
using ::Tarn::Test::KelpRun;
using ::Tarn::Test::N4Writer;
using ::Tarn::Test::RunKelp;
using ::Tarn::Test::TempDir;
using ::Tarn::Test::Tree;
using ::Tarn::Test::TreeOf;
using Util::Os::kSeparator;

const char kNoShell[] = "needs a POSIX shell";
const std::string kCompleted = "Kelp completed successfully\n";

class EdgeTest : public ::testing::Test {
 protected:
  EdgeTest()
      : work(temp.Full("work")),
        pathAssertion(::Tarn::Test::AssertionText("Util/PathName.cpp",
                                                  "result != 0 && result < sizeof(buf)")) {
    fs::create_directory(work);
  }

  static bool HasPosixShell() { return kSeparator == '/'; }

  // Runs `line` with sh in `directory`; its output goes to out.txt and err.txt in the temporary
  // folder, outside every tree a test looks at.
  KelpRun Shell(const std::string& directory, const std::string& line) {
    const std::string out = temp.Full("out.txt");
    const std::string err = temp.Full("err.txt");
    const std::string command = "cd " + ::Tarn::Test::Shell::Quote(directory) + " && (" + line +
                                ") >" + ::Tarn::Test::Shell::Quote(out) + " 2>" +
                                ::Tarn::Test::Shell::Quote(err);
    const int result = std::system(command.c_str());
    return KelpRun{::Tarn::Test::Shell::ExitStatus(result), ::Tarn::Test::ReadFile(out),
                   ::Tarn::Test::ReadFile(err)};
  }

  static std::string Kelp() {
    return ::Tarn::Test::Shell::Quote(::Tarn::Test::Shell::KelpExecutable());
  }

  std::string Archive(const std::string& name, const std::string& bytes) {
    return ::Tarn::Test::WriteFile(temp.Path(), name, bytes);
  }

  static std::string Banner(const std::string& folder) {
    return std::string("Kelp ") + ::Tarn::Extract::Version() +
           ::Tarn::Test::BannerAfterVersion(folder);
  }

  TempDir temp;
  const std::string work;
  const std::string pathAssertion;
};

// A backslash in the current folder's own name was a character to some calls and a separator
// to others: the banner named one folder and the files went to another, created for them.
TEST_F(EdgeTest, ACurrentFolderWithABackslashIsRefusedBeforeAnythingIsRead) {
  if (!HasPosixShell()) {
    GTEST_SKIP() << "no backslash can stand in a Windows name";
  }
  const std::string folder = work + "/out\\sub";
  fs::create_directory(folder);
  const std::string archive = Archive("a.dat", N4Writer().AddStored("x.txt", "x").Bytes());
  const KelpRun run = RunKelp(folder, {archive}, temp.Path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, Banner(folder));
  EXPECT_EQ(run.err, "Refusing to extract into " + folder +
                         ": a backslash in its path cannot be named exactly\n");
  EXPECT_EQ(TreeOf(work), Tree({{"out\\sub", "<dir>"}}));
}

// The banner named the current folder byte for byte: a line break in its name split the one line
// in two, and an escape sequence reached the terminal as a command.
TEST_F(EdgeTest, ControlCharactersInTheCurrentFoldersNameAreShownEscapedInTheBanner) {
  if (!HasPosixShell()) {
    GTEST_SKIP() << "no control character can stand in a Windows name";
  }
  const std::string folder = work + "/out\nsub\x1b[2J";
  fs::create_directory(folder);
  const std::string archive = Archive("a.dat", N4Writer().AddStored("x.txt", "x").Bytes());
  const KelpRun run = RunKelp(folder, {archive}, temp.Path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Banner(work + "/out\\x0asub\\x1b[2J") + kCompleted);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(TreeOf(folder), Tree({{"x.txt", "x"}}));
}

// A game prototype resolved "." while the program started, so kelp died before main with an
// uncaught exception and status 134.
TEST_F(EdgeTest, ACurrentFolderThatCannotBeResolvedEndsWithTheAssertionAfterTheBanner) {
  if (!HasPosixShell()) {
    GTEST_SKIP() << kNoShell;
  }
  const std::string banner = std::string("Kelp ") + ::Tarn::Extract::Version() +
                             " (usage: kelp [game folder or archive])\n";
  std::string deep = work;
  while (deep.size() < Util::Os::kMaxPath + 10) {
    deep += "/" + std::string(40, 'd');
  }
  fs::create_directories(deep);
  const std::vector<std::string> lines = {
      "cd " + ::Tarn::Test::Shell::Quote(deep) + " && exec " + Kelp(),
      "mkdir gone && cd gone && rmdir ../gone && exec " + Kelp(),
  };
  for (const std::string& line : lines) {
    for (const std::string arguments : {"", " a b"}) {
      SCOPED_TRACE(line + arguments);
      const KelpRun run = Shell(work, line + arguments);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, banner);
      EXPECT_EQ(run.err, arguments.empty() ? pathAssertion : "");
    }
  }
}

TEST_F(EdgeTest, ACompletionLineThatCannotBeWrittenFailsTheRun) {
  if (!HasPosixShell()) {
    GTEST_SKIP() << kNoShell;
  }
  const std::string archive = Archive("a.dat", N4Writer().AddStored("x.txt", "x").Bytes());
  for (const std::string redirect : {" >&-", " >/dev/full"}) {
    SCOPED_TRACE(redirect);
    fs::remove_all(work);
    fs::create_directory(work);
    const KelpRun run = Shell(work, Kelp() + " " + ::Tarn::Test::Shell::Quote(archive) + redirect);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Couldn't write to standard output\n");
    EXPECT_EQ(TreeOf(work), Tree({{"x.txt", "x"}}));
  }
}

// The checks that the archive can back a size asked for a 32-bit size, which a file of 4 GiB
// or more does not have: a sound archive with bytes past 4 GiB was refused.
TEST_F(EdgeTest, AnArchiveOf4GiBOrMoreIsExtracted) {
  const std::string archive = Archive(
      "big.dat",
      N4Writer()
          .AddStored("first.txt", "first")
          .AddCompressed(
              "packed.bin",
              ::Tarn::Test::DclWriter(0, 4).Literals("red car ").Copy(8, 8).End().String(), 16)
          .Bytes());
  std::error_code error;
  fs::resize_file(archive, (std::uint64_t{1} << 32) + 100, error);
  if (error) {
    GTEST_SKIP() << "no sparse file of 4 GiB here";
  }
  const KelpRun run = RunKelp(work, {archive}, temp.Path());
  fs::remove(archive);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Banner(work) + kCompleted);
  EXPECT_EQ(TreeOf(work), Tree({{"first.txt", "first"}, {"packed.bin", "red car red car "}}));
}

// A FIFO opened as a file blocked the run for as long as nobody wrote to it.
TEST_F(EdgeTest, AFifoIsNeverReadAsAFile) {
  if (!HasPosixShell()) {
    GTEST_SKIP() << kNoShell;
  }
  const std::string game = temp.Full("GAME");
  fs::create_directory(game);
  ASSERT_EQ(std::system(("mkfifo '" + temp.Full("fifo.dat") + "' '" + game + "/GAME.dat'").c_str()),
            0);
  for (const std::string& argument : {temp.Full("fifo.dat"), game}) {
    SCOPED_TRACE(argument);
    const KelpRun run = RunKelp(work, {argument}, temp.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, ".DAT file not found");
    EXPECT_EQ(TreeOf(work), Tree());
  }
}

// Two runs writing the same name could interleave: the first bytes of one archive's member, the
// rest of the other's, and both reporting success.
TEST_F(EdgeTest, TwoRunsAtOnceNeverLeaveATornFile) {
  if (!HasPosixShell()) {
    GTEST_SKIP() << kNoShell;
  }
  const std::string a(256 * 1024, 'a');
  const std::string b(256 * 1024, 'b');
  const std::string archiveA = Archive("a.dat", N4Writer().AddStored("same.bin", a).Bytes());
  const std::string archiveB = Archive("b.dat", N4Writer().AddStored("same.bin", b).Bytes());
  const std::string line = Kelp() + " " + ::Tarn::Test::Shell::Quote(archiveA) + " >/dev/null & " +
                           Kelp() + " " + ::Tarn::Test::Shell::Quote(archiveB) +
                           " >/dev/null & wait";
  for (int round = 0; round < 200; ++round) {
    Shell(work, line);
    const std::string written = ::Tarn::Test::ReadFile(work + "/same.bin");
    ASSERT_TRUE(written == a || written == b) << "round " << round;
    ASSERT_EQ(::Tarn::Test::NamesIn(work), std::vector<std::string>({"same.bin"}));
  }
}

TEST_F(EdgeTest, AKilledRunLeavesTheOldFileWholeAndAtMostOneTemporaryFile) {
  if (!HasPosixShell()) {
    GTEST_SKIP() << kNoShell;
  }
  const std::string member(64 << 20, 'n');
  const std::string archive = Archive("big.dat", N4Writer().AddStored("big.bin", member).Bytes());
  for (const char* delay : {"0", "0.01", "0.03", "0.06", "0.1", "0.2"}) {
    SCOPED_TRACE(delay);
    fs::remove_all(work);
    fs::create_directory(work);
    ::Tarn::Test::WriteFile(work, "big.bin", "old");
    Shell(work, Kelp() + " " + ::Tarn::Test::Shell::Quote(archive) +
                    " >/dev/null & pid=$!; sleep " + delay + "; kill -9 $pid; wait");
    const std::string kept = ::Tarn::Test::ReadFile(work + "/big.bin");
    EXPECT_TRUE(kept == "old" || kept == member) << kept.size();
    const std::vector<std::string> names = ::Tarn::Test::NamesIn(work);
    EXPECT_LE(names.size(), 2u);
    for (const std::string& name : names) {
      EXPECT_TRUE(name == "big.bin" || Extract::OutputTree::IsTemporaryName(name)) << name;
    }
  }
}

// A compressed member was expanded into its stream's buffer and copied whole into the block that
// was written: a member of 1 GiB took 2 GiB. Its bytes now go from the archive into one block and
// are expanded into the other, once.
TEST_F(EdgeTest, ACompressedMemberTakesItsStoredAndExpandedBytesOnce) {
  const std::uint32_t kLength = 4u << 20;
  ::Tarn::Test::DclWriter writer(0, 4);
  writer.Literals("red car ");
  for (std::uint32_t done = 8; done < kLength; done += 512) {
    writer.Copy(512, 8);
  }
  const std::string stream = writer.End().String();
  const std::string archive =
      Archive("big.dat", N4Writer().AddCompressed("big.bin", stream, kLength).Bytes());
  ::Tarn::Test::ResetLargestAllocation();
  const std::size_t before = ::Tarn::Test::peakArrayBytes;
  const KelpRun run = ::Tarn::Test::RunKelpInProcess(work, {archive});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // Beside the two blocks, only the archive's directory and names.
  EXPECT_LE(::Tarn::Test::peakArrayBytes - before, kLength + stream.size() + 64 * 1024);
  EXPECT_EQ(fs::file_size(work + kSeparator + "big.bin"), kLength);
}

}  // namespace
}  // namespace Tarn
