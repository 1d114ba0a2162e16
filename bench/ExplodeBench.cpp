// Output throughput of Papy::Explode, StormLib's explode, dynamite's and memcpy of the same size.
// The corpus is made by StormLib's implode when the program starts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "papy/Explode.h"
#include "tests/support/StormLibDcl.h"

extern "C" {
#include <libdynamite.h>
}

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Kind { kText, kStructured, kIncompressible, kRuns };
const char* const kKindNames[] = {"text", "structured", "incompressible", "runs"};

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
  out.reserve(size + 4096);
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
    }
  }
  out.resize(size);
  return out;
}

struct Sample {
  Bytes data;
  Bytes stream;
};

// Each member of an archive is decoded once: a row of small streams cycles through many
// different ones, so that no decoder is timed on a stream its branch predictor has learnt.
unsigned Variants(std::size_t size) { return size <= 4096 ? 64 : size <= 65536 ? 8 : 1; }

const std::vector<Sample>& Corpus(Kind kind, unsigned mode, unsigned dictionary, std::size_t size) {
  static std::map<std::string, std::vector<Sample>> cache;
  const std::string key = std::to_string(static_cast<int>(kind)) + "/" + std::to_string(mode) +
                          "/" + std::to_string(dictionary) + "/" + std::to_string(size);
  auto it = cache.find(key);
  if (it == cache.end()) {
    std::vector<Sample> samples(Variants(size));
    for (unsigned v = 0; v < samples.size(); ++v) {
      samples[v].data = Generate(kind, size, v);
      samples[v].stream = Tarn::Test::StormImplode(samples[v].data, mode, dictionary);
    }
    it = cache.emplace(key, std::move(samples)).first;
  }
  return it->second;
}

struct DynamiteIo {
  const Bytes* in;
  std::size_t pos;
  std::uint8_t* out;
  std::size_t written;
};

std::size_t DynamiteRead(void* buffer, std::size_t size, void* cookie) {
  DynamiteIo& io = *static_cast<DynamiteIo*>(cookie);
  const std::size_t n = std::min(size, io.in->size() - io.pos);
  std::memcpy(buffer, io.in->data() + io.pos, n);
  io.pos += n;
  return n;
}

std::size_t DynamiteWrite(void* buffer, std::size_t size, void* cookie) {
  DynamiteIo& io = *static_cast<DynamiteIo*>(cookie);
  std::memcpy(io.out + io.written, buffer, size);
  io.written += size;
  return size;
}

enum class Decoder { kOurs, kStormLib, kDynamite, kMemcpy };
const char* const kDecoderNames[] = {"ours", "stormlib", "dynamite", "memcpy"};

void Run(benchmark::State& state, Decoder decoder, Kind kind, unsigned mode, unsigned dictionary,
         std::size_t size) {
  const std::vector<Sample>& samples = Corpus(kind, mode, dictionary, size);
  Bytes out(size + 4096);
  std::vector<char> work(Tarn::Test::kStormWorkSize);
  // StormLib's output goes into room taken once, as ours does.
  Bytes sink;
  sink.reserve(size);
  std::size_t next = 0;
  std::size_t streamBytes = 0;
  for (auto _ : state) {
    const Sample& s = samples[next];
    next = next + 1 == samples.size() ? 0 : next + 1;
    streamBytes += s.stream.size();
    switch (decoder) {
      case Decoder::kOurs: {
        const auto r =
            Tarn::Papy::Explode(s.stream.data(), static_cast<std::uint32_t>(s.stream.size()),
                                out.data(), static_cast<std::uint32_t>(size));
        if (r.status != Tarn::Papy::ExplodeStatus::kOk || r.outputWritten != size) {
          state.SkipWithError("decoding failed");
        }
        break;
      }
      case Decoder::kStormLib: {
        sink.clear();
        Tarn::Test::StormStreams io{s.stream.data(), s.stream.size(), 0, &sink, size};
        if (explode(Tarn::Test::StormRead, Tarn::Test::StormWrite, work.data(), &io) != 0) {
          state.SkipWithError("StormLib failed");
        }
        benchmark::DoNotOptimize(sink.data());
        break;
      }
      case Decoder::kDynamite: {
        DynamiteIo io{&s.stream, 0, out.data(), 0};
        if (dynamite_explode(DynamiteRead, DynamiteWrite, &io) != DYNAMITE_SUCCESS) {
          state.SkipWithError("dynamite failed");
        }
        break;
      }
      case Decoder::kMemcpy:
        std::memcpy(out.data(), s.data.data(), size);
        break;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
  state.counters["ratio"] =
      static_cast<double>(streamBytes) / static_cast<double>(state.iterations() * size);
}

}  // namespace

int main(int argc, char** argv) {
  const std::pair<const char*, std::size_t> sizes[] = {
      {"4K", 4096}, {"64K", 65536}, {"32M", 32u << 20}};
  for (int k = 0; k < 4; ++k) {
    for (unsigned mode : {0u, 1u}) {
      for (unsigned dictionaryCode : {4u, 5u, 6u}) {
        for (const auto& size : sizes) {
          for (int d = 0; d < 4; ++d) {
            // dynamite decodes binary-mode streams only.
            if (d == static_cast<int>(Decoder::kDynamite) && mode != 0) {
              continue;
            }
            const std::string name = std::string(kDecoderNames[d]) + "/" + kKindNames[k] + "/" +
                                     (mode == 0 ? "binary" : "ascii") + "/" +
                                     std::to_string(dictionaryCode) + "/" + size.first;
            benchmark::RegisterBenchmark(name.c_str(), Run, static_cast<Decoder>(d),
                                         static_cast<Kind>(k), mode, 1u << (6 + dictionaryCode),
                                         size.second);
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
