// The fixed code lengths of the DCL compressed format, and the code values they define, for the
// compressor's costs and codes and the decoder's fast tables.
//
// The format sends no tables: its three prefix codes (copy length class, distance high part,
// ASCII-mode literal) are fixed, and each is defined by its code lengths alone (a canonical code,
// every bit inverted, written first bit first).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarn {
namespace Papy {
namespace Dcl {

// Per copy length class: code length, base length, extra bits. Lengths run 2..518; 519, the
// last class's base plus all its extra bits, is the end code.
constexpr std::uint8_t kLengthCodeLength[16] = {2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7};
constexpr std::uint16_t kLengthBase[16] = {3,  2,  4,  5,  6,  7,  8,   9,
                                           10, 12, 16, 24, 40, 72, 136, 264};
constexpr std::uint8_t kLengthExtraBits[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

// Per distance high part 0..63. A copy of length 2 has 2 low distance bits, any other as many as
// the header's dictionary code (4, 5 or 6).
constexpr std::uint8_t kDistanceCodeLength[64] = {
    2, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
};

// Per byte value, the ASCII-mode literal code.
constexpr std::uint8_t kAsciiCodeLength[256] = {
    11, 12, 12, 12, 12, 12, 12, 12, 12, 8,  7,  12, 12, 7,  12, 12,  // 0x
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 12, 12, 12, 12, 12,  // 1x
    4,  10, 8,  12, 10, 12, 10, 8,  7,  7,  8,  9,  7,  6,  7,  8,   // 2x
    7,  6,  7,  7,  7,  7,  8,  7,  7,  8,  8,  12, 11, 7,  9,  11,  // 3x
    12, 6,  7,  6,  6,  5,  7,  8,  8,  6,  11, 9,  6,  7,  6,  6,   // 4x
    7,  11, 6,  6,  6,  7,  9,  8,  9,  9,  11, 8,  11, 9,  12, 8,   // 5x
    12, 5,  6,  6,  6,  5,  6,  6,  6,  5,  11, 7,  5,  6,  5,  5,   // 6x
    6,  10, 5,  5,  5,  5,  8,  7,  8,  8,  10, 11, 11, 12, 12, 12,  // 7x
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 8x
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // 9x
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // Ax
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // Bx
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // Cx
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  // Dx
    13, 12, 13, 13, 13, 12, 13, 13, 13, 12, 13, 13, 13, 13, 12, 13,  // Ex
    13, 13, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,  // Fx
};

// The longest code of the three.
constexpr unsigned kLongestCode = 13;

// Each code kept as its "code value": the first bit of the stream in bit 0, so that a code is
// ORed into a bit buffer above the bits already there, and one of length L matches a buffer whose
// next bit is bit 0 when the buffer's low L bits equal it.
template <std::size_t N>
struct CodeValues {
  std::uint16_t value[N];
};

// The codes of one length count up, in symbol order, from where the shorter ones stopped; the
// stream holds each with its bits inverted, first bit first.
template <std::size_t N>
constexpr CodeValues<N> CodesFromLengths(const std::uint8_t (&lengths)[N]) {
  CodeValues<N> codes{};
  std::uint32_t canonical = 0;
  for (std::uint32_t length = 1; length <= kLongestCode; ++length) {
    for (std::size_t symbol = 0; symbol < N; ++symbol) {
      if (lengths[symbol] == length) {
        std::uint32_t value = 0;
        for (std::uint32_t bit = 0; bit < length; ++bit) {
          const std::uint32_t streamBit = ((canonical >> (length - 1 - bit)) & 1u) ^ 1u;
          value |= streamBit << bit;
        }
        codes.value[symbol] = static_cast<std::uint16_t>(value);
        ++canonical;
      }
    }
    canonical <<= 1;
  }
  return codes;
}

constexpr CodeValues<16> kLengthCode = CodesFromLengths(kLengthCodeLength);
constexpr CodeValues<64> kDistanceCode = CodesFromLengths(kDistanceCodeLength);
constexpr CodeValues<256> kAsciiCode = CodesFromLengths(kAsciiCodeLength);

}  // namespace Dcl
}  // namespace Papy
}  // namespace Tarn
