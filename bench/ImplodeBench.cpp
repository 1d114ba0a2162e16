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

#include "papy/Explode.h"
#include "papy/Implode.h"
#include "tests/support/StormLibDcl.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Kind { kText, kStructured, kIncompressible, kRuns, kReal };
const char* const kKindNames[] = {"text", "structured", "incompressible", "runs"};

// The real-file kinds, each a file <name>.bin in the corpus folder.
const char* const kRealKinds[] = {"prose", "source", "elf", "tabular", "image8", "pcm8", "pcm16"};
std::string gCorpusFolder;

// The same generator as the decoder's benchmark, so that the rows of both compare.
Bytes Generate(Kind kind, std::size_t size, unsigned variant) {
  std::mt19937 engine(static_cast<std::uint32_t>(size) ^ static_cast<std::uint32_t>(kind) ^
                      (variant * 0x9E3779B9u));
  const auto random = [&engine](std::uint32_t n) {
    return static_cast<std::uint32_t>(engine()) % n;
  };
  const char* const words[] = {
      "the ",    "race ",    "Monza ", "lap ", "time: ", "1:23.456 ", "\r\n", "qualifying, ",
      "driver ", "\"pit\" ", "12 ",    "car_", "GP ",    "tyres ",    "and "};
  Bytes out;
  out.reserve(size + 32768);
  while (out.size() < size) {
    switch (kind) {
      case Kind::kText: {
        const std::string w = words[random(15)];
        out.insert(out.end(), w.begin(), w.end());
        if (random(8) == 0) {
          out.push_back(static_cast<std::uint8_t>('a' + random(26)));
        }
        break;
      }
      case Kind::kStructured: {
        const std::uint32_t record[] = {static_cast<std::uint32_t>(out.size() / 16), random(4),
                                        0x3F800000u + random(4096), random(3)};
        for (std::uint32_t field : record) {
          for (int b = 0; b < 4; ++b) {
            out.push_back(static_cast<std::uint8_t>(field >> (8 * b)));
          }
        }
        break;
      }
      case Kind::kIncompressible:
        out.push_back(static_cast<std::uint8_t>(engine()));
        break;
      case Kind::kRuns:
        out.insert(out.end(), 1000 + random(30000), static_cast<std::uint8_t>(random(256)));
        break;
      case Kind::kReal:  // read from the corpus folder, never generated
        return out;
    }
  }
  out.resize(size);
  return out;
}

Bytes ReadCorpusFile(const std::string& kind) {
  std::ifstream file(gCorpusFolder + "/" + kind + ".bin", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Slice `variant` of `count`, spread evenly over the file; the whole file when it is shorter.
Bytes Slice(const Bytes& file, std::size_t size, unsigned variant, unsigned count) {
  if (file.size() <= size) {
    return file;
  }
  const std::size_t offset = count <= 1 ? 0 : (file.size() - size) / (count - 1) * variant;
  return Bytes(file.begin() + static_cast<long>(offset),
               file.begin() + static_cast<long>(offset + size));
}

// Archives hold many small members, each compressed once: a row of small inputs cycles through
// many different ones.
unsigned Variants(std::size_t size) { return size <= 4096 ? 64 : size <= 65536 ? 8 : 1; }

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
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--corpus=", 0) == 0) {
      gCorpusFolder = arg.substr(9);
      for (int j = i; j + 1 < argc; ++j) {
        argv[j] = argv[j + 1];
      }
      --argc;
      --i;
    }
  }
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
