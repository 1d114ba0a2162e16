// The member source: the progress line moves while one large member is read or expanded, counts
// every byte once at any number of jobs, and the default number of jobs follows the processors
// the process may run on.
#include "kelpx/MemberSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Extract/OutputTree.h"
#include "Util/Os.h"
#include "kelpx/Progress.h"
#include "papy/N4DatFile.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/DclWriter.h"
#include "tests/support/TempDir.h"

namespace Tarn {
namespace Kelpx {
namespace {

// Each time the line asks, on any thread, a tenth of a second has passed: every chance to draw is
// taken.
struct TenthsClock {
  ProgressLine::Clock::time_point operator()() {
    return ProgressLine::Clock::time_point(std::chrono::milliseconds(100 * ++tenths));
  }
  std::atomic<std::int64_t> tenths{0};
};

// The text of each drawing of the line, up to its rate.
std::vector<std::string> Drawings(const std::string& err) {
  std::vector<std::string> drawings;
  for (std::string::size_type at = err.find('\r'); at != std::string::npos;
       at = err.find('\r', at + 1)) {
    const std::string::size_type end = err.find(", ", err.find(" of ", at));
    if (end != std::string::npos) {
      drawings.push_back(err.substr(at + 1, end - at - 1));
    }
  }
  return drawings;
}

// A stream that expands to `size` bytes of 'x' (the last copy ending exactly there).
std::string Repeats(std::uint32_t size) {
  Tarn::Test::DclWriter writer(0, 4);
  writer.Literal('x');
  std::uint32_t left = size - 1;
  while (left >= 518 + 2 || left == 518) {
    writer.Copy(518, 1);
    left -= 518;
  }
  if (left >= 2) {
    writer.Copy(left, 1);
  } else if (left == 1) {
    writer.Literal('x');
  }
  return writer.End().String();
}

class MemberSourceTest : public ::testing::Test {
 protected:
  Tarn::Test::TempDir dir;
};

// Before, the line moved only when a member was done, so one member of hundreds of megabytes
// showed nothing until the end. Now its pieces move it while it is read.
TEST_F(MemberSourceTest, OneLargeStoredMemberMovesTheLineBeforeItIsDone) {
  constexpr std::uint32_t kSize = 3 * Papy::kReadPiece + 100;
  Tarn::Test::N4Writer writer;
  writer.AddStored("big.bin", std::string(kSize, 'b'));
  Papy::N4DatFile archive(writer.Write(dir.Path(), "big.dat"), false);
  std::ostringstream err;
  TenthsClock clock;
  ProgressLine progress(err, true, 1, kSize, std::ref(clock));
  {
    MemberSource source(archive, {0}, 1, &progress);
    EXPECT_EQ(source.Take(0).Size(), kSize);
    EXPECT_EQ(source.Counted(), kSize);
    progress.Advance(kSize, source.Counted());
  }
  const std::vector<std::string> expected = {
      "0/1 members, 1.0 MiB of 3.0 MiB", "0/1 members, 2.0 MiB of 3.0 MiB",
      "0/1 members, 3.0 MiB of 3.0 MiB", "0/1 members, 3.0 MiB of 3.0 MiB",
      "1/1 members, 3.0 MiB of 3.0 MiB"};
  EXPECT_EQ(Drawings(err.str()), expected);
}

// Before, a compressed member counted in one step once it was expanded, and its file's write in
// another, so one member of hundreds of megabytes showed nothing until the end. Now its slices
// move the line as it is expanded, on the calling thread with one job and on a worker with four,
// and with four its pieces again as the worker writes it, extract's second pass. The worker hands
// the waiting caller each drawing, so a caller the system wakes late still shows the pieces.
TEST_F(MemberSourceTest, OneLargeCompressedMemberMovesTheLineAsItIsExpandedAndWritten) {
  constexpr std::uint32_t kSize = 4 * Papy::kExplodeSlice + 1000;
  // Literals alone, the slowest to expand, so that the caller wakes between a worker's slices.
  std::string bytes(kSize, '\0');
  Tarn::Test::DclWriter stream(0, 6);
  std::uint32_t state = 1;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
    stream.Literal(static_cast<std::uint8_t>(byte));
  }
  Tarn::Test::N4Writer writer;
  writer.AddCompressed("big.bin", stream.End().String(), kSize);
  Papy::N4DatFile archive(writer.Write(dir.Path(), "big.dat"), false);
  struct Run {
    unsigned jobs;
    unsigned passes;  // with two, a worker writes the member
  };
  for (const Run run : {Run{1, 1}, Run{4, 2}}) {
    SCOPED_TRACE(run.jobs);
    const std::string root = dir.Path() + Util::Os::kSeparator + "out" + std::to_string(run.jobs);
    std::ostringstream err;
    TenthsClock clock;
    {
      ProgressLine progress(err, true, 1, kSize, std::ref(clock), run.passes);
      const std::vector<char> byWorker(1, run.passes == 2 ? 1 : 0);
      const Extract::OutputTree tree(root, true);
      MemberSource source(archive, {0}, run.jobs, tree, byWorker, &progress);
      std::exception_ptr writeFailure;
      const MemberBytes block = source.Take(0, writeFailure);
      EXPECT_FALSE(writeFailure);
      EXPECT_EQ(block.Size(), run.passes == 2 ? 0u : kSize);
      EXPECT_EQ(source.Counted(), std::uint64_t{kSize} * run.passes);
      progress.Advance(kSize, source.Counted());
    }
    std::vector<std::string> drawings = Drawings(err.str());
    ASSERT_FALSE(drawings.empty());
    EXPECT_EQ(drawings.back(), "1/1 members, 4.0 MiB of 4.0 MiB");
    drawings.pop_back();
    const std::set<std::string> steps(drawings.begin(), drawings.end());
    EXPECT_GE(steps.size(), 2u) << err.str();
    for (const std::string& step : steps) {
      EXPECT_EQ(step.compare(0, 12, "0/1 members,"), 0) << step;
    }
    if (run.passes == 2) {
      EXPECT_TRUE(Tarn::Test::ReadFile(root + Util::Os::kSeparator + "big.bin") == bytes);
    }
  }
}

// Stored members read ahead, compressed ones expanded on workers, a damaged one and a dropped
// one: at any number of jobs the line ends at the total, each byte counted once, whichever thread
// counted it (TSan checks the reader's and the workers' counts against the caller's drawing).
TEST_F(MemberSourceTest, EveryByteIsCountedOnceAtAnyNumberOfJobs) {
  constexpr std::uint32_t kLarge = 2 * Papy::kReadPiece + 7;
  const std::string expanded = Repeats(kLarge);
  Tarn::Test::N4Writer writer;
  writer.AddStored("stored.bin", std::string(kLarge, 's'))
      .AddCompressed("packed.bin", expanded, kLarge)
      .AddCompressed("damaged.bin", expanded.substr(0, expanded.size() / 2), kLarge)
      .AddStored("dropped.bin", std::string(1000, 'd'))
      .AddCompressed("small.bin", Repeats(5000), 5000);
  Papy::N4DatFile archive(writer.Write(dir.Path(), "mixed.dat"), false);
  const std::uint64_t total = 3 * std::uint64_t{kLarge} + 1000 + 5000;
  for (const unsigned jobs : {1u, 2u, 4u}) {
    SCOPED_TRACE(jobs);
    std::ostringstream err;
    TenthsClock clock;
    {
      ProgressLine progress(err, true, 5, total, std::ref(clock));
      MemberSource source(archive, {0, 1, 2, 3, 4}, jobs, &progress);
      for (std::uint32_t i = 0; i < 5; ++i) {
        if (i == 3) {
          source.Drop(i);
        } else if (i == 2) {
          EXPECT_ANY_THROW(source.Take(i));
        } else {
          EXPECT_EQ(source.Take(i).Size(), archive.SubFileSize(i));
          EXPECT_EQ(source.Counted(), archive.SubFileSize(i));
        }
        EXPECT_LE(source.Counted(), archive.SubFileSize(i));
        progress.Advance(archive.SubFileSize(i), source.Counted());
      }
    }
    const std::vector<std::string> drawings = Drawings(err.str());
    ASSERT_FALSE(drawings.empty());
    EXPECT_EQ(drawings.back(), "5/5 members, 6.0 MiB of 6.0 MiB");
    if (jobs == 1) {
      EXPECT_EQ(drawings.front(), "0/5 members, 1.0 MiB of 6.0 MiB");
    }
  }
}

// A member dropped from a run that was read for the member before it has been counted with the
// run: the caller is told so, and the line ends at the total, not above it.
TEST_F(MemberSourceTest, AMemberDroppedFromARunIsCountedOnce) {
  Tarn::Test::N4Writer writer;
  writer.AddStored("a.bin", std::string(100 * 1024, 'a'))
      .AddStored("b.bin", std::string(100 * 1024, 'b'))
      .AddStored("c.bin", std::string(50 * 1024, 'c'));
  Papy::N4DatFile archive(writer.Write(dir.Path(), "run.dat"), false);
  for (const unsigned jobs : {1u, 2u, 4u}) {
    SCOPED_TRACE(jobs);
    std::ostringstream err;
    TenthsClock clock;
    {
      ProgressLine progress(err, true, 3, 250 * 1024, std::ref(clock));
      MemberSource source(archive, {0, 1, 2}, jobs, &progress);
      for (std::uint32_t i = 0; i < 3; ++i) {
        if (i == 1) {
          source.Drop(i);
        } else {
          EXPECT_EQ(source.Take(i).Size(), archive.SubFileSize(i));
        }
        progress.Advance(archive.SubFileSize(i), source.Counted());
      }
    }
    const std::vector<std::string> drawings = Drawings(err.str());
    ASSERT_FALSE(drawings.empty());
    const std::string last = drawings.back();
    const std::string::size_type of = last.find(" of ");
    const std::string::size_type figures = last.find(", ") + 2;
    ASSERT_NE(of, std::string::npos);
    EXPECT_EQ(last.substr(figures, of - figures), last.substr(of + 4)) << last;
  }
}

// Members go from thread to thread in runs: runs end at their count and their bytes, a member
// larger than a run goes alone, and a damaged or dropped member in the middle of a run leaves
// the others of the run whole. At any number of jobs each member comes as one job gives it.
TEST_F(MemberSourceTest, MembersInRunsComeWholeAndInTableOrderAtAnyNumberOfJobs) {
  Tarn::Test::N4Writer writer;
  std::vector<std::string> expected;
  const std::uint32_t kDamaged = 135;
  for (std::uint32_t i = 0; i < 400; ++i) {
    // Mostly a few bytes, so that runs end at their count; some of kilobytes, so that runs end
    // at their bytes; one larger than a run.
    const std::uint32_t size = i == 200 ? Papy::kRunBytes + 3 : i % 5 == 0 ? 20000 + i : 1 + i % 13;
    const std::string name = "m" + std::to_string(i);
    if (i % 3 == 0) {
      const std::string stream = Repeats(size);
      writer.AddCompressed(name, i == kDamaged ? stream.substr(0, stream.size() / 2) : stream,
                           size);
      expected.push_back(std::string(size, 'x'));
    } else {
      expected.push_back(std::string(size, static_cast<char>('a' + i % 26)));
      writer.AddStored(name, expected.back());
    }
  }
  Papy::N4DatFile archive(writer.Write(dir.Path(), "runs.dat"), false);
  std::vector<std::uint32_t> members(expected.size());
  for (std::uint32_t i = 0; i < members.size(); ++i) {
    members[i] = i;
  }
  for (const unsigned jobs : {1u, 2u, 8u}) {
    SCOPED_TRACE(jobs);
    MemberSource source(archive, members, jobs);
    for (std::uint32_t i = 0; i < members.size(); ++i) {
      SCOPED_TRACE(i);
      if (i % 7 == 0) {
        source.Drop(i);
      } else if (i == kDamaged) {
        EXPECT_ANY_THROW(source.Take(i));
      } else {
        const MemberBytes bytes = source.Take(i);
        ASSERT_EQ(bytes.Size(), expected[i].size());
        EXPECT_EQ(std::string(bytes.Bytes(), bytes.Size()), expected[i]);
      }
    }
  }
}

// The default takes the process's affinity, not the machine's size. Run once more under
// `taskset` to one processor (KELP_ONE_PROCESSOR set beside it) where the build can.
TEST(DefaultJobsTest, CountsTheProcessorsTheProcessMayRunOnAtMostSixteen) {
  const std::uint32_t processors = Util::Os::ProcessorCount();
  EXPECT_EQ(DefaultJobs(), processors < 16 ? processors : 16u);
  if (std::getenv("KELP_ONE_PROCESSOR") != nullptr) {
    EXPECT_EQ(DefaultJobs(), 1u);
  }
}

}  // namespace
}  // namespace Kelpx
}  // namespace Tarn
