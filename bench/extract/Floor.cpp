// The floor of extraction: create the same files and write the same bytes from memory, nothing
// else. Reads its blob whole, then for each manifest line makes the folder once and writes.
//
//   kelp_bench_floor <blob> <manifest>     (run in the empty output folder)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::cerr << "usage: kelp_bench_floor <blob> <manifest>\n";
    return 1;
  }
  std::ifstream blobFile(argv[1], std::ios::binary | std::ios::ate);
  std::vector<char> blob(static_cast<std::size_t>(blobFile.tellg()));
  blobFile.seekg(0);
  blobFile.read(blob.data(), static_cast<std::streamsize>(blob.size()));
  std::ifstream manifest(argv[2]);
  std::set<std::string> made;
  std::size_t offset = 0;
  std::size_t size = 0;
  std::string name;
  while (manifest >> size >> name) {
    const std::string folder = std::filesystem::path(name).parent_path().string();
    if (!folder.empty() && made.insert(folder).second) {
      std::filesystem::create_directory(folder);
    }
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr || std::fwrite(blob.data() + offset, 1, size, out) != size) {
      std::perror(name.c_str());
      return 1;
    }
    std::fclose(out);
    offset += size;
  }
  return 0;
}
