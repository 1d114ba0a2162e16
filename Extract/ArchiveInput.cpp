// The archive side of a run: the path argument and the declared sizes' bound.
#include "Extract/ArchiveInput.h"

#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/FileSystem.h"
#include "Util/Os.h"
#include "Util/PathName.h"
#include "Util/SPtr.h"
#include "papy/Explode.h"

namespace Tarn {
namespace Extract {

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
  if (declared > Papy::ExplodeMaxOutput(file->LongSize())) {
    throw Util::XFileFormat(path, "subfile sizes exceed what the archive can hold");
  }
}

}  // namespace Extract
}  // namespace Tarn
