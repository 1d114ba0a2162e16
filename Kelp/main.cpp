// The command-line driver: finds the game a path belongs to and writes every subfile of its
// archive under the current directory.
#include <cstdint>
#include <exception>
#include <iostream>
#include <locale>
#include <set>
#include <string>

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

namespace {

using namespace Tarn;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// An existing directory given with trailing separators ("./GPL/") is taken without them, so that
// it names that directory rather than a root-like path of its own; a root keeps its separator.
std::string WithoutTrailingSeparators(const std::string& given) {
  if (given.empty() || !IsSeparator(given.back()) || !Util::IsDirectory(given)) {
    return given;
  }
  std::string directory = Util::PathName(given).FullPath();
  while (!directory.empty() && IsSeparator(directory.back())) {
    directory.pop_back();
  }
  std::string path = given;
  while (path.size() > 1 && IsSeparator(path.back())) {
    path.pop_back();
  }
  // "C:\" without its separator is the current directory of drive C, "/" would be nothing: the
  // shorter text must still name the same directory.
  if (IsSeparator(path.back()) || Util::PathName(path).FullPath() != directory) {
    return given;
  }
  return path;
}

// The current directory's full path with a separator after it: every output file's full path
// must begin with it.
std::string CurrentDirectoryPrefix() {
  std::string prefix = Util::PathName(".").FullPath();
  if (prefix.empty() || !IsSeparator(prefix.back())) {
    prefix += Util::Os::kSeparator;
  }
  return prefix;
}

bool HasPrefix(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  const std::string start = text.substr(0, prefix.size());
  if (Util::Os::kNamesIgnoreCase) {
    return Util::CompareNoCase(start, prefix, std::locale::classic()) == 0;
  }
  return start == prefix;
}

// Names that Windows takes as devices in any directory, whatever follows a dot.
bool IsDeviceName(const std::string& component) {
  std::string base = component.substr(0, component.find('.'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) {
    base.pop_back();
  }
  const std::string name = Util::ToLower(base, std::locale::classic());
  if (name == "con" || name == "prn" || name == "aux" || name == "nul" || name == "conin$" ||
      name == "conout$") {
    return true;
  }
  return name.size() == 4 && (name.compare(0, 3, "com") == 0 || name.compare(0, 3, "lpt") == 0) &&
         name[3] >= '1' && name[3] <= '9';
}

// A name that can name a file below the current directory on every platform: not empty, not
// ending with a separator, no drive and no ':' at all (a stream name on Windows), and no
// component that Windows would open as a device.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || IsSeparator(name.back()) || name.find(':') != std::string::npos) {
    return false;
  }
  std::string::size_type start = 0;
  while (start <= name.size()) {
    std::string::size_type end = start;
    while (end < name.size() && !IsSeparator(name[end])) {
      ++end;
    }
    if (IsDeviceName(name.substr(start, end - start))) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

Util::XUsage Refusal(const std::string& subFileName) {
  return Util::XUsage("Refusing to write subfile " + subFileName +
                      ": not a file name inside the current directory\n");
}

// Above this size a stored subfile proves that the archive holds its last byte before its block
// is taken: the size comes from the archive's table unchecked, and a few crafted bytes must not
// make the tool ask for gigabytes. Smaller blocks cost less than the extra reads.
constexpr std::uint32_t kProbeAbove = 1u << 20;

// What one run keeps between subfiles: the directories files went into, which exist now, so
// later subfiles of the same directories need not ask again; and the block, which serves every
// subfile that fits (a fresh block of megabytes costs a page fault per page).
struct Output {
  std::string prefix;
  std::set<std::string> knownDirectories;
  Util::SArrayPtr<char> block;
  std::uint32_t blockSize = 0;
};

// The name with the current directory's full path before it when that resolves to the same full
// path as the name alone, so that each subfile need not ask for the current directory again. A
// name from the root stays as it is; so does one whose joined text would pass the length that
// Windows takes as input, and any name when the directory's own path holds a backslash that is
// not a separator.
std::string Anchored(const std::string& name, const std::string& prefix) {
  if (IsSeparator(name.front()) || prefix.size() + name.size() >= Util::Os::kMaxPath ||
      (Util::Os::kSeparator != '\\' && prefix.find('\\') != std::string::npos)) {
    return name;
  }
  return prefix + name;
}

// Reads the whole subfile before anything is created, so a subfile that cannot be read leaves
// the file system as it was.
void Extract(Papy::DatFile& archive, std::uint32_t index, Output& output) {
  const Util::SPtr<Util::BinaryStream> subFile = archive.OpenSubFile(index);
  const std::string subFileName = subFile->Name();
  if (!IsPlainFileName(subFileName)) {
    throw Refusal(subFileName);
  }
  const Util::PathName subFilePath(Anchored(subFileName, output.prefix));
  const std::string targetDirectory = subFilePath.Directory();
  if (!HasPrefix(subFilePath.FullPath(), output.prefix)) {
    throw Refusal(subFileName);
  }

  const std::uint32_t size = subFile->Size();
  if (size > kProbeAbove) {
    char last = 0;
    subFile->Seek(size - 1);
    subFile->Read(1, &last);
    subFile->Seek(0);
  }
  // Allocated before anything is read into it: a failed allocation throws instead.
  if (output.block.IsNull() || size > output.blockSize) {
    // The old block goes first, so that at most one subfile's bytes are held at a time.
    output.block = nullptr;
    output.blockSize = 0;
    output.block = new char[size];
    output.blockSize = size;
  }
  char* const block = output.block.Get();
  subFile->Read(size, block);

  // The file is the one the stream's name resolves to. It is opened by that full path, which
  // names the same file without resolving the name again against the current directory.
  const std::string outName = subFile->Name();
  std::string outPath = subFilePath.FullPath();
  if (output.knownDirectories.count(targetDirectory) == 0 &&
      Util::Os::Attributes(targetDirectory.c_str()) == Util::Os::kInvalidValue) {
    // Only the one level that holds the file; when its parent is missing too, the creation of
    // the file below reports it.
    Util::Os::MakeDirectory(targetDirectory.c_str());
    // A name can resolve differently once its directory exists (Windows maps device names
    // that way), so the name that is opened is resolved and checked again.
    outPath = Util::PathName(outName).FullPath();
    if (!HasPrefix(outPath, output.prefix)) {
      throw Refusal(outName);
    }
  }
  Util::SPtr<Util::BinaryFile> outFile(Util::BinaryFile::CreateReplace(outPath));
  output.knownDirectories.insert(targetDirectory);
  try {
    outFile->Write(size, block);
  } catch (const Util::XFileWrite&) {
    // A cut file under the subfile's name would pass for the subfile; the run reports the
    // failure, and no part of the subfile stays behind.
    const std::string written = outFile->Name();
    outFile = nullptr;
    Util::Os::RemoveFile(written.c_str());
    throw;
  }
}

int Run(int argc, char* argv[]) {
  std::cout << "Kelp " KELP_VERSION " - extracting into " << Util::PathName(".").FullPath() << "\n"
            << std::flush;
  if (argc > 2) {
    return 1;
  }
  const std::string path = argc == 2 ? WithoutTrailingSeparators(argv[1]) : std::string(".");

  const Util::SPtr<Papy::FileFactory> gameFactory =
      Papy::FileFactoryRegistry::Instance().Find(path, false);
  const Util::SPtr<Papy::DatFile> archive = gameFactory->GetDatFile();
  if (archive.IsNull()) {
    throw Util::XUsage(".DAT file not found");
  }
  const std::uint32_t total = archive->SubFileCount();
  Output output;
  output.prefix = CurrentDirectoryPrefix();
  for (std::uint32_t i = 0; i < total; ++i) {
    Extract(*archive, i, output);
  }
  std::cout << "Kelp completed successfully\n";
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  // "\n" must stay one byte on the Windows console too.
  Tarn::Util::Os::SetBinaryConsole();
  try {
    return Run(argc, argv);
  } catch (const Tarn::Util::Exception& failure) {
    std::cerr << failure.Text();
  } catch (const std::exception& failure) {
    std::cerr << failure.what();
  }
  return 1;
}
