// The decoder of the PKWARE Data Compression Library's compressed format: the format's notes, the
// reference decoder read from the code lengths alone, and the choice of the fast loops that
// Explode runs in its place (ExplodeFast.cpp).
#include "papy/Explode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "papy/ExplodeFast.h"
#include "papy/ExplodeFormat.h"

namespace Tarn {
namespace Papy {
namespace {

using namespace ExplodeFormat;

// Format notes.
//
// Header: two bytes, the literal mode (0 binary, 1 ASCII) and the dictionary code 4, 5 or 6, the
// number of a distance's low bits after its high part (1024, 2048 or 4096 bytes back at most).
//
// Bit order: the bit stream starts at the third byte and is read from each byte's least
// significant bit up. Plain numbers (a binary literal's byte, a length's extra bits, a distance's
// low bits) come least significant bit first.
//
// A token is a flag bit, then a literal (flag 0) or a copy (flag 1). A literal is its byte in
// binary mode, the byte's prefix code in ASCII mode. A copy is its length class's prefix code and
// that class's extra bits, then the distance's high part as a prefix code and its low bits: 2 low
// bits after a copy of length 2, else as many as the dictionary code says. The distance is
// (high << low bits) + low + 1.
//
// The three prefix codes are defined by their code lengths alone (DclCodeLengths.h): each is a
// canonical code (the codes of one length count up, in symbol order, from where the shorter ones
// stopped, first bit most significant) with every bit inverted.
//
// The end code is a copy of length 519: length class 264 with all 8 extra bits set. No distance
// follows it, and the compressor pads the rest of that byte with zero bits.
//
// Copies overlap their source: the result is that of a byte-by-byte copy from the oldest byte
// forward, so a copy from d bytes back repeats the d bytes before it.
//
// Trailing input. The original library keeps a bit buffer one byte ahead of what it has used:
// when using bits would leave fewer than 8 loaded, it loads the next byte, and when its block of
// 2048 bytes (counted from the first header byte) is used up it asks for the next block. At the
// end code it has therefore asked for every block up to the one holding the byte after the end
// code's last byte, if that byte exists. Bytes in those blocks count as taken; a caller that
// requires all input taken thereby accepts exactly the trailing bytes the library accepted.
constexpr std::uint32_t kInputBlock = 2048;

inline std::uint32_t InputTaken(std::uint64_t consumedBits, std::uint32_t inSize) {
  const std::uint64_t through = (consumedBits + 7) / 8;  // bytes up to the last bit used
  if (through >= inSize) {
    return inSize;
  }
  const std::uint64_t blockEnd = (through / kInputBlock + 1) * kInputBlock;
  return blockEnd < inSize ? static_cast<std::uint32_t>(blockEnd) : inSize;
}

bool BadHeader(const std::uint8_t* in, std::uint32_t inSize) {
  return inSize < 2 || in[0] > 1 || in[1] < 4 || in[1] > 6;
}

// A prefix code as the reference reads it, one bit at a time: how many codes each length has,
// and the symbols in the order of their codes.
template <std::size_t N>
struct Code {
  std::uint16_t count[kLongestCode + 1];
  std::uint16_t symbol[N];
};

template <std::size_t N>
constexpr Code<N> BuildCode(const std::uint8_t (&lengths)[N]) {
  Code<N> code{};
  std::size_t next = 0;
  for (unsigned length = 1; length <= kLongestCode; ++length) {
    for (std::size_t symbol = 0; symbol < N; ++symbol) {
      if (lengths[symbol] == length) {
        ++code.count[length];
        code.symbol[next++] = static_cast<std::uint16_t>(symbol);
      }
    }
  }
  return code;
}

constexpr Code<16> kLengthClasses = BuildCode(kLengthCodeLength);
constexpr Code<64> kDistanceHighs = BuildCode(kDistanceCodeLength);
constexpr Code<256> kAsciiBytes = BuildCode(kAsciiCodeLength);

// The bits of a stream from the byte after its header on. Each read fails, leaving its value
// unset, once the input has run out.
class BitReader {
 public:
  BitReader(const std::uint8_t* in, std::uint32_t inSize)
      : in_(in), end_(std::uint64_t{inSize} * 8) {}

  // A plain number of `n` bits, least significant first.
  bool Number(unsigned n, std::uint32_t& value) {
    if (end_ - next_ < n) {
      return false;
    }
    value = 0;
    for (unsigned i = 0; i < n; ++i, ++next_) {
      value |= ((std::uint32_t{in_[next_ / 8]} >> (next_ % 8)) & 1) << i;
    }
    return true;
  }

  // A symbol of a canonical code, first bit most significant, every bit inverted: the codes of
  // each length follow, in value, all the shorter codes' values shifted up to that length.
  template <std::size_t N>
  bool Symbol(const Code<N>& code, std::uint32_t& symbol) {
    std::uint32_t value = 0;  // the bits read so far
    std::uint32_t first = 0;  // the first code of this length
    std::uint32_t index = 0;  // its symbol's place
    for (unsigned length = 1; length <= kLongestCode; ++length) {
      std::uint32_t bit;
      if (!Number(1, bit)) {
        return false;
      }
      value |= bit ^ 1;
      const std::uint32_t count = code.count[length];
      if (value - first < count) {
        symbol = code.symbol[index + value - first];
        return true;
      }
      index += count;
      first = (first + count) << 1;
      value <<= 1;
    }
    return false;  // not reached: each code is complete
  }

  std::uint64_t Used() const { return next_; }

 private:
  const std::uint8_t* const in_;
  const std::uint64_t end_;
  std::uint64_t next_ = 16;
};

// Printable ASCII, a tab or a line break.
bool IsTextByte(std::uint8_t byte) {
  return (byte >= 0x20 && byte <= 0x7E) || byte == '\t' || byte == '\n' || byte == '\r';
}

// Whether every byte from `p` to `end` is text.
bool AllText(const std::uint8_t* p, const std::uint8_t* end) {
  bool text = true;
  for (; p != end && text; ++p) {
    text = IsTextByte(*p);
  }
  return text;
}

// The first two fields are stored as one 8-byte value: the compilers store them one by one and
// load them back together to return them in one register, and such a load waits until all
// stores before it, a whole stream's copies, have completed.
ExplodeResult MakeResult(ExplodeStatus status, std::uint32_t taken, std::uint32_t written) {
  static_assert(offsetof(ExplodeResult, inputTaken) == 4, "status and inputTaken are adjacent");
  const std::uint16_t one = 1;
  std::uint8_t lowByte;
  std::memcpy(&lowByte, &one, 1);  // whether the host stores the low byte first
  const std::uint64_t first = static_cast<std::uint32_t>(status);
  const std::uint64_t both =
      lowByte == 1 ? first | std::uint64_t{taken} << 32 : first << 32 | taken;
  ExplodeResult result;
  std::memcpy(&result, &both, 8);
  result.outputWritten = written;
  return result;
}

}  // namespace

// The reference: the format read as it is written, one field after another, every step checked.
ExplodeResult ExplodeReference(const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                               std::uint32_t outSize) {
  if (BadHeader(in, inSize)) {
    return {ExplodeStatus::kBadHeader, inSize < kInputBlock ? inSize : kInputBlock, 0};
  }
  const bool binary = in[0] == 0;
  const unsigned dictionaryCode = in[1];
  BitReader reader(in, inSize);
  std::uint64_t produced = 0;  // written, and beyond the room dropped
  ExplodeStatus status = ExplodeStatus::kTruncated;
  for (;;) {
    std::uint32_t flag;
    if (!reader.Number(1, flag)) {
      break;
    }
    if (flag == 0) {
      std::uint32_t byte;
      if (!(binary ? reader.Number(8, byte) : reader.Symbol(kAsciiBytes, byte))) {
        break;
      }
      if (produced < outSize) {
        out[produced] = static_cast<std::uint8_t>(byte);
      }
      ++produced;
      continue;
    }
    std::uint32_t lengthClass;
    std::uint32_t extra;
    if (!reader.Symbol(kLengthClasses, lengthClass) ||
        !reader.Number(kLengthExtraBits[lengthClass], extra)) {
      break;
    }
    const std::uint32_t length = kLengthBase[lengthClass] + extra;
    if (length == kEndLength) {
      status = ExplodeStatus::kOk;
      break;
    }
    const unsigned lowBits = length == 2 ? 2 : dictionaryCode;
    std::uint32_t high;
    std::uint32_t low;
    if (!reader.Symbol(kDistanceHighs, high) || !reader.Number(lowBits, low)) {
      break;
    }
    const std::uint64_t distance = (std::uint64_t{high} << lowBits) + low + 1;
    if (distance > produced) {
      status = ExplodeStatus::kBadDistance;
      break;
    }
    const std::uint64_t copyEnd = produced + length;
    for (; produced < copyEnd && produced < outSize; ++produced) {
      out[produced] = out[produced - distance];
    }
    produced = copyEnd;
  }
  return {status, status == ExplodeStatus::kTruncated ? inSize : InputTaken(reader.Used(), inSize),
          static_cast<std::uint32_t>(produced < outSize ? produced : outSize)};
}

namespace {

// The choice of loop. ExplodeFast.h gives the measurements behind each threshold. With kTold,
// the loops also hand back at each stop in the input, and the choice goes on where it was;
// compiled apart, so that an untold stream pays nothing for the stops.
template <bool kTold>
ExplodeResult Decode(const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                     std::uint32_t outSize, const ExplodeSlice* sliceDone) {
  using namespace ExplodeFast;
  if (BadHeader(in, inSize)) {
    return MakeResult(ExplodeStatus::kBadHeader, inSize < kInputBlock ? inSize : kInputBlock, 0);
  }
  const bool binary = in[0] == 0;
  Stream stream(in, inSize, out, outSize);
  // Told, the input is cut into stops of its share of a slice at the stream's mean expansion.
  const std::uint64_t step =
      kTold ? std::uint64_t{inSize} * kExplodeSlice / (outSize != 0 ? outSize : 1) + 1 : 0;
  const auto nextStop = [&] {
    stream.inStop = static_cast<std::uint64_t>(stream.inEnd - stream.ip) > step ? stream.ip + step
                                                                                : stream.inEnd;
  };
  std::uint8_t* told = out;
  // Tells the output so far once the input's stop is passed, and sets the next one.
  const auto sliceEnd = [&] {
    if (!kTold || stream.ip < stream.inStop) {
      return;
    }
    if (stream.op != told) {
      (*sliceDone)(static_cast<std::uint32_t>(stream.op - told));
    }
    told = stream.op;
    nextStop();
  };
  if (kTold) {
    nextStop();
  }
  // The short-copy table until too many copies miss it, then the two lookups; on from each stop.
  const auto fastLoop = [&](std::size_t stretch, bool shortCopies = true) {
    for (;;) {
      const End end = FastLoop(stream, binary, shortCopies, stretch);
      if (end == End::kLongCopies && shortCopies) {
        shortCopies = false;
      } else if (kTold && end == End::kSliceDone) {
        sliceEnd();
      } else {
        return end;
      }
    }
  };

  // The token table is tried on streams that expand moderately and are text: ASCII-mode ones, or
  // binary-mode ones whose first literals, up to the first copy or kFirstTokens tokens, are text.
  const std::uint64_t room = std::uint64_t{outSize} * 10;
  bool tokens = room >= kLeastExpansion * inSize && room <= kMostExpansion * inSize;
  if (tokens && binary) {
    unsigned literals = 0;
    if (inSize >= 2 + 8) {
      std::uint64_t bits = 0;
      for (unsigned i = 0; i < 8; ++i) {
        bits |= std::uint64_t{in[2 + i]} << (8 * i);
      }
      for (; literals < kFirstTokens && (bits & 1) == 0; ++literals, bits >>= 9) {
        if (!IsTextByte(static_cast<std::uint8_t>(bits >> 1))) {
          literals = 0;
          break;
        }
      }
    }
    tokens = literals != 0;
  }
  End end = End::kStretchDone;
  if (!tokens) {
    end = fastLoop(kNoStretch);
  } else if (binary) {
    // And the first kTextProbe bytes must all be text.
    end = FastLoop(stream, true, true, kTextProbe);
    if (end == End::kStretchDone) {
      if (!AllText(out, stream.op)) {
        end = fastLoop(kNoStretch);
      }
    } else if (end == End::kLongCopies) {
      end = fastLoop(kNoStretch, false);
    }
  }
  // Window by window; a stretch of the two-lookup loop where a window misses, longer each time
  // the table fails again, and the two-lookup loop near the end, as it needs less room.
  std::size_t stretch = kFirstStretch;
  while (end == End::kStretchDone || (kTold && end == End::kSliceDone)) {
    sliceEnd();
    end = TokenLoop(stream, binary);
    if (end == End::kManyMisses || end == End::kNearTheEnd) {
      end = fastLoop(end == End::kManyMisses ? stretch : kNoStretch);
      stretch = stream.windowPassed         ? kFirstStretch
                : stretch < kLongestStretch ? stretch * 2
                                            : kLongestStretch;
    }
  }

  const ExplodeStatus status = end == End::kEndCode       ? ExplodeStatus::kOk
                               : end == End::kBadDistance ? ExplodeStatus::kBadDistance
                                                          : ExplodeStatus::kTruncated;
  const std::uint64_t consumedBits = static_cast<std::uint64_t>(stream.ip - in) * 8 - stream.count;
  if (kTold && stream.op != told) {
    (*sliceDone)(static_cast<std::uint32_t>(stream.op - told));
  }
  return MakeResult(status,
                    status == ExplodeStatus::kTruncated ? inSize : InputTaken(consumedBits, inSize),
                    static_cast<std::uint32_t>(stream.op - out));
}

}  // namespace

ExplodeResult Explode(const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                      std::uint32_t outSize) {
  return Decode<false>(in, inSize, out, outSize, nullptr);
}

ExplodeResult Explode(const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                      std::uint32_t outSize, const ExplodeSlice& sliceDone) {
  if (sliceDone && outSize > kExplodeSlice) {
    return Decode<true>(in, inSize, out, outSize, &sliceDone);
  }
  // Room for one slice at most: told once, at the end.
  const ExplodeResult result = Decode<false>(in, inSize, out, outSize, nullptr);
  if (sliceDone && result.outputWritten != 0) {
    sliceDone(result.outputWritten);
  }
  return result;
}

std::uint64_t ExplodeMaxOutput(std::uint64_t inSize) {
  // Header and end code take 32 bits; no token yields more than a 518-byte copy per 22 bits.
  constexpr std::uint64_t kFixedBits = 32;
  constexpr std::uint64_t kDensestCopyBits = 22;
  const std::uint64_t bits = inSize * 8;
  return bits <= kFixedBits ? 0 : (bits - kFixedBits) * kLongestCopy / kDensestCopyBits;
}

}  // namespace Papy
}  // namespace Tarn
