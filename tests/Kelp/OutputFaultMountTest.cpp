// Output folders that refuse the tool's files, made real by mounting small file systems: a full
// one and a read-only one. Needs mount(8) and the right to use it, so it runs natively as root
// and is skipped elsewhere (under Wine, or without the right to mount).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Util/Os.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/RunKelp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TmpfsMounts.h"
#include "tests/support/Tree.h"

namespace Tarn {
namespace {

namespace fs = std::filesystem;
using ::Tarn::Test::KelpRun;
using ::Tarn::Test::N4Writer;
using ::Tarn::Test::TempDir;
using ::Tarn::Test::Tree;
using ::Tarn::Test::TreeOf;
using Util::Os::kSeparator;

class OutputFaultMountTest : public ::testing::Test {
 protected:
  OutputFaultMountTest() : work(temp.Full("work")) { fs::create_directory(work); }

  // Mounts a tmpfs with `options` on the new folder `name`; false when that cannot be done.
  bool Mount(const std::string& name, const std::string& options) {
    return mounts.Mount(work + kSeparator + name, options);
  }

  KelpRun Run(const std::string& bytes) {
    const std::string archive = ::Tarn::Test::WriteFile(temp.Path(), "out.dat", bytes);
    return ::Tarn::Test::RunKelp(work, {archive}, temp.Path());
  }

  TempDir temp;
  const std::string work;
  ::Tarn::Test::TmpfsMounts mounts;
};

const char* const kNoMount = ::Tarn::Test::TmpfsMounts::kCannot;

// A full disk cut the member's file short, and the cut file stayed under the member's name as
// if it were the member; the failed file is removed now.
TEST_F(OutputFaultMountTest, AFullDiskEndsTheRunLeavesNoCutFileAndEarlierFilesStay) {
  if (!Mount("full", "size=64k")) {
    GTEST_SKIP() << kNoMount;
  }
  const std::string big(256 * 1024, 'b');
  const KelpRun run = Run(N4Writer()
                              .AddStored("first.txt", "first")
                              .AddStored("full\\small.txt", "small")
                              .AddStored("full\\big.bin", big)
                              .AddStored("after.txt", "after")
                              .Bytes());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Couldn't write to " + work + "/full/big.bin\n");
  EXPECT_EQ(TreeOf(work),
            Tree({{"first.txt", "first"}, {"full", "<dir>"}, {"full/small.txt", "small"}}));
}

// The old file was emptied before the new bytes were known to fit, and a full disk left it cut.
TEST_F(OutputFaultMountTest, AFullDiskLeavesAnExistingFileAsItWasAndNoTemporaryFile) {
  if (!Mount("full", "size=64k")) {
    GTEST_SKIP() << kNoMount;
  }
  ::Tarn::Test::WriteFile(work + kSeparator + "full", "big.bin", "old bytes");
  const KelpRun run =
      Run(N4Writer().AddStored("full\\big.bin", std::string(256 * 1024, 'b')).Bytes());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Couldn't write to " + work + "/full/big.bin\n");
  EXPECT_EQ(TreeOf(work), Tree({{"full", "<dir>"}, {"full/big.bin", "old bytes"}}));
}

TEST_F(OutputFaultMountTest, AReadOnlyFolderEndsTheRunAndEarlierFilesStay) {
  if (!Mount("ro", "ro")) {
    GTEST_SKIP() << kNoMount;
  }
  const KelpRun run = Run(N4Writer()
                              .AddStored("first.txt", "first")
                              .AddStored("ro\\x.txt", "x")
                              .AddStored("after.txt", "after")
                              .Bytes());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Couldn't open " + work + "/ro/x.txt\n");
  EXPECT_EQ(TreeOf(work), Tree({{"first.txt", "first"}, {"ro", "<dir>"}}));
}

// A directory made by the run inside a read-only folder fails silently; the file's open reports.
TEST_F(OutputFaultMountTest, ADirectoryThatCannotBeMadeIsReportedByTheFilesOpen) {
  if (!Mount("ro", "ro")) {
    GTEST_SKIP() << kNoMount;
  }
  const KelpRun run =
      Run(N4Writer().AddStored("first.txt", "first").AddStored("ro\\sub\\x.txt", "x").Bytes());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Couldn't open " + work + "/ro/sub/x.txt\n");
  EXPECT_EQ(TreeOf(work), Tree({{"first.txt", "first"}, {"ro", "<dir>"}}));
}

}  // namespace
}  // namespace Tarn
