// Runs that overlap: kelp and kelpx runs writing one folder at once, and a folder exchanged for
// a link while a run writes into it. Whatever runs beside it, every file holds its own member.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Util/Os.h"
#include "tests/kelpx/KelpxRun.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/Exchange.h"
#include "tests/support/InProcessKelp.h"
#include "tests/support/RunKelp.h"
#include "tests/support/TempDir.h"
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

// Bytes that belong to `name` alone, of a few kilobytes.
std::string BytesOf(const std::string& name, unsigned i) {
  std::string bytes;
  while (bytes.size() < 2048 + (i % 7) * 512) {
    bytes += name + ";";
  }
  return bytes;
}

class KelpxOverlapTest : public ::testing::Test {
 protected:
  KelpxOverlapTest() : out(temp.Full("out")), outside(temp.Full("outside")) {
    fs::create_directory(out);
    fs::create_directory(outside);
    ::Tarn::Test::WriteFile(outside, "victim", "victim's bytes");
  }

  // An archive of `count` stored members spread over `folders` folders, and the tree it gives.
  std::string Archive(unsigned count, unsigned folders, Tree* tree) {
    N4Writer writer;
    for (unsigned i = 0; i < count; ++i) {
      const std::string folder = "d" + std::to_string(i % folders);
      const std::string file = "m" + std::to_string(i) + ".bin";
      writer.AddStored(folder + "\\" + file, BytesOf(file, i));
      (*tree)[folder] = "<dir>";
      (*tree)[folder + "/" + file] = BytesOf(file, i);
    }
    return writer.Write(temp.Path(), "overlap.dat");
  }

  bool Link(const std::string& target, const std::string& name) {
    std::error_code error;
    fs::create_directory_symlink(target, name, error);
    return !error;
  }

  TempDir temp;
  const std::string out;
  const std::string outside;
};

// Parallel kelpx runs into one folder left files holding other members' bytes, with status 0:
// a writer closed its temporary file before moving it, another run's clean-up removed it, a
// third writer made a file of the same name, and the first moved that one over its member. A
// kelp run beside them failed to open its own temporary files.
TEST_F(KelpxOverlapTest, ParallelRunsIntoOneFolderLeaveEveryMemberWhole) {
  if (kSeparator != '/') {
    GTEST_SKIP() << "needs a POSIX shell to start runs side by side";
  }
  Tree expected;
  const std::string archive = Archive(1500, 30, &expected);
  const std::string kelpx = ::Tarn::Test::Shell::Quote(KELPX_EXE);
  const std::string kelp = ::Tarn::Test::Shell::Quote(KELP_EXE);
  const std::string quotedOut = ::Tarn::Test::Shell::Quote(out);
  const std::string quotedArchive = ::Tarn::Test::Shell::Quote(archive);
  const std::string log = temp.Full("log");
  const std::string quotedLog = ::Tarn::Test::Shell::Quote(log);
  std::string script;
  for (const char* jobs : {"1", "4", "1", "4"}) {
    script += "(" + kelpx + " extract -q -j " + jobs + " -C " + quotedOut + " " + quotedArchive +
              " 2>&1; echo \"kelpx $?\") >>" + quotedLog + " &\nsleep 0.01\n";
    script += "(cd " + quotedOut + " && " + kelp + " " + quotedArchive +
              " >/dev/null 2>&1; echo \"kelp $?\") >>" + quotedLog + " &\nsleep 0.01\n";
  }
  script += "wait\n";
  const std::string shell = ::Tarn::Test::WriteFile(temp.Path(), "overlap.sh", script);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(out);
    fs::create_directory(out);
    fs::remove(log);
    ASSERT_EQ(std::system(("sh " + ::Tarn::Test::Shell::Quote(shell)).c_str()), 0);
    // Each run's status, in the order they ended.
    std::istringstream lines(::Tarn::Test::ReadFile(log));
    std::vector<std::string> statuses;
    for (std::string line; std::getline(lines, line);) {
      statuses.push_back(line);
    }
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, std::vector<std::string>({"kelp 0", "kelp 0", "kelp 0", "kelp 0", "kelpx 0",
                                                  "kelpx 0", "kelpx 0", "kelpx 0"}));
    const Tree found = TreeOf(out);
    unsigned wrong = 0;
    for (const auto& entry : expected) {
      const auto file = found.find(entry.first);
      wrong += file == found.end() || file->second != entry.second ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(found.size(), expected.size()) << "files beside the members";
  }
}

// Each folder was checked once and then trusted by its path: another process exchanging it
// with a link once it held files sent thousands of files outside the output folder, status 0.
TEST_F(KelpxOverlapTest, AFolderExchangedForALinkWhileExtractingSendsNothingOutside) {
  const std::string sub = out + kSeparator + "d0";
  const std::string swap = out + kSeparator + "swap";
  fs::create_directory(sub);
  if (!Link(outside, swap) || !::Tarn::Test::ExchangeNames(sub, swap) ||
      !::Tarn::Test::ExchangeNames(sub, swap)) {
    GTEST_SKIP() << "names cannot be exchanged here";
  }
  Tree expected;
  const std::string archive = Archive(2000, 1, &expected);
  constexpr unsigned kExchanges = 2000;
  for (int program = 0; program < 2; ++program) {
    SCOPED_TRACE(program == 0 ? "kelpx" : "kelp");
    std::atomic<bool> done{false};
    std::atomic<unsigned> exchanges{0};
    std::thread exchanger([&] {
      while (!done && exchanges < kExchanges) {
        if (::Tarn::Test::ExchangeNames(sub, swap)) {
          ++exchanges;
        }
      }
    });
    // Runs again and again until the folder has been exchanged often enough. Refusals are
    // sound answers while the folder stands exchanged: only what lands outside counts.
    for (int runs = 0; runs < 40 && exchanges < kExchanges; ++runs) {
      const KelpRun run =
          program == 0 ? ::Tarn::Test::RunKelpxInProcess({"extract", "-q", "-C", out, archive})
                       : ::Tarn::Test::RunKelpInProcess(out, {archive});
      static_cast<void>(run);
    }
    done = true;
    exchanger.join();
    EXPECT_GE(exchanges.load(), kExchanges / 2);
    EXPECT_EQ(::Tarn::Test::NamesIn(outside), std::vector<std::string>{"victim"});
    // The folder itself, under whichever name it stands, holds only whole members.
    const std::string folder = fs::is_symlink(sub) ? swap : sub;
    unsigned wrong = 0;
    for (const auto& entry : TreeOf(folder)) {
      const auto member = expected.find("d0/" + entry.first);
      wrong += member == expected.end() || entry.second != member->second ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
}  // namespace Tarn
