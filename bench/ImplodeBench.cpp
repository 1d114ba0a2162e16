// Input throughput and output size of Papy::Implode at each level against StormLib's implode, on
// the decoder benchmark's kinds: the synthetic ones always, and with --corpus=FOLDER the real
// files that bench/corpus/make_corpus.py put there. Every stream made is decoded once by our
// decoder before it is timed, so a row never reports a stream that does not round-trip.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchCorpus.h"
#include "papy/Explode.h"
#include "papy/Implode.h"
#include "tests/support/StormLibDcl.h"

namespace {

using namespace Tarn::Bench;

const std::vector<Bytes>& Inputs(Kind kind, const std::string& real, std::size_t size) {
  static std::map<std::string, std::vector<Bytes>> cache;
  const std::string key =
      std::to_string(static_cast<int>(kind)) + real + "/" + std::to_string(size);
  auto it = cache.find(key);
  if (it == cache.end()) {
    std::vector<Bytes> inputs(Variants(size));
    const Bytes file = kind == Kind::kReal ? ReadCorpusFile(real) : Bytes();
    for (unsigned v = 0; v < inputs.size(); ++v) {
      inputs[v] = kind == Kind::kReal ? Slice(file, size, v, static_cast<unsigned>(inputs.size()))
                                      : Generate(kind, size, v);
    }
    it = cache.emplace(key, std::move(inputs)).first;
  }
  return it->second;
}

enum class Compressor { kFast, kDefault, kBest, kStormLib };
const char* const kCompressorNames[] = {"fast", "default", "best", "stormlib"};

// StormLib's implode into room taken once, its work area taken once, as ours keeps nothing.
void Compress(Compressor compressor, const Bytes& data, unsigned mode, unsigned dictionary,
              std::vector<char>& work, Bytes& out) {
  out.clear();
  if (compressor == Compressor::kStormLib) {
    Tarn::Test::StormStreams io{data.data(), data.size(), 0, &out, static_cast<std::size_t>(-1)};
    unsigned type = mode;
    unsigned size = dictionary;
    implode(Tarn::Test::StormRead, Tarn::Test::StormWrite, work.data(), &io, &type, &size);
  } else {
    Tarn::Papy::ImplodeOptions options;
    options.literals =
        mode == 0 ? Tarn::Papy::ImplodeLiterals::kBinary : Tarn::Papy::ImplodeLiterals::kAscii;
    options.dictionarySize = dictionary;
    options.level = static_cast<Tarn::Papy::ImplodeLevel>(compressor);
    Tarn::Papy::Implode(data.data(), static_cast<std::uint32_t>(data.size()), options, out);
  }
}

void Run(benchmark::State& state, Compressor compressor, Kind kind, const std::string& real,
         unsigned mode, unsigned dictionary, std::size_t requested) {
  const std::vector<Bytes>& inputs = Inputs(kind, real, requested);
  std::vector<char> work(Tarn::Test::kStormWorkSize);
  Bytes out;
  out.reserve(inputs[0].size() * 2 + 64);
  std::uint64_t inBytes = 0;
  std::uint64_t outBytes = 0;
  for (const Bytes& data : inputs) {
    Compress(compressor, data, mode, dictionary, work, out);
    Bytes back(data.size());
    const auto r = Tarn::Papy::Explode(out.data(), static_cast<std::uint32_t>(out.size()),
                                       back.data(), static_cast<std::uint32_t>(back.size()));
    if (r.status != Tarn::Papy::ExplodeStatus::kOk || back != data) {
      state.SkipWithError("the stream does not decode to its input");
      return;
    }
    inBytes += data.size();
    outBytes += out.size();
  }
  std::size_t next = 0;
  std::int64_t processed = 0;
  for (auto _ : state) {
    const Bytes& data = inputs[next];
    next = next + 1 == inputs.size() ? 0 : next + 1;
    Compress(compressor, data, mode, dictionary, work, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    processed += static_cast<std::int64_t>(data.size());
  }
  state.SetBytesProcessed(processed);
  // Output bytes per input byte over all of the row's inputs, and the input size.
  state.counters["ratio"] = static_cast<double>(outBytes) / static_cast<double>(inBytes);
  state.counters["in"] = static_cast<double>(inBytes);
  state.counters["out"] = static_cast<double>(outBytes);
}

}  // namespace

int main(int argc, char** argv) {
  TakeCorpusOption(argc, argv);
  // "all" is the whole kind: a real file whole (up to the corpus's 32 MiB), 4 MiB of a synthetic
  // kind.
  const std::pair<const char*, std::size_t> sizes[] = {
      {"4K", 4096}, {"64K", 65536}, {"all", 32u << 20}};
  const std::size_t realKinds = gCorpusFolder.empty() ? 0 : std::size(kRealKinds);
  for (std::size_t k = 0; k < 4 + realKinds; ++k) {
    const Kind kind = k < 4 ? static_cast<Kind>(k) : Kind::kReal;
    const std::string real = k < 4 ? "" : kRealKinds[k - 4];
    const std::string kindName = k < 4 ? kKindNames[k] : real;
    for (unsigned mode : {0u, 1u}) {
      for (unsigned dictionaryCode : {4u, 5u, 6u}) {
        for (const auto& size : sizes) {
          const std::size_t bytes =
              k < 4 && size.second > 65536 ? std::size_t{4} << 20 : size.second;
          for (int c = 0; c < 4; ++c) {
            const std::string name = std::string(kCompressorNames[c]) + "/" + kindName + "/" +
                                     (mode == 0 ? "binary" : "ascii") + "/" +
                                     std::to_string(dictionaryCode) + "/" + size.first;
            benchmark::RegisterBenchmark(name.c_str(), Run, static_cast<Compressor>(c), kind, real,
                                         mode, 1u << (6 + dictionaryCode), bytes)
                ->Unit(benchmark::kMillisecond);
          }
        }
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
