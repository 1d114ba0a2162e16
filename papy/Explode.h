// The decoder of the PKWARE Data Compression Library's compressed format ("implode" streams).
//
// Buffer to buffer: the whole compressed stream in memory goes in, the expanded bytes are written
// straight into the caller's block. Nothing is allocated while decoding, and no callback is made
// but the one a caller may give to follow a long stream as it goes.
#pragma once

#include <cstdint>
#include <functional>

namespace Tarn {
namespace Papy {

enum class ExplodeStatus : std::uint32_t {
  kOk = 0,           // the end code was reached
  kBadHeader = 1,    // fewer than 2 bytes, literal mode not 0/1, or dictionary code not 4..6
  kBadDistance = 2,  // a copy reaches before the first byte of the output
  kTruncated = 3,    // the input ends before the end code
};

struct ExplodeResult {
  ExplodeStatus status;
  // Compressed bytes the original library would have taken from the input by the time it stops:
  // it pulls its input in blocks of 2048 bytes, so trailing bytes that lie within the last block
  // it pulled count as taken. On a failure, what had been taken when it was found.
  std::uint32_t inputTaken;
  // Expanded bytes written into `out`; output beyond `outSize` is decoded and dropped.
  std::uint32_t outputWritten;
};

// Decodes `inSize` bytes at `in` into the `outSize` bytes at `out`. Never reads before `in` or at
// or after `in + inSize`, never writes outside `out[0, outSize)`, whatever the input.
ExplodeResult Explode(const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                      std::uint32_t outSize);

// Told, on the decoding thread, the count of bytes written into `out` since it was last told:
// about every kExplodeSlice bytes, and once more at the end for the rest, so that the counts add
// up to outputWritten. The slices are cut in the input, at its share of a slice at the stream's
// mean expansion (outSize over inSize), because the loops test the input's end already and a
// stream then decodes as fast told as untold; a slice is longer where the stream expands more
// than its mean. A room of one slice or less is told once, at the end.
using ExplodeSlice = std::function<void(std::uint32_t count)>;
constexpr std::uint32_t kExplodeSlice = 1u << 20;

// Explode, telling `sliceDone` (if set) of the output slice by slice; the same result and bytes.
ExplodeResult Explode(const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                      std::uint32_t outSize, const ExplodeSlice& sliceDone);

// The most bytes a stream of `inSize` bytes can expand to (a 518-byte copy costs at least 22
// bits), so a container can refuse a larger declared size before allocating it. It also bounds
// what a whole archive of `inSize` bytes holds, when no two of its subfiles share bytes: stored
// bytes expand to themselves, and each stream pays its own header and end code.
std::uint64_t ExplodeMaxOutput(std::uint64_t inSize);

}  // namespace Papy
}  // namespace Tarn
