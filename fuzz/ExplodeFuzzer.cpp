// Fuzzes the decoder: the first two bytes give the room for output (in 16-byte units), the rest
// is the compressed stream. The fast loops must agree with the reference decoder in every result
// field and every byte written.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "papy/Explode.h"
#include "papy/ExplodeFormat.h"

using namespace Tarn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > Fuzz::kMaxInput) {
    return 0;
  }
  const std::uint32_t room = (std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8) * 16u;
  // An exact-size heap block, so that the sanitizer sees any write past the room given.
  std::vector<std::uint8_t> input(data + 2, data + size);
  std::uint8_t* out = static_cast<std::uint8_t*>(std::malloc(room == 0 ? 1 : room));
  const Papy::ExplodeResult result = Papy::Explode(
      input.empty() ? nullptr : input.data(), static_cast<std::uint32_t>(input.size()), out, room);
  if (result.outputWritten > room || result.inputTaken > input.size()) {
    std::abort();
  }
  if (result.status == Papy::ExplodeStatus::kOk &&
      result.outputWritten > Papy::ExplodeMaxOutput(static_cast<std::uint32_t>(input.size()))) {
    std::abort();
  }
  std::uint8_t* expected = static_cast<std::uint8_t*>(std::malloc(room == 0 ? 1 : room));
  const Papy::ExplodeResult reference =
      Papy::ExplodeReference(input.empty() ? nullptr : input.data(),
                             static_cast<std::uint32_t>(input.size()), expected, room);
  if (reference.status != result.status || reference.inputTaken != result.inputTaken ||
      reference.outputWritten != result.outputWritten ||
      std::memcmp(expected, out, result.outputWritten) != 0) {
    std::abort();
  }
  std::free(expected);
  std::free(out);
  return 0;
}
