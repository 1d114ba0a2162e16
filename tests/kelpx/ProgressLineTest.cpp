// The progress line: drawn only when asked for and at most ten times a second, erased without
// a trace.
#include "kelpx/Progress.h"

#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
}  // namespace Kelpx
}  // namespace Tarn
