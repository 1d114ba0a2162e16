// The floor of extraction: create the same files and write the same bytes from memory, nothing
// else. The blob is mapped rather than read, so the bytes cost no copy before their write; each
// file is one open, one write per MiB and one close, and each folder is made once. Linux only.
// A large file goes out a MiB at a time, as the extractors write it: one write of the whole
// file now and then took several times as long.
//
//   kelp_bench_floor <blob> <manifest>     (run in the empty output folder)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::cerr << "usage: kelp_bench_floor <blob> <manifest>\n";
    return 1;
  }
  const int blobFile = open(argv[1], O_RDONLY);
  struct stat status;
  if (blobFile < 0 || fstat(blobFile, &status) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const std::size_t length = static_cast<std::size_t>(status.st_size);
  const char* blob = length == 0
                         ? nullptr
                         : static_cast<const char*>(mmap(nullptr, length, PROT_READ,
                                                         MAP_PRIVATE | MAP_POPULATE, blobFile, 0));
  std::ifstream manifest(argv[2]);
  std::set<std::string> made;
  std::size_t offset = 0;
  std::size_t size = 0;
  std::string name;
  while (manifest >> size >> name) {
    const std::string::size_type slash = name.rfind('/');
    if (slash != std::string::npos && made.insert(name.substr(0, slash)).second) {
      mkdir(name.substr(0, slash).c_str(), 0777);
    }
    const int out = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) {
      std::perror(name.c_str());
      return 1;
    }
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (std::size_t done = 0; done < size;) {
      const std::size_t count = size - done < kPiece ? size - done : kPiece;
      if (write(out, blob + offset + done, count) != static_cast<ssize_t>(count)) {
        std::perror(name.c_str());
        return 1;
      }
      done += count;
    }
    close(out);
    offset += size;
  }
  return 0;
}
