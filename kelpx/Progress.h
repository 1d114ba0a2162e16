// The one-line progress display of a long test or extract.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>

namespace Tarn {
namespace Kelpx {

// Drawn on standard error only when it is a terminal and the user did not ask for quiet; then
// redrawn at most ten times a second: members done of total, bytes, rate and time left. Clear()
// erases it before anything else is written, and the next Advance draws it again.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool enabled, std::uint64_t totalMembers,
               std::uint64_t totalBytes);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // One more member done, of `bytes` bytes.
  void Advance(std::uint64_t bytes);
  void Clear();

 private:
  void Draw();

  using Clock = std::chrono::steady_clock;
  std::ostream& err;
  bool enabled;
  std::uint64_t totalMembers;
  std::uint64_t totalBytes;
  std::uint64_t members = 0;
  std::uint64_t bytes = 0;
  Clock::time_point start;
  Clock::time_point lastDrawn;
  bool drawn = false;
  std::size_t width = 0;
};

}  // namespace Kelpx
}  // namespace Tarn
