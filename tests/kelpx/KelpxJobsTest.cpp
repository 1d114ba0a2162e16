// kelpx -j: several threads give the result of one, for every shape of archive, and a failure
// leaves what one thread would have left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Util/Os.h"
#include "tests/kelpx/KelpxRun.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/DclWriter.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tree.h"

namespace Tarn {
namespace {

namespace fs = std::filesystem;
using Test::DclWriter;
using Test::KelpRun;
using Test::N4Writer;
using Test::peakArrayBytes;
using Test::ResetLargestAllocation;
using Test::RunKelpxInProcess;
using Test::TempDir;
using Test::Tree;
using Test::TreeOf;
using Util::Os::kSeparator;

std::string WithoutSeconds(std::string text) {
  const std::string::size_type in = text.rfind(" in ");
  if (in != std::string::npos) {
    text.erase(in);
  }
  return text;
}

// `length` bytes from a literal and copies, different for each seed.
std::string Compressed(std::uint32_t length, unsigned seed) {
  DclWriter writer(seed % 2 == 0 ? 0 : 1, static_cast<std::uint8_t>(4 + seed % 3));
  writer.Literal(static_cast<std::uint8_t>('a' + seed % 26));
  writer.Literal(static_cast<std::uint8_t>('0' + seed % 10));
  std::uint32_t done = 2;
  while (done < length) {
    const std::uint32_t copy = length - done < 300 ? length - done : 300;
    if (copy < 2) {
      writer.Literal('.');
      ++done;
      continue;
    }
    writer.Copy(copy, 2);
    done += copy;
  }
  return writer.End().String();
}

// What Compressed(length, seed) expands to.
std::string Expanded(std::uint32_t length, unsigned seed) {
  std::string bytes;
  bytes += static_cast<char>('a' + seed % 26);
  bytes += static_cast<char>('0' + seed % 10);
  while (bytes.size() < length) {
    const std::uint32_t left = length - static_cast<std::uint32_t>(bytes.size());
    if (left < 2) {
      bytes += '.';
    } else {
      const std::uint32_t copy = left < 300 ? left : 300;
      for (std::uint32_t i = 0; i < copy; ++i) {
        bytes += bytes[bytes.size() - 2];
      }
    }
  }
  return bytes;
}

// Archives shaped like the benchmark's, small: many small stored members, a few large ones,
// compressed members of every size, and a name that occurs twice.
std::vector<std::pair<std::string, std::string>> Shapes() {
  std::vector<std::pair<std::string, std::string>> shapes;
  N4Writer many;
  for (unsigned i = 0; i < 300; ++i) {
    many.AddStored("f" + std::to_string(i % 7) + "\\m" + std::to_string(i) + ".txt",
                   std::string(i % 50, static_cast<char>('a' + i % 26)));
  }
  shapes.emplace_back("many small stored", many.Bytes());
  N4Writer large;
  for (unsigned i = 0; i < 4; ++i) {
    large.AddStored("big" + std::to_string(i) + ".bin",
                    std::string(600 * 1024 + i, static_cast<char>('0' + i)));
  }
  shapes.emplace_back("few large stored", large.Bytes());
  N4Writer compressed;
  for (unsigned i = 0; i < 120; ++i) {
    const std::uint32_t length = i % 10 == 0 ? 200000 + i : 2 + i * 37;
    compressed.AddCompressed("c\\" + std::to_string(i % 5) + "\\z" + std::to_string(i) + ".3do",
                             Compressed(length, i), length);
    if (i % 9 == 0) {
      compressed.AddStored("c\\s" + std::to_string(i) + ".txt", "stored " + std::to_string(i));
    }
  }
  // The same name twice: the later one must stand at the end, as with one thread.
  compressed.AddStored("c\\dup.txt", "first")
      .AddCompressed("C\\DUP.TXT", Compressed(5000, 1), 5000);
  shapes.emplace_back("compressed and mixed", compressed.Bytes());
  return shapes;
}

TEST(KelpxJobsTest, ManyThreadsWriteTheTreeAndTextOfOne) {
  TempDir temp;
  for (const auto& shape : Shapes()) {
    SCOPED_TRACE(shape.first);
    const std::string archive = ::Tarn::Test::WriteFile(temp.Path(), "shape.dat", shape.second);
    fs::remove_all(temp.Full("one"));
    fs::remove_all(temp.Full("eight"));
    const KelpRun one =
        RunKelpxInProcess({"extract", "-v", "-j", "1", "-C", temp.Full("one"), archive});
    const KelpRun eight =
        RunKelpxInProcess({"extract", "-v", "-j", "8", "-C", temp.Full("eight"), archive});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(eight.status, one.status);
    EXPECT_EQ(WithoutSeconds(eight.out), WithoutSeconds(one.out));
    EXPECT_EQ(eight.err, one.err);
    const Tree tree = TreeOf(temp.Full("one"));
    EXPECT_EQ(TreeOf(temp.Full("eight")), tree);
    EXPECT_GE(tree.size(), 4u);

    const KelpRun tested = RunKelpxInProcess({"test", "-j", "8", archive});
    EXPECT_EQ(tested.status, 0);
    EXPECT_EQ(tested.out, RunKelpxInProcess({"test", "-j", "1", archive}).out);
  }
  // Names that differ only in case are one file on both platforms: the later member stays.
  const Tree tree = TreeOf(temp.Full("eight"));
  EXPECT_EQ(tree.at("c/dup.txt"), Expanded(5000, 1));
  EXPECT_EQ(tree.count("C/DUP.TXT"), 0u);
}

// Members whose files meet: the same name twice (in any case), a file where another member
// needs a folder, and -k over files that exist; with compressed members among stored ones and
// with stored members only, which the workers write too. Many threads end as one does.
TEST(KelpxJobsTest, MembersWhoseFilesMeetEndAsWithOneThread) {
  TempDir temp;
  for (const bool storedOnly : {false, true}) {
    SCOPED_TRACE(storedOnly ? "stored only" : "mixed");
    N4Writer writer;
    const auto add = [&writer, storedOnly](const std::string& name, std::uint32_t length,
                                           unsigned seed) {
      if (storedOnly) {
        writer.AddStored(name, Expanded(length, seed));
      } else {
        writer.AddCompressed(name, Compressed(length, seed), length);
      }
    };
    for (unsigned i = 0; i < 40; ++i) {
      add("p\\" + std::to_string(i) + ".bin", 4000 + i, i);
    }
    writer.AddStored("a", "a file");
    add("a\\b.txt", 3000, 7);  // its folder is a file
    add("x\\y.txt", 2000, 8);
    writer.AddStored("X\\Y.TXT", "later");
    add("q\\kept.bin", 500, 9);
    writer.AddStored("d\\e", "a file in d");
    add("d", 100, 3);  // a file where a folder is
    const std::string archive = ::Tarn::Test::WriteFile(temp.Path(), "meet.dat", writer.Bytes());
    for (const bool keep : {false, true}) {
      SCOPED_TRACE(keep ? "-k" : "replacing");
      std::vector<KelpRun> runs;
      std::vector<Tree> trees;
      for (const char* jobs : {"1", "8"}) {
        // One folder for both, so that the messages name the same files.
        const std::string out = temp.Full("out");
        fs::remove_all(out);
        fs::create_directories(fs::path(out) / "q");
        ::Tarn::Test::WriteFile(out + kSeparator + "q", "kept.bin", "mine");
        std::vector<std::string> arguments = {"extract", "-v", "--keep-going", "-j", jobs,
                                              "-C",      out,  archive};
        if (keep) {
          arguments.insert(arguments.begin() + 1, "-k");
        }
        runs.push_back(RunKelpxInProcess(arguments));
        trees.push_back(TreeOf(out));
      }
      EXPECT_NE(runs[0].status, 0);
      EXPECT_EQ(runs[1].status, runs[0].status);
      EXPECT_EQ(WithoutSeconds(runs[1].out), WithoutSeconds(runs[0].out));
      EXPECT_EQ(runs[1].err, runs[0].err);
      EXPECT_EQ(trees[1], trees[0]);
      EXPECT_EQ(trees[0].at("q/kept.bin"), keep ? "mine" : Expanded(500, 9));
      if (!keep) {
        EXPECT_EQ(trees[0].at("x/y.txt"), "later");
      }
    }
  }
}

// A member that fails early, in the middle or last: with eight threads the run reports that one,
// every member before it is complete, and any after it is there whole or not at all.
TEST(KelpxJobsTest, TheFirstFailureInTableOrderIsReportedAndNothingAfterItIsWritten) {
  TempDir temp;
  const unsigned kMembers = 60;
  for (const unsigned bad : {1u, 30u, kMembers - 1}) {
    SCOPED_TRACE(bad);
    N4Writer writer;
    Tree complete;
    Tree expanded;
    for (unsigned i = 0; i < kMembers; ++i) {
      const std::string name = "m" + std::to_string(i) + ".bin";
      const std::uint32_t length = 3000 + i * 1000;
      if (i == bad) {
        writer.AddCompressed(name, Compressed(length, i), length + 1);  // one byte short
      } else if (i == bad + 10) {
        writer.AddCompressed(name, Compressed(length, i), length + 1);  // a later failure
      } else {
        writer.AddCompressed(name, Compressed(length, i), length);
      }
      if (i != bad && i != bad + 10) {
        expanded[name] = Expanded(length, i);
      }
      if (i < bad) {
        complete[name] = expanded[name];
      }
    }
    const std::string archive = ::Tarn::Test::WriteFile(temp.Path(), "bad.dat", writer.Bytes());
    const std::string out = temp.Full("out" + std::to_string(bad));
    const KelpRun run = RunKelpxInProcess({"extract", "-j", "8", "-C", out, archive});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kelpx: m" + std::to_string(bad) +
                           ".bin: its compressed data are damaged or do not expand to its size\n");
    // Every file there is whole: all before the failure, any after it.
    const Tree tree = TreeOf(out);
    for (const auto& entry : complete) {
      EXPECT_EQ(tree.count(entry.first), 1u) << entry.first;
    }
    EXPECT_EQ(tree.count("m" + std::to_string(bad) + ".bin"), 0u);
    for (const auto& entry : tree) {
      EXPECT_EQ(entry.second, expanded.at(entry.first)) << entry.first;
    }
    // One thread reports the same member.
    const std::string single = temp.Full("single" + std::to_string(bad));
    EXPECT_EQ(RunKelpxInProcess({"extract", "-j", "1", "-C", single, archive}).err, run.err);
    EXPECT_EQ(TreeOf(single), complete);

    // With --keep-going every failure is reported, in table order, and the rest is written.
    const KelpRun goOn =
        RunKelpxInProcess({"extract", "-q", "--keep-going", "-j", "8", "-C", out, archive});
    EXPECT_EQ(goOn.status, 2);
    std::string expected = "kelpx: m" + std::to_string(bad) +
                           ".bin: its compressed data are damaged or do not expand to its size\n";
    if (bad + 10 < kMembers) {
      expected += "kelpx: m" + std::to_string(bad + 10) +
                  ".bin: its compressed data are damaged or do not expand to its size\n";
    }
    EXPECT_EQ(goOn.err, expected);
    EXPECT_EQ(TreeOf(out).size(), kMembers - (bad + 10 < kMembers ? 2 : 1));
  }
}

// Each compressed member was expanded into its stream's own buffer and then copied into another,
// and spare blocks were kept beside: twelve members of 1 MiB took several times what four jobs
// may hold (and one job twice the member). Now a member is read into one block and expanded into
// another, once, and the blocks of `-j N` are those of N members.
TEST(KelpxJobsTest, JobsHoldNoMoreThanTheirMembersStoredAndExpandedBytes) {
  TempDir temp;
  const std::uint32_t kLength = 1u << 20;
  // The directory and the names, beside the members' blocks.
  const std::size_t kSmall = 64 * 1024;
  N4Writer writer;
  std::size_t largestStored = 0;
  for (unsigned i = 0; i < 12; ++i) {
    const std::string stream = Compressed(kLength, i);
    largestStored = stream.size() > largestStored ? stream.size() : largestStored;
    writer.AddCompressed("m" + std::to_string(i) + ".bin", stream, kLength);
  }
  const std::string archive = ::Tarn::Test::WriteFile(temp.Path(), "big.dat", writer.Bytes());
  const struct {
    std::vector<std::string> arguments;
    std::size_t jobs;
  } rows[] = {
      {{"test", "-j", "4", archive}, 4},
      {{"extract", "-q", "-j", "4", "-C", temp.Full("four"), archive}, 4},
      {{"test", "-j", "1", archive}, 1},
      {{"extract", "-q", "-j", "1", "-C", temp.Full("one"), archive}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.arguments[0] + " -j " + std::to_string(row.jobs));
    ResetLargestAllocation();
    const std::size_t before = peakArrayBytes;
    const KelpRun run = RunKelpxInProcess(row.arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::size_t held = peakArrayBytes - before;
    EXPECT_LE(held, row.jobs * (largestStored + kLength) + kSmall);
  }
  EXPECT_EQ(TreeOf(temp.Full("four")), TreeOf(temp.Full("one")));
  EXPECT_EQ(TreeOf(temp.Full("one")).at("m11.bin"), Expanded(kLength, 11));
}

}  // namespace
}  // namespace Tarn
