// Writes the example game folders (GPL/GPL.dat, N2/N2.dat, N4/N4.dat) with the tests' archive
// writers, compressing N4 members with StormLib's implode; or checks that the committed ones are
// exactly what it writes. The archives hold text of the project's own; the N4 archive has stored
// and compressed members and member names with directory parts.
//   build/linux/examples/kelp_make_examples write examples
//   build/linux/examples/kelp_make_examples check examples   (a test)
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ArchiveWriter.h"
#include "tests/support/StormLibDcl.h"

using namespace Tarn::Test;
namespace fs = std::filesystem;

namespace {

const std::string kReadme = "Example archive made by examples/MakeExamples.cpp for trying Kelp.\n";

// A "3do" member: its tag, then a few lines of text.
std::string Model(const std::string& tag, const std::string& title) {
  std::ostringstream text;
  text << tag;
  for (int i = 0; i < 12; ++i) {
    text << title << " vertex " << i << ": " << i * 3 << " " << i * 5 << " " << i * 7 << "\n";
  }
  return text.str();
}

std::string Repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) {
    result += text;
  }
  return result;
}

// Little-endian 32-bit words.
std::string Words(const std::vector<std::uint32_t>& words) {
  std::string bytes;
  for (const std::uint32_t word : words) {
    for (int shift = 0; shift < 32; shift += 8) {
      bytes += static_cast<char>((word >> shift) & 0xFF);
    }
  }
  return bytes;
}

// Binary literals, a window of 1024 bytes.
N4Writer& AddImploded(N4Writer& writer, const std::string& name, const std::string& data) {
  const std::vector<std::uint8_t> stream =
      StormImplode(std::vector<std::uint8_t>(data.begin(), data.end()), 0, 1024);
  return writer.AddCompressed(name, std::string(stream.begin(), stream.end()),
                              static_cast<std::uint32_t>(data.size()));
}

struct Example {
  std::string game;
  std::string bytes;
};

std::vector<Example> Examples() {
  // The tags GPL's and N2/N3/NL's "3do" files begin with.
  const std::string gplTag = "\x34\x4F\x44\x33";
  const std::string n2Tag = "\x33\x4F\x44\x33";
  Icr2Writer gpl;
  gpl.Add("README.TXT", kReadme)
      .Add("CAR.3DO", Model(gplTag, "car"))
      .Add("TRACK.TRK", Repeated("oval track, 4 corners\n", 3))
      .Add("EMPTY.BIN", "");
  Icr2Writer n2;
  // A replay's first two words and 16 give its length.
  n2.Add("README.TXT", kReadme)
      .Add("CAR.3DO", Model(n2Tag, "car"))
      .Add("LAP1.RPL", Words({8, 0, 0, 0}) + "lap one\n");
  // N4's "3do" files begin with the words 1 and 2.
  N4Writer n4;
  n4.AddStored("readme.txt", kReadme);
  AddImploded(n4, "cars\\red.3do", Words({1, 2}) + Model("", "red car"));
  AddImploded(n4, "cars\\blue.3do", Words({1, 2}) + Model("", "blue car"));
  AddImploded(n4, "tracks\\oval.trk", Repeated("oval track, 4 corners\n", 20));
  n4.AddStored("tracks\\notes.txt", "stored, not compressed\n");
  return {{"GPL", gpl.Bytes()}, {"N2", n2.Bytes()}, {"N4", n4.Bytes()}};
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "write" && mode != "check") {
    std::cerr << "usage: kelp_make_examples write|check <examples folder>\n";
    return 1;
  }
  const fs::path root = argv[2];
  int status = 0;
  for (const Example& example : Examples()) {
    const fs::path archive = root / example.game / (example.game + ".dat");
    if (mode == "write") {
      fs::create_directories(archive.parent_path());
      std::ofstream(archive, std::ios::binary)
          .write(example.bytes.data(), static_cast<std::streamsize>(example.bytes.size()));
    } else if (Contents(archive) != example.bytes) {
      std::cerr << archive.string()
                << " is not what kelp_make_examples writes: run it with \"write\" and commit\n";
      status = 1;
    }
  }
  return status;
}
