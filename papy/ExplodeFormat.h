// The compressed format as data (its three prefix codes by their code lengths, the copy lengths'
// classes), from which the decoder's reference and its fast tables are each built on their own,
// and the reference decoder's entry for the tests. The format's notes are in Explode.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "papy/Explode.h"

namespace Tarn {
namespace Papy {
namespace ExplodeFormat {

// Copy lengths, per length class: code length, base length, extra bits.
constexpr std::uint8_t kLengthCodeLength[16] = {2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
constexpr std::uint16_t kLengthBase[16] = {3,  2,  4,  5,  6,  7,  8,   9,
                                           10, 12, 16, 24, 40, 72, 136, 264};
constexpr std::uint8_t kLengthExtraBits[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// A distance's high part 0..63.
constexpr std::uint8_t kDistanceCodeLength[64] = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

// ASCII-mode literals, per byte value.
constexpr std::uint8_t kAsciiCodeLength[256] = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 13, 12, 12, 12, 12, 12, 4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11, 12, 6,  7,  6,  6,  5,  7,  8,
    8,  6,  11, 9,  6,  7,  6,  6,  7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,  6,  10, 5,  5,  5,  5,  8,  7,
    8,  8,  10, 11, 11, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
};

constexpr unsigned kLongestCode = 13;

// Whether the lengths make a complete prefix code: every bit pattern starts exactly one code.
template <std::size_t N>
constexpr bool Complete(const std::uint8_t (&lengths)[N]) {
  std::uint32_t sum = 0;
  for (std::uint8_t length : lengths) {
    sum += 1u << (kLongestCode - length);
  }
  return sum == 1u << kLongestCode;
}

static_assert(Complete(kLengthCodeLength) && Complete(kDistanceCodeLength) &&
                  Complete(kAsciiCodeLength),
              "each code is complete");

// The end code: length class 264 with all 8 extra bits set.
constexpr std::uint32_t kEndLength = 519;
constexpr std::uint32_t kLongestCopy = 518;

}  // namespace ExplodeFormat

// Explode's results for the same input, decoded one bit at a time from the code lengths alone,
// with no table or loop of the fast decoder: the tests hold the two against each other.
ExplodeResult ExplodeReference(const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                               std::uint32_t outSize);

}  // namespace Papy
}  // namespace Tarn
