// The archive side of a run: the path argument, the declared sizes' bound, whole subfiles.
#include "Kelp/ArchiveInput.h"

#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/FileSystem.h"
#include "Util/Os.h"
#include "Util/PathName.h"

namespace Tarn {
namespace Kelp {

namespace {

// The most bytes a compressed stream can expand to per byte of its own: a copy of 518 bytes
// costs at least 22 bits. Stored bytes expand to themselves, so this bounds a whole archive
// unless its subfiles share bytes.
std::uint64_t LargestExpansion(std::uint64_t archiveBytes) {
  constexpr std::uint64_t kLongestCopy = 518;
  constexpr std::uint64_t kShortestLongestCopyBits = 22;
  return archiveBytes * kLongestCopy * 8 / kShortestLongestCopyBits;
}

// Above this size a stored subfile proves that the archive holds its last byte before its block
// is taken: the size comes from the archive's table unchecked, and a few crafted bytes must not
// make the tool ask for gigabytes. Smaller blocks cost less than the extra reads.
constexpr std::uint32_t kProbeAbove = 1u << 20;

}  // namespace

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

std::uint32_t ReadWhole(Util::BinaryStream& subFile, Block& block) {
  const std::uint32_t size = subFile.Size();
  if (size > kProbeAbove) {
    char last = 0;
    subFile.Seek(size - 1);
    subFile.Read(1, &last);
    subFile.Seek(0);
  }
  // Allocated before anything is read into it: a failed allocation throws instead.
  if (block.bytes.IsNull() || size > block.size) {
    // The old block goes first, so that at most one subfile's bytes are held at a time.
    block.bytes = nullptr;
    block.size = 0;
    block.bytes = new char[size];
    block.size = size;
  }
  subFile.Read(size, block.bytes.Get());
  return size;
}

}  // namespace Kelp
}  // namespace Tarn
