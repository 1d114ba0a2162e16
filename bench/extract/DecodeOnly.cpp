// Opens every member of an N4 archive, which expands the compressed ones, and writes nothing:
// the decoding share of an extraction.
//
//   kelp_bench_decode <archive>
#include <iostream>

#include "papy/N4DatFile.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::cerr << "usage: kelp_bench_decode <archive>\n";
    return 1;
  }
  try {
    Tarn::Papy::N4DatFile archive(argv[1], false);
    for (std::uint32_t i = 0; i < archive.SubFileCount(); ++i) {
      archive.OpenSubFile(i);
    }
  } catch (const Tarn::Util::Exception& failure) {
    std::cerr << failure.Text();
    return 1;
  }
  return 0;
}
