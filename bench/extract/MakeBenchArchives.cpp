// Writes the extraction benchmark's inputs: four archives of realistic shapes, and for each the
// tree of files it holds (for tar) and a blob with a manifest (for the floor program).
//
//   kelp_bench_archives <folder>
//   kelp_bench_archives <folder> memory
//
// The second form writes only the inputs of the peak-memory table: 12 compressed members of
// 128 MiB, and one of 1 GiB.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/ArchiveWriter.h"
#include "tests/support/StormLibDcl.h"

using namespace Tarn::Test;
namespace fs = std::filesystem;

namespace {

struct Member {
  std::string name;  // as stored, with backslashes
  std::string bytes;
};

// Content that compresses like game data: words, numbers and runs of structure.
std::string Content(std::mt19937& random, std::size_t size) {
  static const char* const words[] = {"track ", "car ", "wheel ",   "0.250 ", "1.000 ", "vertex ",
                                      "face ",  "\n",   "texture ", "-12.5 ", "lod ",   "engine "};
  std::string text;
  text.reserve(size);
  while (text.size() < size) {
    if (random() % 7 == 0) {
      const std::uint32_t value = static_cast<std::uint32_t>(random());
      text.append(reinterpret_cast<const char*>(&value), 4);
    } else {
      text += words[random() % 12];
    }
  }
  text.resize(size);
  return text;
}

std::string Implode(const std::string& bytes) {
  const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  const std::vector<std::uint8_t> packed = StormImplode(data, 0, 4096);
  return std::string(packed.begin(), packed.end());
}

void WriteSide(const fs::path& folder, const std::string& kind,
               const std::vector<Member>& members) {
  // The tree tar packs, the blob and manifest the floor program writes from.
  const fs::path tree = folder / ("tree-" + kind);
  fs::remove_all(tree);
  std::ofstream blob(folder / ("blob-" + kind), std::ios::binary | std::ios::trunc);
  std::ofstream manifest(folder / ("manifest-" + kind), std::ios::trunc);
  for (const Member& member : members) {
    std::string relative = member.name;
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    fs::create_directories((tree / relative).parent_path());
    std::ofstream(tree / relative, std::ios::binary)
        .write(member.bytes.data(), static_cast<std::streamsize>(member.bytes.size()));
    blob.write(member.bytes.data(), static_cast<std::streamsize>(member.bytes.size()));
    manifest << member.bytes.size() << ' ' << relative << '\n';
  }
}

void WriteArchive(const fs::path& folder, const std::string& kind, const std::string& bytes) {
  fs::create_directories(folder / kind);
  // Named after its folder, as a game's own archive is.
  std::ofstream(folder / kind / (kind + ".dat"), std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// `count` members of `size` bytes that are one content compressed once: what a run holds at a
// time depends on the sizes alone.
void WriteMemoryArchive(const fs::path& folder, const std::string& kind, std::size_t size,
                        int count) {
  std::mt19937 random(7);
  const std::string packed = Implode(Content(random, size));
  N4Writer writer;
  for (int i = 0; i < count; ++i) {
    writer.AddCompressed("m" + std::to_string(i) + ".bin", packed,
                         static_cast<std::uint32_t>(size));
  }
  WriteArchive(folder, kind, writer.Bytes());
}

int main(int argc, char* argv[]) {
  if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "memory")) {
    std::cerr << "usage: kelp_bench_archives <folder> [memory]\n";
    return 1;
  }
  const fs::path folder = argv[1];
  fs::create_directories(folder);
  if (argc == 3) {
    WriteMemoryArchive(folder, "memory-12x128m", std::size_t{128} << 20, 12);
    WriteMemoryArchive(folder, "memory-1g", std::size_t{1} << 30, 1);
    return 0;
  }
  std::mt19937 random(2026);

  {  // (a) many small stored members in a few dozen folders, N4 layout
    std::vector<Member> members;
    N4Writer writer;
    for (int i = 0; i < 20000; ++i) {
      const std::size_t size = 2048 + random() % (14 * 1024 + 1);
      members.push_back({"dir" + std::to_string(i % 40) + "\\file" + std::to_string(i) + ".bin",
                         Content(random, size)});
      writer.AddStored(members.back().name, members.back().bytes);
    }
    WriteArchive(folder, "small", writer.Bytes());
    WriteSide(folder, "small", members);
  }
  {  // (b) a few large stored members
    std::vector<Member> members;
    N4Writer writer;
    for (int i = 0; i < 8; ++i) {
      members.push_back({"big\\part" + std::to_string(i) + ".bin", Content(random, 64u << 20)});
      writer.AddStored(members.back().name, members.back().bytes);
    }
    WriteArchive(folder, "large", writer.Bytes());
    WriteSide(folder, "large", members);
  }
  {  // (c) compressed members, 4 KiB to 1 MiB
    std::vector<Member> members;
    N4Writer writer;
    for (int i = 0; i < 2000; ++i) {
      const std::size_t size = std::size_t{4096} << (random() % 9);
      members.push_back({"pack" + std::to_string(i % 20) + "\\m" + std::to_string(i) + ".dat",
                         Content(random, size)});
      writer.AddCompressed(members.back().name, Implode(members.back().bytes),
                           static_cast<std::uint32_t>(size));
    }
    WriteArchive(folder, "compressed", writer.Bytes());
    WriteSide(folder, "compressed", members);
  }
  {  // (d) an ICR2 archive of the size a game ships: a few thousand members, flat names
    std::vector<Member> members;
    Icr2Writer writer;
    for (int i = 0; i < 3000; ++i) {
      const std::size_t size = 1024 + random() % (96 * 1024);
      char name[16];
      std::snprintf(name, sizeof name, "F%05d.3DO", i);
      members.push_back({name, Content(random, size)});
      writer.Add(members.back().name, members.back().bytes);
    }
    WriteArchive(folder, "icr2", writer.Bytes());
    WriteSide(folder, "icr2", members);
  }
  return 0;
}
