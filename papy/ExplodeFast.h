// The decoder's fast loops as Explode's choice of loop sees them: the tuning that decides which
// loop pays on which data, the state the loops hand each other, and the loops.
#pragma once

#include <cstddef>
#include <cstdint>

#include "papy/Explode.h"

namespace Tarn {
namespace Papy {
namespace ExplodeFast {

// Tuning. Figures are throughput ratios from bench/ExplodeBench.cpp (bench/README.md: g++ 12 -O3,
// one pinned core, the two decoders alternating on the same streams in one process): the decoder
// as described over the one it was measured against. A value with no figure of its own was not
// varied alone; only the mechanism it belongs to was measured.
//
// The token table (TokenLoop) decodes a whole token by one lookup and no branch on its kind:
// against the two-lookup loop 1.24-1.42 on prose in ASCII mode and 1.05-1.18 in binary mode, where
// a literal is cheap. Taken for every stream it costs where tokens miss it or follow a pattern:
// structured records 0.70, images at 4 KiB 0.65-0.75, 16-bit PCM 0.90-0.95, ELF, images and PCM in
// ASCII mode 0.6-0.85 (their literals have 12- and 13-bit codes, outside the table). So it is
// tried only on the streams below, and left window by window where it misses.
//
// Its index: with 11 bits (16 KiB in place of 32 KiB) more copies miss it, and the table gives
// prose at 64 KiB and 32 MiB 1.03-1.17 in place of 1.25-1.40.
constexpr unsigned kTokenIndexBits = 12;
// Streams that expand by less than this (in tenths) are mostly literals of long ASCII codes; by
// more, mostly long copies: neither is the table's. Headers and tables expand 3.3-4.2 times in
// 64 KiB and longer streams, past where the table stops paying on the synthetic text.
constexpr std::uint64_t kLeastExpansion = 15;
constexpr std::uint64_t kMostExpansion = 33;
// A binary-mode stream takes the table only if its first literals, up to its first copy or this
// many tokens, are text, and then every byte of its first kTextProbe bytes: most other data
// starts with a number of its format or a size or counter of low byte values before anything
// repeats, and there the two-lookup loop's branch on the flag follows the data's pattern, its
// binary literal costing four instructions against about 25 in the table.
constexpr unsigned kFirstTokens = 7;
constexpr std::size_t kTextProbe = 256;
// Windows: every kWindow turns (kFirstWindow at first, for the many small streams) TokenLoop
// counts the turns that met a token outside the table and the bytes written. More than one such
// turn in kTurnsPerMiss (long copies, bytes the ASCII code makes long), or more than
// kOutputPerTurn bytes a turn (long copies), and the two-lookup loop takes over for a stretch of
// kFirstStretch bytes, doubled each time the table fails again up to kLongestStretch. Deciding once
// per stream instead, after its first 64 or 16 turns, with no return to the table: a local stretch
// of long copies in a 32 MiB stream then costs the rest of it (tables 1.05 in place of 1.23).
constexpr std::size_t kTurnsPerMiss = 3;
constexpr std::size_t kOutputPerTurn = 24;
constexpr std::size_t kFirstWindow = 16;
constexpr std::size_t kWindow = 256;
constexpr std::size_t kFirstStretch = 16384;
constexpr std::size_t kLongestStretch = 1u << 20;
// The short-copy table (FastLoop) decodes a copy whose codes fit in the kShortCopyIndexBits bits
// after the flag by one load in place of two that depend on each other. Its branch pays while it is
// predictable, in data whose copies are short and near, as in records; more than one copy in
// kOutputPerLongCopy bytes written that misses it (after kLongCopyGrace bytes, so that the first
// few copies do not decide alone), as in text, and the loop goes on without it; switched off at a
// lower threshold, it cost the synthetic text 0.73-0.78. A 12-bit table of 4-byte entries in its
// place: prose 1.04-1.09, ELF, headers and tables 1.01-1.05, but structured 0.93-0.98 and 16-bit
// PCM 0.97.
constexpr unsigned kShortCopyIndexBits = 11;
constexpr std::size_t kOutputPerLongCopy = 64;
constexpr std::size_t kLongCopyGrace = 512;

// Why a loop stopped: at the stream's end, or for the choice of the next loop, the stream then
// standing at a token's flag.
enum class End {
  kEndCode,
  kBadDistance,
  kTruncated,
  kNearTheEnd,   // TokenLoop: the input or the room left is too short for its unchecked steps
  kManyMisses,   // TokenLoop: a window missed the table (kTurnsPerMiss, kOutputPerTurn)
  kStretchDone,  // FastLoop has written its stretch
  kLongCopies,   // FastLoop: too many copies miss the short-copy table (kOutputPerLongCopy)
  kSliceDone,    // TokenLoop or FastLoop without a stretch: at the stream's inStop
};

// A stream being decoded, handed from loop to loop: the bits not used yet, next one in bit 0,
// `count` of them; above those zero bits, or after a fast loop the stream's own following bits,
// which the next refill ORs in again unchanged.
struct Stream {
  Stream(const std::uint8_t* input, std::uint32_t size, std::uint8_t* output, std::uint32_t outSize)
      : in(input),
        inSize(size),
        ip(input + 2),
        inEnd(input + size),
        out(output),
        op(output),
        outEnd(output + outSize),
        inStop(inEnd) {}

  const std::uint8_t* const in;  // from its header on
  const std::uint32_t inSize;
  const std::uint8_t* ip;
  const std::uint8_t* const inEnd;
  std::uint8_t* const out;
  std::uint8_t* op;
  std::uint8_t* const outEnd;
  // Where TokenLoop and FastLoop without a stretch hand back for the output to be told so far;
  // at inEnd (the default) they never do. A stop in the input, not the output: the loops test
  // the input's end already, and a second end of the output would cost each turn.
  const std::uint8_t* inStop;
  std::uint64_t bits = 0;
  unsigned count = 0;
  std::uint64_t dropped = 0;  // bytes produced beyond the room given
  bool windowPassed = false;  // whether TokenLoop's last run kept to the table for a window
};

// A FastLoop that stops only where the room or the input ends.
constexpr std::size_t kNoStretch = ~std::size_t{0};

// The two-lookup loop: literals several per refill, copies by the short-copy table while
// `shortCopies` and it pays, else by the length's and the distance's lookups. Stops with
// kStretchDone once `stretch` bytes or more are written, without one kSliceDone at the stream's
// inStop; near the end of the input or the room a loop with every step checked finishes the
// stream.
End FastLoop(Stream& stream, bool binary, bool shortCopies, std::size_t stretch);
// The token-table loop, until the end code, a window that misses, the stream's inStop or the end
// of its room.
End TokenLoop(Stream& stream, bool binary);

}  // namespace ExplodeFast
}  // namespace Papy
}  // namespace Tarn
