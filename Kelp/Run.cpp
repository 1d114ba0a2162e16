// The road of one run: banner, argument, the game's archive, every subfile out, the last line.
#include "Kelp/Run.h"

#include <cstdint>
#include <exception>
#include <iostream>
#include <string>

#include "Kelp/OutputTree.h"
#include "Util/BinaryFile.h"
#include "Util/BinaryStream.h"
#include "Util/Exception.h"
#include "Util/FileSystem.h"
#include "Util/Os.h"
#include "Util/PathName.h"
#include "Util/SPtr.h"
#include "papy/DatFile.h"
#include "papy/FileFactory.h"
#include "papy/FileFactoryRegistry.h"

namespace Tarn {
namespace Kelp {

namespace {

// An existing directory given with trailing separators ("./GPL/") is taken without them, so that
// it names that directory rather than a root-like path of its own; a root keeps its separator.
std::string WithoutTrailingSeparators(const std::string& given) {
  if (given.empty() || !Util::Os::IsSeparator(given.back()) || !Util::IsDirectory(given)) {
    return given;
  }
  std::string directory = Util::PathName(given).FullPath();
  while (!directory.empty() && Util::Os::IsSeparator(directory.back())) {
    directory.pop_back();
  }
  std::string path = given;
  while (path.size() > 1 && Util::Os::IsSeparator(path.back())) {
    path.pop_back();
  }
  // "C:\" without its separator is the current directory of drive C, "/" would be nothing: the
  // shorter text must still name the same directory.
  if (Util::Os::IsSeparator(path.back()) || Util::PathName(path).FullPath() != directory) {
    return given;
  }
  return path;
}

std::string Banner() {
  std::string folder;
  // The banner comes first whatever the current directory; when it cannot be resolved the run
  // reports that itself right after, so here it is only left out.
  try {
    folder = Util::PathName(".").FullPath();
  } catch (const Util::Exception&) {
  }
  return std::string("Kelp ") + Version() + (folder.empty() ? "" : " - extracting into " + folder) +
         " (usage: kelp [game folder or archive])\n";
}

// The most bytes a compressed stream can expand to per byte of its own: a copy of 518 bytes
// costs at least 22 bits. Stored bytes expand to themselves, so this bounds a whole archive
// unless its subfiles share bytes.
std::uint64_t LargestExpansion(std::uint64_t archiveBytes) {
  constexpr std::uint64_t kLongestCopy = 518;
  constexpr std::uint64_t kShortestLongestCopyBits = 22;
  return archiveBytes * kLongestCopy * 8 / kShortestLongestCopyBits;
}

// Before anything is written: a few kilobytes of directory entries pointing at the same bytes
// must not fill the disk.
void CheckDeclaredSizes(Papy::DatFile& archive, std::uint32_t total) {
  std::uint64_t declared = 0;
  for (std::uint32_t i = 0; i < total; ++i) {
    declared += archive.SubFileSize(i);
  }
  const std::string path = archive.Path().FullPath();
  const Util::SPtr<Util::BinaryFile> file(Util::BinaryFile::OpenRead(path));
  if (declared > LargestExpansion(file->LongSize())) {
    throw Util::XFileFormat(path, "subfile sizes exceed what the archive can hold");
  }
}

// Above this size a stored subfile proves that the archive holds its last byte before its block
// is taken: the size comes from the archive's table unchecked, and a few crafted bytes must not
// make the tool ask for gigabytes. Smaller blocks cost less than the extra reads.
constexpr std::uint32_t kProbeAbove = 1u << 20;

// The block serves every subfile that fits: a fresh block of megabytes costs a page fault per
// page.
struct Block {
  Util::SArrayPtr<char> bytes;
  std::uint32_t size = 0;
};

// Reads the whole subfile before anything is created, so a subfile that cannot be read leaves
// the file system as it was.
void Extract(Papy::DatFile& archive, std::uint32_t index, OutputTree& output, Block& block) {
  const Util::SPtr<Util::BinaryStream> subFile = archive.OpenSubFile(index);
  output.Target(subFile->Name());

  const std::uint32_t size = subFile->Size();
  if (size > kProbeAbove) {
    char last = 0;
    subFile->Seek(size - 1);
    subFile->Read(1, &last);
    subFile->Seek(0);
  }
  // Allocated before anything is read into it: a failed allocation throws instead.
  if (block.bytes.IsNull() || size > block.size) {
    // The old block goes first, so that at most one subfile's bytes are held at a time.
    block.bytes = nullptr;
    block.size = 0;
    block.bytes = new char[size];
    block.size = size;
  }
  subFile->Read(size, block.bytes.Get());
  output.Write(subFile->Name(), block.bytes.Get(), size);
}

int Run(int argc, char* argv[]) {
  std::cout << Banner() << std::flush;
  if (argc > 2) {
    return 1;
  }
  const std::string path = argc == 2 ? WithoutTrailingSeparators(argv[1]) : std::string(".");
  OutputTree output(".");

  const Util::SPtr<Papy::FileFactory> gameFactory =
      Papy::FileFactoryRegistry::Instance().Find(path, false);
  const Util::SPtr<Papy::DatFile> archive = gameFactory->GetDatFile();
  if (archive.IsNull()) {
    throw Util::XUsage(".DAT file not found");
  }
  const std::uint32_t total = archive->SubFileCount();
  CheckDeclaredSizes(*archive, total);
  Block block;
  for (std::uint32_t i = 0; i < total; ++i) {
    Extract(*archive, i, output, block);
  }
  // A completion line that does not arrive must not pass for success.
  std::cout << "Kelp completed successfully\n" << std::flush;
  if (!std::cout) {
    std::cerr << "Couldn't write to standard output\n";
    return 1;
  }
  return 0;
}

}  // namespace

const char* Version() { return KELP_VERSION; }

int Main(int argc, char* argv[]) {
  try {
    return Run(argc, argv);
  } catch (const Util::Exception& failure) {
    std::cerr << failure.Text();
  } catch (const std::exception& failure) {
    std::cerr << failure.what();
  }
  return 1;
}

}  // namespace Kelp
}  // namespace Tarn
