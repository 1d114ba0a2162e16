// The inputs both DCL benchmarks time: the synthetic kinds, generated, and the real files that
// bench/corpus/make_corpus.py puts in the folder given as --corpus=FOLDER. The two programs take
// the same inputs, so that their rows compare.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace Tarn {
namespace Bench {

using Bytes = std::vector<std::uint8_t>;

enum class Kind { kText, kStructured, kIncompressible, kRuns, kReal };
const char* const kKindNames[] = {"text", "structured", "incompressible", "runs"};

// The real-file kinds, each a file <name>.bin in the corpus folder.
const char* const kRealKinds[] = {"prose", "source", "elf", "tabular", "image8", "pcm8", "pcm16"};
inline std::string gCorpusFolder;

inline Bytes Generate(Kind kind, std::size_t size, unsigned variant) {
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

inline Bytes ReadCorpusFile(const std::string& kind) {
  std::ifstream file(gCorpusFolder + "/" + kind + ".bin", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Slice `variant` of `count`, spread evenly over the file; the whole file when it is shorter.
inline Bytes Slice(const Bytes& file, std::size_t size, unsigned variant, unsigned count) {
  if (file.size() <= size) {
    return file;
  }
  const std::size_t offset = count <= 1 ? 0 : (file.size() - size) / (count - 1) * variant;
  return Bytes(file.begin() + static_cast<long>(offset),
               file.begin() + static_cast<long>(offset + size));
}

// Archives hold many small members, each compressed and decoded once: a row of small inputs
// cycles through many different ones, so that no code is timed on an input its branch predictor
// has learnt.
inline unsigned Variants(std::size_t size) { return size <= 4096 ? 64 : size <= 65536 ? 8 : 1; }

// Takes --corpus=FOLDER out of the arguments, leaving the rest to the benchmark library.
inline void TakeCorpusOption(int& argc, char** argv) {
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
}

}  // namespace Bench
}  // namespace Tarn
