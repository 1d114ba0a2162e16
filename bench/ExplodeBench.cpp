// Output throughput of Papy::Explode, StormLib's explode, dynamite's and memcpy of the same size.
// The corpus is made by StormLib's implode when the program starts: the synthetic kinds always,
// and with --corpus=FOLDER the real files that bench/corpus/make_corpus.py put there. Each row
// also reports its streams' token statistics.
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
#include "tests/support/DclWriter.h"
#include "tests/support/StormLibDcl.h"

extern "C" {
#include <libdynamite.h>
}

namespace {

using namespace Tarn::Bench;

// `data` is the plain input and `stream` its imploded form. The decoders read `stream`, while
// `data` gives the expected output size and the source for the memcpy rows.
struct Sample {
  Bytes data;
  Bytes stream;
};

// What the streams of a row are made of, per token.
struct TokenStatistics {
  // Counts decoded output, not stream bytes: three literals and one copy of length 5 make 8 bytes
  // over 4 tokens, so 2.0.
  double bytesPerToken = 0;
  // A share of all tokens, unlike the two arrays below, which divide by copies alone.
  double literalShare = 0;
  // Shares of copies: lengths 2, 3, 4, 5, 6-9 and 10 or more; distances below 8, 8-63, 64-511
  // and 512 or more.
  double length[6] = {};
  double distance[4] = {};
};

// Pools the tokens of all samples before dividing, so a sample with many tokens weighs more than
// one with few.
TokenStatistics Statistics(const std::vector<Sample>& samples) {
  std::uint64_t tokens = 0;
  std::uint64_t literals = 0;
  std::uint64_t bytes = 0;
  std::uint64_t length[6] = {};
  std::uint64_t distance[4] = {};
  for (const Sample& s : samples) {
    for (const Tarn::Test::DclToken& t : Tarn::Test::ReadTokens(s.stream)) {
      ++tokens;
      // A token of length 0 stands for a literal, which yields one output byte and has no distance
      // to classify.
      if (t.length == 0) {
        ++literals;
        ++bytes;
        continue;
      }
      bytes += t.length;
      // Lengths 2 to 5 map to slots 0 to 3, 6 to 9 share slot 4 and the rest go to slot 5; a copy
      // of length 7 lands in slot 4. The subtraction relies on copies being at least 2 long.
      ++length[t.length <= 5 ? t.length - 2 : t.length <= 9 ? 4 : 5];
      ++distance[t.distance < 8 ? 0 : t.distance < 64 ? 1 : t.distance < 512 ? 2 : 3];
    }
  }
  TokenStatistics st;
  const double copies = static_cast<double>(tokens - literals);
  st.bytesPerToken = static_cast<double>(bytes) / static_cast<double>(tokens);
  st.literalShare = static_cast<double>(literals) / static_cast<double>(tokens);
  for (int i = 0; i < 6; ++i) {
    st.length[i] = static_cast<double>(length[i]) / copies;
  }
  for (int i = 0; i < 4; ++i) {
    st.distance[i] = static_cast<double>(distance[i]) / copies;
  }
  return st;
}

struct Row {
  std::vector<Sample> samples;
  TokenStatistics statistics;
};

// `real` names the real-file kind when kind is kReal.
const Row& Corpus(Kind kind, const std::string& real, unsigned mode, unsigned dictionary,
                  std::size_t size) {
  // Outlives the calls, so the decoders of a row, and repeated runs of one benchmark, share the
  // same streams and pay for imploding them once.
  static std::map<std::string, Row> cache;
  // Holds every argument that shapes the samples; a new parameter must join it, or two different
  // rows would share one entry.
  const std::string key = std::to_string(static_cast<int>(kind)) + real + "/" +
                          std::to_string(mode) + "/" + std::to_string(dictionary) + "/" +
                          std::to_string(size);
  auto it = cache.find(key);
  if (it == cache.end()) {
    Row row;
    // Many different samples for small sizes: 64 at 4096 bytes, 8 at 65536 and a single one at 32
    // MB.
    row.samples.resize(Variants(size));
    const Bytes file = kind == Kind::kReal ? ReadCorpusFile(real) : Bytes();
    for (unsigned v = 0; v < row.samples.size(); ++v) {
      Sample& sample = row.samples[v];
      // A file no longer than `size` comes back whole for each variant, so all samples of a row
      // have equal length. Run depends on that.
      sample.data = kind == Kind::kReal
                        ? Slice(file, size, v, static_cast<unsigned>(row.samples.size()))
                        : Generate(kind, size, v);
      sample.stream = Tarn::Test::StormImplode(sample.data, mode, dictionary);
    }
    row.statistics = Statistics(row.samples);
    it = cache.emplace(key, std::move(row)).first;
  }
  // The reference stays valid as further rows are added, because std::map doesn't move its
  // elements on insertion.
  return it->second;
}

// Cookie passed through dynamite to both callbacks. It owns neither buffer, and the two offsets
// start at 0 for each decode.
struct DynamiteIo {
  const Bytes* in;
  std::size_t pos;
  std::uint8_t* out;
  std::size_t written;
};

// Hands out the stream piecewise and returns 0 once it is used up: a 10-byte stream read 4 bytes
// at a time gives 4, 4, 2, then 0.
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

// `sliced` is ours telling its output slice by slice, as kelpx follows a long member.
enum class Decoder { kOurs, kStormLib, kDynamite, kMemcpy, kSliced };
const char* const kDecoderNames[] = {"ours", "stormlib", "dynamite", "memcpy", "sliced"};
// Must match the number of Decoder values and of names, since main casts each index below it to
// Decoder and looks up its name.
constexpr int kDecoders = 5;

// The corpus lookup and the buffers come before the timing loop, so imploding and allocating them
// are not measured.
void Run(benchmark::State& state, Decoder decoder, Kind kind, const std::string& real,
         unsigned mode, unsigned dictionary, std::size_t requested) {
  const Row& row = Corpus(kind, real, mode, dictionary, requested);
  const std::vector<Sample>& samples = row.samples;
  // A real file shorter than the size asked for is decoded whole.
  const std::size_t size = samples[0].data.size();
  Bytes out(size + 4096);
  std::vector<char> work(Tarn::Test::kStormWorkSize);
  // StormLib's output goes into room taken once, as ours does.
  Bytes sink;
  sink.reserve(size);
  std::size_t next = 0;
  std::size_t streamBytes = 0;
  std::uint64_t told = 0;
  const Tarn::Papy::ExplodeSlice sliceDone = [&told](std::uint32_t count) { told += count; };
  for (auto _ : state) {
    const Sample& s = samples[next];
    // Wraps round to the first sample, so successive iterations decode different streams when the
    // row has several.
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
      case Decoder::kSliced: {
        // Restarted for each decode, since the check below wants the slice counts of this one call
        // to add up to the full output.
        told = 0;
        const auto r =
            Tarn::Papy::Explode(s.stream.data(), static_cast<std::uint32_t>(s.stream.size()),
                                out.data(), static_cast<std::uint32_t>(size), sliceDone);
        if (r.status != Tarn::Papy::ExplodeStatus::kOk || r.outputWritten != size || told != size) {
          state.SkipWithError("decoding failed");
        }
        break;
      }
      case Decoder::kStormLib: {
        // Empties the vector but keeps its reserved capacity, so appending up to `size` bytes
        // needs no allocation inside the timed loop.
        sink.clear();
        Tarn::Test::StormStreams io{s.stream.data(), s.stream.size(), 0, &sink, size};
        if (explode(Tarn::Test::StormRead, Tarn::Test::StormWrite, work.data(), &io) != 0) {
          state.SkipWithError("StormLib failed");
        }
        // This decoder writes to `sink`, which the shared call after the switch doesn't cover.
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
  // Stream bytes per output byte, so lower means better compressed. The sum follows the samples
  // actually decoded, even if the iterations end partway through a cycle.
  state.counters["ratio"] =
      static_cast<double>(streamBytes) / static_cast<double>(state.iterations() * size);
  const TokenStatistics& st = row.statistics;
  state.counters["B/tok"] = st.bytesPerToken;
  state.counters["lit"] = st.literalShare;
  const char* const lengthNames[] = {"L2", "L3", "L4", "L5", "L6-9", "L10+"};
  for (int i = 0; i < 6; ++i) {
    state.counters[lengthNames[i]] = st.length[i];
  }
  const char* const distanceNames[] = {"D<8", "D<64", "D<512", "D512+"};
  for (int i = 0; i < 4; ++i) {
    state.counters[distanceNames[i]] = st.distance[i];
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come first: the folder decides which rows are registered.
  TakeCorpusOption(argc, argv);
  const std::pair<const char*, std::size_t> sizes[] = {
      {"4K", 4096}, {"64K", 65536}, {"32M", 32u << 20}};
  const std::size_t realKinds = gCorpusFolder.empty() ? 0 : std::size(kRealKinds);
  for (std::size_t k = 0; k < 4 + realKinds; ++k) {
    // Indexes 0 to 3 are the synthetic kinds in enum order, later ones select a real file: k = 5
    // gives kRealKinds[1], "source".
    const Kind kind = k < 4 ? static_cast<Kind>(k) : Kind::kReal;
    const std::string real = k < 4 ? "" : kRealKinds[k - 4];
    const std::string kindName = k < 4 ? kKindNames[k] : real;
    for (unsigned mode : {0u, 1u}) {
      for (unsigned dictionaryCode : {4u, 5u, 6u}) {
        for (const auto& size : sizes) {
          for (int d = 0; d < kDecoders; ++d) {
            // dynamite decodes binary-mode streams only.
            if (d == static_cast<int>(Decoder::kDynamite) && mode != 0) {
              continue;
            }
            const std::string name = std::string(kDecoderNames[d]) + "/" + kindName + "/" +
                                     (mode == 0 ? "binary" : "ascii") + "/" +
                                     std::to_string(dictionaryCode) + "/" + size.first;
            // Only registers the row; its corpus is built when Run first asks for it, so rows
            // filtered out cost nothing. Codes 4, 5 and 6 become dictionaries of 1024, 2048 and
            // 4096 bytes.
            benchmark::RegisterBenchmark(name.c_str(), Run, static_cast<Decoder>(d), kind, real,
                                         mode, 1u << (6 + dictionaryCode), size.second);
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
