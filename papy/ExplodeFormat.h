// The compressed format as the decoder reads it: the code lengths (DclCodeLengths.h), from which
// the decoder's reference and its fast tables are each built on their own, and the reference
// decoder's entry for the tests. The format's notes are in Explode.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "papy/DclCodeLengths.h"
#include "papy/Explode.h"

namespace Tarn {
namespace Papy {
namespace ExplodeFormat {

// The three prefix codes by their code lengths, and the copy lengths' classes, as the compressor
// has them.
using Dcl::kAsciiCodeLength;
using Dcl::kDistanceCodeLength;
using Dcl::kLengthBase;
using Dcl::kLengthCodeLength;
using Dcl::kLengthExtraBits;

using Dcl::kLongestCode;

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
