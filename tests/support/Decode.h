// Runs the decoder on a whole stream, as the decoder's tests call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "papy/Explode.h"

namespace Tarn {
namespace Test {

struct Decoded {
  Papy::ExplodeResult result;
  std::vector<std::uint8_t> out;  // the bytes written, no more
};

// Decodes a copy of `in` into a block exactly `outSize` long, so the sanitized build sees any
// read past the input or write past the room.
inline Decoded Decode(const std::vector<std::uint8_t>& in, std::size_t outSize) {
  std::vector<std::uint8_t> input(in);
  std::vector<std::uint8_t> out(outSize);
  const Papy::ExplodeResult result =
      Papy::Explode(input.data(), static_cast<std::uint32_t>(input.size()), out.data(),
                    static_cast<std::uint32_t>(outSize));
  out.resize(result.outputWritten);
  return {result, out};
}

}  // namespace Test
}  // namespace Tarn
