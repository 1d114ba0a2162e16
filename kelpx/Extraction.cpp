// test and extract: every selected member read whole, checked, and for extract written out.
#include "kelpx/Extraction.h"

#include <chrono>
#include <cstdio>
#include <locale>
#include <map>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "Extract/OutputTree.h"
#include "Util/BinaryStream.h"
#include "Util/DirectoryListing.h"
#include "Util/Exception.h"
#include "Util/FileSystem.h"
#include "Util/Os.h"
#include "Util/PathName.h"
#include "Util/SPtr.h"
#include "kelpx/Archive.h"
#include "kelpx/MemberSource.h"
#include "kelpx/Messages.h"
#include "kelpx/Progress.h"
#include "kelpx/Status.h"
#include "papy/SubFileBlock.h"

namespace Tarn {
namespace Kelpx {

namespace {

std::uint64_t TotalSize(const Papy::DatFile& archive, const std::vector<std::uint32_t>& members) {
  std::uint64_t total = 0;
  for (const std::uint32_t i : members) {
    total += archive.SubFileSize(i);
  }
  return total;
}

// The threads that serve: with no compressed member there is nothing to expand, and reading and
// writing stored ones is the calling thread's work either way, so one thread does it all.
unsigned JobsFor(const Papy::DatFile& archive, const std::vector<std::uint32_t>& members,
                 unsigned jobs) {
  for (const std::uint32_t i : members) {
    if (archive.SubFileStorage(i).compressed) {
      return jobs;
    }
  }
  return 1;
}

bool ShowsProgress(const Options& options) {
  return !options.quiet && Util::Os::IsTerminal(Util::Os::StandardStream::kError);
}

std::string Count(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A stored member's bytes come from the archive file piece by piece: testing one needs no block
// of its size. `counted` keeps the bytes given to the progress line, also when a piece fails.
void ReadThrough(Papy::DatFile& archive, std::uint32_t index, std::vector<char>& piece,
                 ProgressLine& progress, std::uint64_t& counted) {
  const Util::SPtr<Util::BinaryStream> member = archive.OpenSubFile(index);
  std::uint32_t left = member->Size();
  while (left > 0) {
    const std::uint32_t count = left < Papy::kReadPiece ? left : Papy::kReadPiece;
    if (piece.size() < count) {
      piece.resize(count);
    }
    member->Read(count, piece.data());
    left -= count;
    counted += count;
    progress.Count(count);
    progress.Tick();
  }
}

// Makes `directory` and every missing folder above it.
void MakeFolder(const std::string& directory) {
  const std::string full = Util::PathName(directory).FullPath();
  try {
    Util::MakeFolders(full);
  } catch (const Util::XFileOpen& failure) {
    throw Failure{kOutputFault, "kelpx: cannot create folder " + ShownPath(failure.FileName()) +
                                    SystemReason(failure) + "\n"};
  }
  if (!Util::IsDirectory(full)) {
    throw Failure{kOutputFault,
                  "kelpx: cannot extract into " + ShownPath(directory) + ": not a folder\n"};
  }
}

// The key a full path is known by. Names that differ only in letter case count as one even
// where the file system tells them apart: such members are written in table order, as one
// thread writes them, whatever the file system makes of them.
std::string PathKey(const std::string& path) { return Util::ToLower(path, std::locale::classic()); }

// Which members the workers may write themselves, in any order: members whose file is no
// other member's file, no other member's folder, and lies in no folder that is another member's
// file (each of those the caller writes in table order, so the later of two members of one name
// stands at the end and a file in the way of a folder fails as it would with one thread).
// With -k, a file that exists already is left to the caller, which skips it. Leftover temporary
// files go first, from every folder the run writes into, before any worker writes there.
// `targets` gets each member's target, empty where it is refused, so that the caller, which
// goes through every member in turn while the workers write, need not resolve it again.
std::vector<char> WorkerWrites(const Papy::DatFile& archive,
                               const std::vector<std::uint32_t>& members, Extract::OutputTree& tree,
                               bool keep, std::vector<std::string>& targets) {
  std::vector<std::string> keys(members.size());
  targets.assign(members.size(), std::string());
  std::map<std::string, unsigned> files;
  std::set<std::string> folders;
  const std::string rootKey = PathKey(tree.Root());
  for (std::size_t k = 0; k < members.size(); ++k) {
    std::string target;
    try {
      const std::string name = archive.SubFileStorage(members[k]).name;
      target = tree.Target(name);
      tree.RemoveLeftovers(name);
    } catch (const Util::Exception&) {
      continue;  // refused: the caller reports it in its turn
    }
    targets[k] = target;
    keys[k] = PathKey(target);
    ++files[keys[k]];
    for (const std::string& folder : Util::ParentFolders(keys[k], rootKey.size())) {
      folders.insert(folder);
    }
  }
  std::vector<char> byWorker(members.size(), 0);
  for (std::size_t k = 0; k < members.size(); ++k) {
    const std::string& key = keys[k];
    if (key.empty() || files[key] != 1 || folders.count(key) != 0) {
      continue;
    }
    bool inAFile = false;
    for (const std::string& folder : Util::ParentFolders(key, rootKey.size())) {
      inAFile = inAFile || files.count(folder) != 0;
    }
    // Stored members too: their files' creation, nearly all a stored member costs, goes on in
    // parallel, since nothing below serialises it between threads.
    if (!inAFile && !(keep && Util::Exists(targets[k]))) {
      byWorker[k] = 1;
    }
  }
  return byWorker;
}

}  // namespace

int TestMembers(Papy::DatFile& archive, const std::vector<std::uint32_t>& members,
                const Options& options, std::ostream& out, std::ostream& err) {
  // As extract does: sizes no archive of this length could expand to are refused before any
  // member is decoded, which could otherwise take minutes.
  CheckMemberSizes(archive);
  const std::uint64_t totalBytes = TotalSize(archive, members);
  ProgressLine progress(err, ShowsProgress(options), members.size(), totalBytes);
  std::vector<char> piece;
  const unsigned jobs = JobsFor(archive, members, options.jobs);
  MemberSource source(archive, members, jobs, &progress);
  std::uint64_t damaged = 0;
  nlohmann::ordered_json results = nlohmann::ordered_json::array();
  for (const std::uint32_t i : members) {
    std::string problem;
    std::uint64_t counted = 0;
    try {
      if (jobs == 1 && !archive.SubFileStorage(i).compressed) {
        source.Drop(i);
        ReadThrough(archive, i, piece, progress, counted);
      } else {
        source.Take(i);
        counted = source.Counted();
      }
    } catch (const Util::Exception& failure) {
      problem = MemberProblem(failure);
    } catch (const std::bad_alloc&) {
      problem = "no memory for its " + std::to_string(archive.SubFileSize(i)) + " bytes";
    }
    damaged += problem.empty() ? 0 : 1;
    if (options.json) {
      nlohmann::ordered_json result = {{"name", JsonName(archive.SubFileStorage(i).name)},
                                       {"result", problem.empty() ? "sound" : "damaged"}};
      if (!problem.empty()) {
        result["problem"] = JsonText(problem);
      }
      results.push_back(result);
    } else if (!problem.empty()) {
      progress.Clear();
      out << std::flush;
      err << "kelpx: " << Shown(archive.SubFileStorage(i).name) << ": " << problem << "\n";
    }
    progress.Advance(archive.SubFileSize(i), counted);
  }
  progress.Clear();
  if (options.json) {
    const nlohmann::ordered_json object = {{"members", results},
                                           {"count", members.size()},
                                           {"bytes", totalBytes},
                                           {"damaged", damaged}};
    out << object.dump(2) << "\n";
  } else if (!options.quiet) {
    out << Count(members.size(), "member", "members") << ", " << Count(totalBytes, "byte", "bytes")
        << ": " << (damaged == 0 ? std::string("all sound") : std::to_string(damaged) + " damaged")
        << "\n";
  }
  return damaged == 0 ? kSuccess : kArchiveFault;
}

int ExtractMembers(Papy::DatFile& archive, const std::vector<std::uint32_t>& members,
                   const Options& options, std::ostream& out, std::ostream& err) {
  const auto start = std::chrono::steady_clock::now();
  const std::string root = options.directory.empty() ? std::string(".") : options.directory;
  std::unique_ptr<Extract::OutputTree> tree;
  try {
    // Checked before anything is made: a folder that cannot be named exactly gets none.
    Extract::OutputTree::CheckRoot(root);
    if (!options.directory.empty()) {
      MakeFolder(options.directory);
    }
    tree = std::make_unique<Extract::OutputTree>(root, true);
    if (options.keep) {
      // Also a file that another program makes at a name after the check below.
      tree->KeepExisting();
    }
  } catch (const Util::Exception& failure) {
    throw Failure{kOutputFault, "kelpx: " + OneLine(failure) + "\n"};
  }
  CheckMemberSizes(archive);

  // How a written file is named in messages: under the folder as the user gave it.
  std::string shownRoot = ShownPath(options.directory);
  while (shownRoot.size() > 1 && shownRoot.back() == Util::Os::kSeparator) {
    shownRoot.pop_back();
  }
  const auto shownPath = [&shownRoot](const std::string& name) {
    if (shownRoot.empty()) {
      return Shown(name);
    }
    return shownRoot +
           (shownRoot.back() == Util::Os::kSeparator ? "" : std::string(1, Util::Os::kSeparator)) +
           Shown(name);
  };

  // Each byte is counted twice: as it is read or expanded, and as it is written.
  ProgressLine progress(err, ShowsProgress(options), members.size(), TotalSize(archive, members),
                        2);
  // Every member's file is written by a worker where it meets no other's, stored or not.
  const unsigned jobs = options.jobs > 1 ? options.jobs : 1;
  std::vector<std::string> targets;
  const std::vector<char> byWorker =
      jobs > 1 ? WorkerWrites(archive, members, *tree, options.keep, targets) : std::vector<char>();
  MemberSource source(archive, members, jobs, *tree, byWorker, &progress);
  std::size_t position = 0;
  std::uint64_t written = 0;
  std::uint64_t skipped = 0;
  std::uint64_t failed = 0;
  std::uint64_t bytes = 0;
  int status = kSuccess;
  for (const std::uint32_t i : members) {
    const std::string name = archive.SubFileStorage(i).name;
    const std::uint32_t size = archive.SubFileSize(i);
    const std::size_t at = position++;
    const bool workerWrites = !byWorker.empty() && byWorker[at] != 0;
    std::uint64_t writtenHere = 0;  // pieces of this thread's write, given to the progress line
    std::string message;
    int failure = kSuccess;
    bool taken = false;
    std::string target;
    try {
      target = !targets.empty() && !targets[at].empty() ? targets[at] : tree->Target(name);
      if (!workerWrites && options.keep && Util::Exists(target)) {
        ++skipped;
        source.Drop(i);
        progress.Advance(size, source.Counted());
        continue;
      }
      tree->RemoveLeftovers(name);
      std::exception_ptr writeFailure;
      bool kept = false;
      taken = true;  // even when it throws
      const MemberBytes block =
          ReadMember(name, size, [&] { return source.Take(i, writeFailure, &kept); });
      if (workerWrites) {
        if (writeFailure) {
          std::rethrow_exception(writeFailure);
        }
      } else {
        kept = !tree->Write(name, target, block.Bytes(), block.Size(), [&](std::uint32_t count) {
          writtenHere += count;
          progress.Count(count);
          progress.Tick();
        });
      }
      if (kept) {
        ++skipped;
        progress.Advance(size, source.Counted() + writtenHere);
        continue;
      }
      ++written;
      bytes += workerWrites ? size : block.Size();
      if (options.verbose) {
        progress.Clear();
        out << Shown(name) << "\n";
      }
    } catch (const Failure& memberFailure) {
      failure = memberFailure.status;
      message = memberFailure.message;
    } catch (const Util::XUsage&) {
      failure = kArchiveFault;
      message = RefusedName(name);
    } catch (const Util::XFileOpen& open) {
      failure = kOutputFault;
      // A folder that could not be made is named itself, with its creation's reason.
      const std::string& failedName = open.FileName();
      const std::string& rootPath = tree->Root();
      const bool folder =
          failedName.size() > rootPath.size() &&
          failedName.compare(0, rootPath.size(), rootPath) == 0 &&
          target.compare(0, failedName.size() + 1, failedName + Util::Os::kSeparator) == 0;
      message = folder ? "cannot create folder " + shownPath(failedName.substr(rootPath.size())) +
                             SystemReason(open)
                       : "cannot create " + shownPath(name) + SystemReason(open);
    } catch (const Util::XFileWrite& write) {
      failure = kOutputFault;
      message = "cannot write " + shownPath(name) + SystemReason(write);
    }
    if (!taken) {
      source.Drop(i);  // refused before its bytes were asked for
    }
    progress.Advance(size, source.Counted() + writtenHere);
    if (failure != kSuccess) {
      progress.Clear();
      out << std::flush;
      err << "kelpx: " << message << "\n";
      ++failed;
      // An output fault outranks a damaged member: the user has a folder to fix first.
      status = status > failure ? status : failure;
      if (!options.keepGoing) {
        return status;
      }
    }
  }
  progress.Clear();
  if (!options.quiet) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char time[32];
    std::snprintf(time, sizeof(time), "%.2f s", seconds);
    out << written << " written, " << skipped << " skipped, "
        << (failed > 0 ? std::to_string(failed) + " failed, " : std::string())
        << Count(bytes, "byte", "bytes") << " in " << time << "\n";
  }
  return status;
}

}  // namespace Kelpx
}  // namespace Tarn
