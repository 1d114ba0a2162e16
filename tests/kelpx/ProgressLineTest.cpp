// The progress line: drawn only when asked for and at most ten times a second, erased without
// a trace.
#include "kelpx/Progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace Tarn {
namespace Kelpx {
namespace {

TEST(ProgressLineTest, DrawsAfterATenthOfASecondAndErasesItsWholeWidth) {
  std::ostringstream err;
  {
    ProgressLine progress(err, true, 4, 4096);
    progress.Advance(1024);
    EXPECT_EQ(err.str(), "");  // a run that ends this soon shows nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    progress.Advance(1024);
    const std::string drawn = err.str();
    const std::string start = "\r2/4 members, 2.0 KiB of 4.0 KiB, ";
    ASSERT_EQ(drawn.compare(0, start.size(), start), 0) << drawn;
    EXPECT_NE(drawn.find(" left"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find('\n'), std::string::npos);

    progress.Clear();
    const std::string width(drawn.size() - 1, ' ');
    EXPECT_EQ(err.str(), drawn + "\r" + width + "\r");
    progress.Clear();  // nothing drawn since: nothing to erase
    EXPECT_EQ(err.str(), drawn + "\r" + width + "\r");
  }
  const std::string before = err.str();
  {
    ProgressLine quiet(err, false, 2, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    quiet.Advance(5);
    quiet.Advance(5);
  }
  EXPECT_EQ(err.str(), before);
}

// A clock that moves on by `step` each time the line asks it the time.
struct SteppingClock {
  explicit SteppingClock(std::chrono::milliseconds stepGiven) : step(stepGiven) {}
  ProgressLine::Clock::time_point operator()() { return time += step; }
  std::chrono::milliseconds step;
  ProgressLine::Clock::time_point time;
};

// A member's bytes counted before it is done move the line, and are not counted again when it is.
TEST(ProgressLineTest, BytesWithinAMemberMoveTheLineAndCountOnce) {
  std::ostringstream err;
  SteppingClock clock(std::chrono::milliseconds(100));
  ProgressLine progress(err, true, 2, 3 << 20, std::ref(clock));
  progress.Count(1 << 20);
  progress.Tick();
  const std::string first = "\r0/2 members, 1.0 MiB of 3.0 MiB, ";
  ASSERT_EQ(err.str().compare(0, first.size(), first), 0) << err.str();
  err.str("");
  progress.Count(1 << 20);
  progress.Advance(2 << 20, 2 << 20);  // the member is done; its bytes were counted
  const std::string second = "\r1/2 members, 2.0 MiB of 3.0 MiB, ";
  ASSERT_EQ(err.str().compare(0, second.size(), second), 0) << err.str();
  err.str("");
  progress.Count(512 << 10);
  progress.Advance(1 << 20, 512 << 10);
  const std::string last = "\r2/2 members, 3.0 MiB of 3.0 MiB, ";
  ASSERT_EQ(err.str().compare(0, last.size(), last), 0) << err.str();
}

// With two passes (extract's expansion or reading, then its write) each pass's byte weighs half,
// so the line shows the members' bytes, and a pass a member never took is counted when it is done.
TEST(ProgressLineTest, EachPassCountsItsShareOfTheMembersBytes) {
  std::ostringstream err;
  SteppingClock clock(std::chrono::milliseconds(100));
  ProgressLine progress(err, true, 2, 2 << 20, std::ref(clock), 2);
  const auto drawn = [&err](const std::string& expected) {
    ASSERT_EQ(err.str().compare(0, expected.size(), expected), 0) << err.str();
    err.str("");
  };
  progress.Count(1 << 20);  // the first member expanded
  progress.Tick();
  drawn("\r0/2 members, 512.0 KiB of 2.0 MiB, ");
  progress.Count(1 << 20);  // and written
  progress.Tick();
  drawn("\r0/2 members, 1.0 MiB of 2.0 MiB, ");
  progress.Advance(1 << 20, 2 << 20);
  drawn("\r1/2 members, 1.0 MiB of 2.0 MiB, ");
  progress.Count(256 << 10);  // the second read in part, then skipped
  progress.Tick();
  drawn("\r1/2 members, 1.1 MiB of 2.0 MiB, ");
  progress.Advance(1 << 20, 256 << 10);
  drawn("\r2/2 members, 2.0 MiB of 2.0 MiB, ");
}

// However often it is told, the line is drawn at most once in a tenth of a second.
TEST(ProgressLineTest, RedrawsAtMostTenTimesASecond) {
  std::ostringstream err;
  SteppingClock clock(std::chrono::milliseconds(30));
  ProgressLine stepped(err, true, 100, 100, std::ref(clock));
  for (int i = 0; i < 10; ++i) {  // 300 ms in steps of 30 ms: drawn twice
    stepped.Count(1);
    stepped.Tick();
  }
  std::size_t draws = 0;
  for (const char c : err.str()) {
    draws += c == '\r' ? 1 : 0;
  }
  EXPECT_EQ(draws, 2u) << err.str();
}

}  // namespace
}  // namespace Kelpx
}  // namespace Tarn
