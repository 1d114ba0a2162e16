// kelpx against outputs that fail for real: a full and a read-only file system (small tmpfs
// mounts) and a run killed in the middle of a large file. Needs mount(8), the right to use it and
// a POSIX shell, so it runs natively as root and is skipped elsewhere (under Wine, without root).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Extract/OutputTree.h"
#include "Util/Os.h"
#include "tests/kelpx/KelpxRun.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/DclWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TmpfsMounts.h"
#include "tests/support/Tree.h"

namespace Tarn {
namespace {

namespace fs = std::filesystem;
using Test::KelpRun;
using Test::N4Writer;
using Test::TempDir;
using Test::Tree;
using Test::TreeOf;
using Util::Os::kSeparator;

class KelpxOutputFaultTest : public ::testing::Test {
 protected:
  // Mounts a tmpfs with `options` on the new folder `name`; false when that cannot be done.
  bool Mount(const std::string& name, const std::string& options) {
    return mounts.Mount(temp.Full(name), options);
  }

  std::string Archive(const std::string& bytes) {
    return ::Tarn::Test::WriteFile(temp.Path(), "out.dat", bytes);
  }

  TempDir temp;
  ::Tarn::Test::TmpfsMounts mounts;
};

const char* const kNoMount = ::Tarn::Test::TmpfsMounts::kCannot;

TEST_F(KelpxOutputFaultTest, AFullDiskLeavesNoTemporaryOrCutFileAndSaysWhy) {
  if (!Mount("full", "size=64k")) {
    GTEST_SKIP() << kNoMount;
  }
  const std::string full = temp.Full("full");
  const std::string archive = Archive(N4Writer()
                                          .AddStored("small.txt", "small")
                                          .AddStored("big.bin", std::string(256 * 1024, 'b'))
                                          .AddStored("after.txt", "after")
                                          .Bytes());
  // One thread: several would share out the little room there is in an order of their own.
  const KelpRun stop = ::Tarn::Test::RunKelpxInProcess({"extract", "-j", "1", "-C", full, archive});
  EXPECT_EQ(stop.status, 3);
  EXPECT_EQ(stop.out, "");
  EXPECT_EQ(stop.err, "kelpx: cannot write " + full + "/big.bin: No space left on device\n");
  EXPECT_EQ(TreeOf(full), Tree({{"small.txt", "small"}}));

  const KelpRun goOn =
      ::Tarn::Test::RunKelpxInProcess({"extract", "--keep-going", "-j", "1", "-C", full, archive});
  EXPECT_EQ(goOn.status, 3);
  EXPECT_EQ(goOn.err, stop.err);
  EXPECT_EQ(TreeOf(full), Tree({{"small.txt", "small"}, {"after.txt", "after"}}));
}

TEST_F(KelpxOutputFaultTest, AReadOnlyFolderSaysWhy) {
  if (!Mount("ro", "ro")) {
    GTEST_SKIP() << kNoMount;
  }
  const std::string ro = temp.Full("ro");
  const KelpRun run = ::Tarn::Test::RunKelpxInProcess(
      {"extract", "-C", ro, Archive(N4Writer().AddStored("x.txt", "x").Bytes())});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "kelpx: cannot create " + ro + "/x.txt: Read-only file system\n");
  const KelpRun folder = ::Tarn::Test::RunKelpxInProcess(
      {"extract", "-C", ro + "/new/deeper", Archive(N4Writer().AddStored("x.txt", "x").Bytes())});
  EXPECT_EQ(folder.status, 3);
  EXPECT_EQ(folder.err, "kelpx: cannot create folder " + ro + "/new: Read-only file system\n");
  EXPECT_EQ(TreeOf(ro), Tree());
}

// A run killed while it writes a large member leaves the old file as it was; its temporary file
// is removed by the next run into that folder, which writes the member whole.
// A folder that could not be made (its parent read-only) was reported by the file's later open,
// "No such file or directory"; the folder is named now, with its creation's own reason.
TEST_F(KelpxOutputFaultTest, AFolderThatCannotBeMadeIsNamedWithTheReasonItsCreationFailed) {
  if (!Mount("ro", "ro")) {
    GTEST_SKIP() << kNoMount;
  }
  const std::string ro = temp.Full("ro");
  const std::string archive = Archive(N4Writer().AddStored("sub\\deeper\\x.txt", "x").Bytes());
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    const KelpRun run = ::Tarn::Test::RunKelpxInProcess({"extract", "-j", jobs, "-C", ro, archive});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kelpx: cannot create folder " + ro + "/sub: Read-only file system\n");
  }
  const KelpRun below =
      ::Tarn::Test::RunKelpxInProcess({"extract", "-C", ro + "/new/deeper", archive});
  EXPECT_EQ(below.status, 3);
  EXPECT_EQ(below.err, "kelpx: cannot create folder " + ro + "/new: Read-only file system\n");
}

TEST_F(KelpxOutputFaultTest, AKillDuringALargeWriteLeavesTheOldFileIntact) {
  if (kSeparator != '/') {
    GTEST_SKIP() << "needs a POSIX shell to kill the run";
  }
  // 256 MiB from a few hundred kilobytes: one literal, then copies of 518 bytes one back.
  constexpr std::uint32_t kCopies = 518 * 1024;
  constexpr std::uint32_t kSize = 1 + 518 * kCopies;
  ::Tarn::Test::DclWriter stream(0, 4);
  stream.Literal('z');
  for (std::uint32_t i = 0; i < kCopies; ++i) {
    stream.Copy(518, 1);
  }
  const std::string archive =
      Archive(N4Writer().AddCompressed("big.bin", stream.End().String(), kSize).Bytes());
  const std::string out = temp.Full("out");
  fs::create_directory(out);
  ::Tarn::Test::WriteFile(out, "big.bin", "the old file");

  // The shell waits until the run's temporary file appears, then kills the run at once.
  const std::string script =
      ::Tarn::Test::WriteFile(temp.Path(), "kill.sh",
                              "'" KELPX_EXE "' extract -q -C '" + out + "' '" + archive +
                                  "' &\n"
                                  "pid=$!\n"
                                  "i=0\n"
                                  "while ! ls '" +
                                  out +
                                  "' | grep -q '^~kelp' && [ $i -lt 100000 ]; do i=$((i+1)); done\n"
                                  "kill -9 $pid\n"
                                  "wait $pid\n");
  const int status = std::system(("sh '" + script + "'").c_str());
  ASSERT_NE(status, 0) << "the run ended before it could be killed";
  const std::vector<std::string> left = ::Tarn::Test::NamesIn(out);
  ASSERT_EQ(left.size(), 2u);
  ASSERT_TRUE(Extract::OutputTree::IsTemporaryName(left[1])) << left[1];
  std::ifstream old(out + "/big.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()),
            "the old file");

  const KelpRun again = ::Tarn::Test::RunKelpxInProcess({"extract", "-q", "-C", out, archive});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(::Tarn::Test::NamesIn(out), std::vector<std::string>{"big.bin"});
  EXPECT_EQ(fs::file_size(out + "/big.bin"), kSize);
}

}  // namespace
}  // namespace Tarn
