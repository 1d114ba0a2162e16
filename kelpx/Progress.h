// The one-line progress display of a long test or extract.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>

namespace Tarn {
namespace Kelpx {

// Drawn on standard error only when it is a terminal and the user did not ask for quiet; then
// redrawn at most ten times a second: members done of total, bytes, rate and time left. The
// bytes move within a member too, as its pieces are read, expanded or written on any thread, so a
// single large member moves the line before it is done. Only the thread that owns the line draws
// it: Clear() erases it before anything else is written, and the next Advance or Tick draws it
// again.
//
// A member's bytes may pass through more than one step (`passes`: extract expands or reads them,
// then writes them), each counting them once; the line shows their share of all the steps in
// bytes, so that its total stays the members' bytes and the line moves through the write as
// through the expansion, two steps that take times of one order.
class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressLine(std::ostream& err, bool enabled, std::uint64_t totalMembers,
               std::uint64_t totalBytes, unsigned passes = 1);
  // With the time taken from `now`, so that a test decides when a tenth of a second has passed.
  ProgressLine(std::ostream& err, bool enabled, std::uint64_t totalMembers,
               std::uint64_t totalBytes, std::function<Clock::time_point()> now,
               unsigned passes = 1);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool Enabled() const { return enabled; }
  // `count` more bytes of a member not yet done through one of its passes; safe from any thread,
  // draws nothing.
  void Count(std::uint64_t count);
  // One more member done, of `bytes` bytes, of which Count was already told `counted` over all
  // passes: the rest of every pass is counted now, also for a pass the member never took.
  void Advance(std::uint64_t bytes, std::uint64_t counted = 0);
  // Draws the line again if a tenth of a second has passed since it was last drawn.
  void Tick();
  // Whether Tick would draw now; safe from any thread (the time is asked of `now` there too).
  bool Due() const;
  void Clear();

 private:
  void Draw(Clock::time_point now);

  std::ostream& err;
  const bool enabled;
  const std::uint64_t totalMembers;
  const std::uint64_t totalBytes;
  const std::function<Clock::time_point()> now;
  const unsigned passes;
  std::uint64_t members = 0;
  std::atomic<std::uint64_t> bytes{0};  // counted over all passes
  const Clock::time_point start;
  std::atomic<Clock::time_point> lastDrawn;
  bool drawn = false;
  std::size_t width = 0;
};

}  // namespace Kelpx
}  // namespace Tarn
