// Generated inputs for the compressor's and the decoder's tests, each kind leaning on different
// tokens of the format; the same engine gives the same bytes on every build.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace Tarn {
namespace Test {

enum class SampleKind { kRandom, kText, kProse, kRuns, kRecords, kShortRepeats };

inline const char* Name(SampleKind kind) {
  switch (kind) {
    case SampleKind::kRandom:
      return "random";
    case SampleKind::kText:
      return "text";
    case SampleKind::kProse:
      return "prose";
    case SampleKind::kRuns:
      return "runs";
    case SampleKind::kRecords:
      return "records";
    case SampleKind::kShortRepeats:
      return "short repeats";
  }
  return "";
}

inline std::vector<std::uint8_t> Generate(SampleKind kind, std::size_t size, std::mt19937& engine) {
  const auto random = [&engine](std::uint32_t n) {
    return static_cast<std::uint32_t>(engine()) % n;
  };
  std::vector<std::uint8_t> out;
  out.reserve(size + 3000);
  const char* const words[] = {
      "the ",         "race ",   "Monza ",   "lap ", "time: ", "1:23.456 ", "\r\n",
      "qualifying, ", "driver ", "\"pit\" ", "12 ",  "car_",   "GP "};
  while (out.size() < size) {
    switch (kind) {
      case SampleKind::kRandom:
        out.push_back(static_cast<std::uint8_t>(random(256)));
        break;
      case SampleKind::kText: {
        const std::string w = words[random(13)];
        out.insert(out.end(), w.begin(), w.end());
        if (random(20) == 0) {
          out.push_back(static_cast<std::uint8_t>('a' + random(26)));
        }
        break;
      }
      case SampleKind::kProse: {
        // Words of a large vocabulary, the common ones short: literals and short copies mixed,
        // as in real text.
        const std::uint32_t word = random(random(4) == 0 ? 2000 : 60);
        std::uint32_t letters = word;
        do {
          out.push_back(static_cast<std::uint8_t>('a' + letters % 26));
          letters /= 26;
        } while (letters != 0);
        out.push_back(word % 9 == 0 ? '\n' : word % 7 == 0 ? ',' : ' ');
        break;
      }
      case SampleKind::kRuns:
        out.insert(out.end(), 1 + random(random(8) == 0 ? 3000 : 12),
                   static_cast<std::uint8_t>(random(4) * 60));
        break;
      case SampleKind::kRecords: {
        // Little-endian fields: a counter, small numbers, floats near 1 and zeros.
        const std::uint32_t record[] = {static_cast<std::uint32_t>(out.size() / 16), random(4),
                                        0x3F800000u + random(64), 0};
        for (std::uint32_t field : record) {
          for (int b = 0; b < 4; ++b) {
            out.push_back(static_cast<std::uint8_t>(field >> (8 * b)));
          }
        }
        break;
      }
      case SampleKind::kShortRepeats:
        // Few distinct bytes: copies of 2 and 3 at every distance, the ones the format codes
        // apart.
        out.push_back(static_cast<std::uint8_t>(0xF0 + random(6)));
        break;
    }
  }
  out.resize(size);
  return out;
}

}  // namespace Test
}  // namespace Tarn
