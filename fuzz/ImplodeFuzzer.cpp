// Fuzzes the compressor: every input is compressed at every level, in both literal modes and with
// every dictionary, and each stream must decode to the input again, every byte of it taken.
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "papy/Explode.h"
#include "papy/Implode.h"

using namespace Tarn;

namespace {

// Eighteen compressions per input, the best level's among them: longer inputs are cut, as they
// reach nothing a shorter one does not.
constexpr std::size_t kMaxCompressed = 1 << 14;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxCompressed) {
    size = kMaxCompressed;
  }
  // An exact-size heap block, so that the sanitizer sees any read past the input.
  const std::vector<std::uint8_t> input(data, data + size);
  const std::uint32_t n = static_cast<std::uint32_t>(size);
  for (Papy::ImplodeLiterals literals :
       {Papy::ImplodeLiterals::kBinary, Papy::ImplodeLiterals::kAscii}) {
    for (std::uint32_t dictionary : {1024u, 2048u, 4096u}) {
      for (Papy::ImplodeLevel level :
           {Papy::ImplodeLevel::kFast, Papy::ImplodeLevel::kDefault, Papy::ImplodeLevel::kBest}) {
        Papy::ImplodeOptions options;
        options.literals = literals;
        options.dictionarySize = dictionary;
        options.level = level;
        std::vector<std::uint8_t> stream;
        Papy::Implode(input.empty() ? nullptr : input.data(), n, options, stream);
        std::vector<std::uint8_t> out(size);
        const Papy::ExplodeResult result =
            Papy::Explode(stream.data(), static_cast<std::uint32_t>(stream.size()),
                          out.empty() ? nullptr : out.data(), n);
        if (result.status != Papy::ExplodeStatus::kOk || result.outputWritten != n ||
            result.inputTaken != stream.size() || out != input) {
          std::abort();
        }
      }
    }
  }
  return 0;
}
