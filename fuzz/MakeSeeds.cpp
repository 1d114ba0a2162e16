// Writes the fuzz targets' seed corpora (fuzz/corpus/<target>/) from the tests' archive writers.
// Run: build/linux/fuzz/kelp_make_seeds fuzz/corpus
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/ArchiveWriter.h"
#include "tests/support/DclWriter.h"

using namespace Tarn::Test;
namespace fs = std::filesystem;

namespace {

void Put(const fs::path& root, const std::string& target, const std::string& name,
         const std::string& bytes) {
  fs::create_directories(root / target);
  WriteFile((root / target).string(), name, bytes);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::cerr << "usage: kelp_make_seeds <corpus folder>\n";
    return 1;
  }
  const fs::path root = argv[1];

  // Streams: both literal modes, all dictionary sizes, copies that overlap their source.
  DclWriter binary(0, 4);
  binary.Literals("ABC").Copy(12, 3).Literal(0).Copy(2, 1);
  DclWriter ascii(1, 5);
  ascii.Literals("Hello, hello, hello!").Copy(300, 7);
  DclWriter wide(0, 6);
  wide.Literals("0123456789abcdef").Copy(518, 16).Copy(518, 1000);
  DclWriter empty(0, 4);
  const std::string streams[] = {binary.End().String(), ascii.End().String(), wide.End().String(),
                                 empty.End().String()};
  // The decoder's input starts with the room for output in 16-byte units.
  int n = 0;
  for (const std::string& stream : streams) {
    Put(root, "Explode", "stream" + std::to_string(n++), std::string("\x40\x00", 2) + stream);
  }
  // Text of short words in ASCII mode, with a stretch of bytes of long codes and a few long copies
  // in its middle, and the room it fills: the decoder's ways for text and for other data in one.
  DclWriter text(1, 6);
  std::size_t written = 0;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 300; ++i) {
      text.Literal(static_cast<std::uint8_t>('a' + (i * 7 + round) % 26))
          .Copy(3 + i % 3, 1 + i % 5);
      written += 4 + i % 3;
    }
    if (round == 1) {
      for (int i = 0; i < 400; ++i) {
        text.Literal(static_cast<std::uint8_t>(0x80 + i % 100));
        ++written;
        if (i % 50 == 0) {
          text.Copy(200, 1 + i % 7);
          written += 200;
        }
      }
    }
  }
  const std::size_t units = (written + 15) / 16;
  Put(root, "Explode", "stream" + std::to_string(n++),
      std::string{static_cast<char>(units & 0xFF), static_cast<char>(units >> 8)} +
          text.End().String());

  // The compressor's inputs: text with repeats near and far, a run past the longest copy, and
  // bytes of few values (copies of length 2 and 3 at every distance).
  std::string prose;
  for (int i = 0; i < 200; ++i) {
    prose += "the car " + std::to_string(i % 17) + " laps Monza in 1:2" + std::to_string(i % 7) +
             (i % 5 == 0 ? ".\r\n" : ", ");
  }
  std::string mixed(1100, 'a');
  for (int i = 0; i < 3000; ++i) {
    mixed += static_cast<char>(0xF0 + (i * i + i / 7) % 5);
  }
  const std::string inputs[] = {prose, mixed, "ABCABCABCABCABC", std::string(1, '\0')};
  n = 0;
  for (const std::string& input : inputs) {
    Put(root, "Implode", "input" + std::to_string(n++), input);
  }

  Icr2Writer icr2;
  icr2.Add("CAR.3DO", std::string("\x34\x4f\x44\x33", 4) + "body").Add("TRACK.TRK", "track");
  icr2.Add("README", "");
  Put(root, "Icr2Table", "gpl.dat", icr2.Bytes());
  Put(root, "KelpRun", "gpl.dat", icr2.Bytes());
  Icr2Writer n2;
  n2.Add("CAR.3DO", std::string("\x33\x4f\x44\x33", 4) + "n2");
  Put(root, "Icr2Table", "n2.dat", n2.Bytes());
  Put(root, "KelpRun", "n2.dat", n2.Bytes());

  N4Writer n4;
  n4.AddStored("cars\\red\\body.3do", "stored bytes");
  n4.AddCompressed("cars\\blue.3do", streams[0], 18);
  n4.AddCompressed("text\\hello.txt", streams[1], 320);
  n4.AddCompressed("empty", streams[3], 0);
  Put(root, "N4Table", "n4.dat", n4.Bytes());
  Put(root, "KelpRun", "n4.dat", n4.Bytes());
  N4Writer hostile;
  hostile.AddStored("..\\up.txt", "x").AddStored("sub\\NUL", "y").AddStored("C:x", "z");
  Put(root, "KelpRun", "hostile.dat", hostile.Bytes());

  // Edits: a replacement and an addition, then a removal, on each layout.
  const std::string edit =
      "f car.3do " + std::string("\x34\x4f\x44\x33", 4) + "new body\nf new.txt added\n";
  Put(root, "ArchiveEdit", "update-gpl", edit + '\0' + icr2.Bytes());
  Put(root, "ArchiveEdit", "remove-gpl", "r track.trk\n" + std::string(1, '\0') + icr2.Bytes());
  Put(root, "ArchiveEdit", "update-n4",
      "f cars/blue.3do blue again\nf text/hello.txt hi\nf more/x.bin x\nr empty\n" +
          std::string(1, '\0') + n4.Bytes());
  Put(root, "ArchiveEdit", "hostile",
      "f up.txt x\nr sub\n" + std::string(1, '\0') + hostile.Bytes());

  const char* paths[] = {".",          "..",     "a\\b\\..\\c.dat", "/x/./y//z/", "GPL\\GPL.dat",
                         "nosuch.dat", "a/b/c/d"};
  n = 0;
  for (const char* path : paths) {
    Put(root, "Path", "path" + std::to_string(n++), path);
  }
  return 0;
}
