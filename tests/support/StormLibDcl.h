// StormLib's implode and explode (Debian's libstorm), as a test-only reference of the format.
// Include only from programs that link libstorm: test names holding "StormLib" and the fixture
// maker.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
unsigned int implode(unsigned int (*readBuf)(char* buf, unsigned int* size, void* param),
                     void (*writeBuf)(char* buf, unsigned int* size, void* param), char* workBuf,
                     void* param, unsigned int* type, unsigned int* dictionarySize);
unsigned int explode(unsigned int (*readBuf)(char* buf, unsigned int* size, void* param),
                     void (*writeBuf)(char* buf, unsigned int* size, void* param), char* workBuf,
                     void* param);
}

namespace Tarn {
namespace Test {

// The library's work areas grew with 64-bit pointers; this is ample for both.
constexpr std::size_t kStormWorkSize = 64 * 1024;

struct StormStreams {
  const std::uint8_t* in;
  std::size_t inSize;
  std::size_t inPos;
  std::vector<std::uint8_t>* out;
  std::size_t outRoom;  // bytes beyond this are dropped
};

// Leaves *size alone: implode counts its request down by the result itself.
inline unsigned int StormRead(char* buf, unsigned int* size, void* param) {
  StormStreams& s = *static_cast<StormStreams*>(param);
  const std::size_t left = s.inSize - s.inPos;
  const unsigned int n = static_cast<unsigned int>(*size < left ? *size : left);
  if (n != 0) {
    std::memcpy(buf, s.in + s.inPos, n);
  }
  s.inPos += n;
  return n;
}

inline void StormWrite(char* buf, unsigned int* size, void* param) {
  StormStreams& s = *static_cast<StormStreams*>(param);
  const std::size_t left = s.outRoom - s.out->size();
  const std::size_t n = *size < left ? *size : left;
  s.out->insert(s.out->end(), buf, buf + n);
  *size = static_cast<unsigned int>(n);
}

// mode 0 binary or 1 ASCII; dictionarySize 1024, 2048 or 4096.
inline std::vector<std::uint8_t> StormImplode(const std::vector<std::uint8_t>& data,
                                              unsigned int mode, unsigned int dictionarySize) {
  std::vector<char> work(kStormWorkSize);
  std::vector<std::uint8_t> out;
  StormStreams s{data.data(), data.size(), 0, &out, static_cast<std::size_t>(-1)};
  implode(StormRead, StormWrite, work.data(), &s, &mode, &dictionarySize);
  return out;
}

struct StormExploded {
  unsigned int result;            // 0 for success
  std::vector<std::uint8_t> out;  // at most the room given
  std::size_t inputPulled;        // what the read callback handed over
};

// `fill` is the work area's content before the call: the library copies from its stale window
// when a distance reaches before the output's start, so two fills tell such streams apart.
inline StormExploded StormExplode(const std::vector<std::uint8_t>& stream, std::size_t room,
                                  std::uint8_t fill = 0) {
  std::vector<char> work(kStormWorkSize, static_cast<char>(fill));
  StormExploded e{0, {}, 0};
  StormStreams s{stream.data(), stream.size(), 0, &e.out, room};
  e.result = explode(StormRead, StormWrite, work.data(), &s);
  e.inputPulled = s.inPos;
  return e;
}

}  // namespace Test
}  // namespace Tarn
