// The road of one run: banner, argument, the game's archive, every subfile out, the last line.
#include "Kelp/Run.h"

#include <cstdint>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "Extract/ArchiveInput.h"
#include "Extract/NamePolicy.h"
#include "Extract/OutputTree.h"
#include "Extract/Version.h"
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
#include "papy/SubFileBlock.h"

namespace Tarn {
namespace Kelp {

using Extract::CheckDeclaredSizes;
using Extract::OutputTree;
using Extract::PrintablePath;
using Extract::Version;
using Extract::WithoutTrailingSeparators;

namespace {

std::string Banner() {
  std::string folder;
  // The banner comes first whatever the current directory; when it cannot be resolved the run
  // reports that itself right after, so here it is only left out. A folder's name may hold a line
  // break or a terminal's escape, which must neither split the banner's one line nor reach the
  // terminal as a command.
  try {
    folder = PrintablePath(Util::PathName(".").FullPath());
  } catch (const Util::Exception&) {
  }
  return std::string("Kelp ") + Version() + (folder.empty() ? "" : " - extracting into " + folder) +
         " (usage: kelp [game folder or archive])\n";
}

// A subfile's name is resolved as it stands before any rule judges it: one the system cannot
// resolve (an empty one, or one whose full path is too long) ends the run with the path-name
// assertion. One that ends with a separator names a folder, which no file can be created as: its
// open fails, naming that folder's full path with the separator, and nothing is made for it.
void ResolveName(const std::string& name, const OutputTree& output) {
  // A relative name that ends with no separator and whose joined path is shorter than the limit
  // resolves within it ("." and ".." only shorten a path), so it is not resolved here: resolving
  // asks the system for the current directory, a call for every subfile.
  const auto isSeparator = [](char c) { return Util::Os::IsSeparator(c); };
  if (!name.empty() && name.find(':') == std::string::npos && !isSeparator(name.front()) &&
      !isSeparator(name.back()) && output.Root().size() + name.size() < Util::Os::kMaxPath) {
    return;
  }
  if (!Util::PathName(name).EndsWithSeparator()) {
    return;
  }
  std::string folder = name;
  while (!folder.empty() && Util::Os::IsSeparator(folder.back())) {
    folder.pop_back();
  }
  std::string full;
  try {
    // The root itself ("sub\..\") is a folder as much as any below it.
    full = output.NamesRoot(folder) ? output.Root().substr(0, output.Root().size() - 1)
                                    : output.Target(folder);
  } catch (const Util::XUsage&) {
    // A folder outside the tree, or of a name no file may have, is refused, and the refusal
    // names the subfile as the archive gives it.
    output.Target(name);
    throw;
  }
  throw Util::XFileOpen(full + Util::Os::kSeparator);
}

// A stored subfile's bytes are read before its file is created, yet its file would be opened
// first: when the read fails, a file that could not have been created is what the run reports.
// Only what certainly fails counts (a folder at the file's name, a file at its folder's, or a
// missing folder whose parent is missing too); anything else leaves the read's failure standing.
void ReportUncreatable(const std::string& target) {
  const std::string folder = target.substr(0, target.find_last_of("/\\"));
  const std::string parent = folder.substr(0, folder.find_last_of("/\\"));
  if (Util::IsDirectory(target) || Util::IsFile(folder) ||
      (!Util::Exists(folder) && !Util::Exists(parent))) {
    throw Util::XFileOpen(target);
  }
}

// Runs `read` for the subfile that is to become `target`; when it fails, the failure of
// creating `target`, where that would certainly fail, is reported first, as the file is opened
// before its bytes are asked for.
template <class Read>
void ReadingFor(const std::string& target, const Read& read) {
  try {
    read();
  } catch (const Util::RuntimeError&) {
    ReportUncreatable(target);
    throw;
  } catch (const std::bad_alloc&) {
    ReportUncreatable(target);
    throw;
  }
}

// Reads the whole subfile before anything is created, so a subfile that cannot be read leaves
// the file system as it was. A compressed subfile is expanded before its name is judged and a
// stored one read after, as opening each as a stream does.
void Extract(const Util::SPtr<Util::BinaryStream>& archiveFile, Papy::DatFile& archive,
             std::uint32_t index, OutputTree& output, Papy::SubFileBlock& block,
             Papy::SubFileBlock& scratch) {
  const Papy::DatFile::Storage storage = archive.SubFileStorage(index);
  const std::uint32_t size = archive.SubFileSize(index);
  if (storage.compressed) {
    Papy::ReadSubFile(archiveFile, storage, size, block, scratch);
  }
  ResolveName(storage.name, output);
  const std::string target = output.Target(storage.name);
  if (!storage.compressed) {
    ReadingFor(target, [&] { Papy::ReadSubFile(archiveFile, storage, size, block, scratch); });
  }
  output.Write(storage.name, target, block.Bytes(), block.Size());
}

// The same for a subfile of a run whose stored bytes ReadRun put in `run`: it fails where and
// as it would read alone.
void Extract(const Papy::RunPiece& piece, const Papy::SubFileBlock& run, OutputTree& output,
             Papy::SubFileBlock& block) {
  const char* const stored = run.Bytes() + piece.at;
  if (piece.storage.compressed) {
    if (piece.failure) {
      std::rethrow_exception(piece.failure);
    }
    Papy::Expand(stored, piece.storage.storedSize, piece.size, block.Room(piece.size));
    ResolveName(piece.storage.name, output);
    output.Write(piece.storage.name, output.Target(piece.storage.name), block.Bytes(),
                 block.Size());
    return;
  }
  ResolveName(piece.storage.name, output);
  const std::string target = output.Target(piece.storage.name);
  if (piece.failure) {
    ReadingFor(target, [&piece] { std::rethrow_exception(piece.failure); });
  }
  output.Write(piece.storage.name, target, stored, piece.storage.storedSize);
}

// The subfiles from `first` that one run holds (see Papy::ReadRun), read; one that is larger
// than a run alone is left to be read alone.
void ReadRunFrom(const Util::SPtr<Util::BinaryStream>& archiveFile, Papy::DatFile& archive,
                 std::uint32_t first, std::uint32_t total, std::vector<Papy::RunPiece>& run,
                 Papy::SubFileBlock& block) {
  run.clear();
  std::uint64_t stored = 0;
  std::uint64_t expanded = 0;
  for (std::uint32_t i = first; i < total && run.size() < Papy::kRunMembers; ++i) {
    Papy::RunPiece piece;
    piece.storage = archive.SubFileStorage(i);
    piece.size = archive.SubFileSize(i);
    stored += piece.storage.storedSize;
    expanded += piece.storage.compressed ? piece.size : 0;
    if (stored > Papy::kRunBytes || expanded > Papy::kRunBytes) {
      break;
    }
    run.push_back(std::move(piece));
  }
  if (run.size() > 1) {
    Papy::ReadRun(archiveFile, run, block);
  }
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
  // A handle of the run's own: the subfiles' bytes go from it straight into the blocks.
  const Util::SPtr<Util::BinaryStream> archiveFile(
      Util::BinaryFile::OpenRead(archive->Path().FullPath()));
  Papy::SubFileBlock block;
  Papy::SubFileBlock scratch;
  std::vector<Papy::RunPiece> run;
  for (std::uint32_t i = 0; i < total;) {
    // Small subfiles are read a run at a time: one read of the archive in place of one each.
    ReadRunFrom(archiveFile, *archive, i, total, run, scratch);
    if (run.size() <= 1) {
      Extract(archiveFile, *archive, i, output, block, scratch);
      ++i;
      continue;
    }
    for (const Papy::RunPiece& piece : run) {
      Extract(piece, scratch, output, block);
    }
    i += static_cast<std::uint32_t>(run.size());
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
