// The progress line: a carriage return and the line again, padded over the previous one.
#include "kelpx/Progress.h"

#include <cstdio>
#include <string>
#include <utility>

namespace Tarn {
namespace Kelpx {

namespace {

std::string Bytes(double bytes) {
  const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof(text), unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

// Rounds to the nearest second and lets the minutes grow past 59, as there is no hours field:
// 3725.4 gives "62:05".
std::string Duration(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof(text), "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& errGiven, bool enabledGiven,
                           std::uint64_t totalMembersGiven, std::uint64_t totalBytesGiven,
                           unsigned passesGiven)
    : ProgressLine(errGiven, enabledGiven, totalMembersGiven, totalBytesGiven, Clock::now,
                   passesGiven) {}

// Members are initialised in the header's order, `now` before `start` before `lastDrawn`, so the
// clock is set when it is first asked. A pass count of 0 becomes 1, because Draw divides by it.
ProgressLine::ProgressLine(std::ostream& errGiven, bool enabledGiven,
                           std::uint64_t totalMembersGiven, std::uint64_t totalBytesGiven,
                           std::function<Clock::time_point()> nowGiven, unsigned passesGiven)
    : err(errGiven),
      enabled(enabledGiven),
      totalMembers(totalMembersGiven),
      totalBytes(totalBytesGiven),
      now(std::move(nowGiven)),
      passes(passesGiven > 1 ? passesGiven : 1),
      start(now()),
      lastDrawn(start) {}

ProgressLine::~ProgressLine() { Clear(); }

// Relaxed order is enough: the sum is only displayed and guards no other data.
void ProgressLine::Count(std::uint64_t count) { bytes.fetch_add(count, std::memory_order_relaxed); }

void ProgressLine::Advance(std::uint64_t memberBytes, std::uint64_t counted) {
  ++members;
  const std::uint64_t all = memberBytes * passes;
  // With 100 bytes, 2 passes and 150 already counted, 50 are added. A count beyond the total adds
  // 0, where the unsigned subtraction would wrap.
  Count(all > counted ? all - counted : 0);
  Tick();
}

void ProgressLine::Tick() {
  if (!enabled) {
    return;
  }
  const Clock::time_point time = now();
  // Short runs end before the first tenth of a second and never show a line.
  if (time - lastDrawn.load() >= std::chrono::milliseconds(100)) {
    lastDrawn = time;
    Draw(time);
  }
}

bool ProgressLine::Due() const {
  return enabled && now() - lastDrawn.load() >= std::chrono::milliseconds(100);
}

void ProgressLine::Draw(Clock::time_point time) {
  const double seconds = std::chrono::duration<double>(time - start).count();
  const std::uint64_t counted = bytes.load(std::memory_order_relaxed);
  const double done = static_cast<double>(counted) / passes;
  const double total = static_cast<double>(totalBytes);
  const double rate = seconds > 0 ? done / seconds : 0;
  std::string line = std::to_string(members) + "/" + std::to_string(totalMembers) + " members, " +
                     Bytes(done) + " of " + Bytes(total) + ", " + Bytes(rate) + "/s";
  // Without a rate the division has no meaning, and with more done than the total the time would
  // be negative. With 75 bytes to go at 5 a second it shows "0:15 left".
  if (rate > 0 && total >= done) {
    line += ", " + Duration((total - done) / rate) + " left";
  }
  // Measured before the padding, so the next line covers only visible text: 40 characters after 50
  // get ten spaces, and 40 is remembered.
  const std::size_t drawnWidth = line.size();
  if (line.size() < width) {
    line += std::string(width - line.size(), ' ');
  }
  width = drawnWidth;
  err << "\r" << line << std::flush;
  drawn = true;
}

// Writes nothing unless a line is showing, so repeated calls are harmless. `lastDrawn` stays, so
// the next drawing still waits out its tenth of a second.
void ProgressLine::Clear() {
  if (drawn) {
    err << "\r" << std::string(width, ' ') << "\r" << std::flush;
    drawn = false;
    width = 0;
  }
}

}  // namespace Kelpx
}  // namespace Tarn
