// The compressor of the PKWARE Data Compression Library's format ("implode" streams).
//
// Buffer to buffer: the whole input in memory goes in, the whole stream (header, tokens, end code)
// is appended to a vector. Every stream it makes is one any decoder of the format reads: lengths
// 2..518, copies of length 2 only within 256 bytes, no copy reaching before the first byte, the
// end code last, zero bits to the byte boundary and nothing after.
//
// No state outlives a call and nothing is shared between calls, so calls on different threads
// need no lock. A call allocates its output and, at most, work space of a fixed size plus a few
// bytes per input byte (the best level's search, up to a fixed block size).
#pragma once

#include <cstdint>
#include <vector>

namespace Tarn {
namespace Papy {

// Which level to pick: kDefault, unless there is a reason not to. Its streams are smaller than
// those of the library's own compressor on every kind of real file measured (text, source,
// binaries, tables, images, sound), at about that compressor's speed. kBest writes the smallest
// stream the format can hold, 0.2 to 3.5 per cent below kDefault, at half to two thirds of its
// speed (and far less on images with long runs of one byte): for archives built once and read
// many times (a release, a mod pack). kFast is 4 to 10 times faster than kDefault and writes
// a twentieth to two fifths more (images the most): for data rewritten often, or in a hurry.
//
// kFast: one slot of a hash table per position (the last two positions with the same three
// bytes) and the distance of the last copy, the longest copy among them taken greedily; fewer
// positions are searched in stretches without copies.
// kDefault: a shortest path over the copies a few hash-chain candidates per position give, every
// token weighed in the exact bits it costs.
// kBest: an optimal parse: among all token sequences the format allows for the input, dictionary
// and literal mode, one of fewest bits (inputs longer than a block of 1 MiB are parsed block by
// block, each block optimally).
enum class ImplodeLevel { kFast, kDefault, kBest };
// kBinary: literals are plain bytes (9 bits each with the flag). kAscii: literals use the format's
// fixed table, short for the letters of English text and long for bytes 0x80 and up.
enum class ImplodeLiterals { kBinary, kAscii };

struct ImplodeOptions {
  ImplodeLiterals literals = ImplodeLiterals::kBinary;
  std::uint32_t dictionarySize = 4096;  // 1024, 2048 or 4096
  ImplodeLevel level = ImplodeLevel::kDefault;
};

// Appends the whole stream for in[0, inSize) to `out`. A dictionary size other than 1024, 2048
// or 4096 throws std::invalid_argument, as the format has no other; `in` may be null when
// `inSize` is 0.
void Implode(const std::uint8_t* in, std::uint32_t inSize, const ImplodeOptions& options,
             std::vector<std::uint8_t>& out);

}  // namespace Papy
}  // namespace Tarn
