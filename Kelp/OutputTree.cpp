// Resolving, checking and writing the files of one run.
#include "Kelp/OutputTree.h"

#include <locale>

#include "Kelp/NamePolicy.h"
#include "Util/BinaryFile.h"
#include "Util/FileSystem.h"
#include "Util/Os.h"
#include "Util/PathName.h"
#include "Util/SPtr.h"

namespace Tarn {
namespace Kelp {

namespace {

constexpr char kTemporaryStart[] = "~kelp";
constexpr char kTemporaryEnd[] = ".tmp";
// Temporary names taken by other runs (or left by killed ones) are skipped; this many in one
// folder means something else is wrong.
constexpr unsigned kTemporaryAttempts = 1000;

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

// Whether the system, handed `full`, opens the file `full` names: resolving it again gives the
// same text, and no "." or ".." is left for the open to fold once more.
bool IsFixedPoint(const std::string& full) {
  if (Util::PathName(full).FullPath() != full) {
    return false;
  }
  for (const std::string& component : Components(full)) {
    if (component == "." || component == "..") {
      return false;
    }
  }
  return true;
}

// The `attempt`th temporary name, within `room` characters: a long name says what it is, and
// only where the final name is too close to the path limit for it does a shorter one serve.
std::string TemporaryName(unsigned attempt, std::string::size_type room) {
  std::string name = kTemporaryStart + std::to_string(attempt) + kTemporaryEnd;
  if (name.size() > room) {
    name = "~" + std::to_string(attempt);
  }
  if (name.size() > room) {
    name = "~";
  }
  return name;
}

}  // namespace

OutputTree::OutputTree(const std::string& rootGiven, bool createAllLevelsGiven)
    : root(Util::PathName(rootGiven).FullPath()),
      isCurrentDirectory(rootGiven == "."),
      createAllLevels(createAllLevelsGiven) {
  if (Util::Os::kSeparator != '\\' && root.find('\\') != std::string::npos) {
    throw Util::XUsage("Refusing to extract into " + PrintablePath(root) +
                       ": a backslash in its path cannot be named exactly\n");
  }
  if (root.empty() || !Util::Os::IsSeparator(root.back())) {
    root += Util::Os::kSeparator;
  }
  // The root is the user's choice, links and all: files directly in it need no check.
  knownDirectories.insert(root.substr(0, root.size() - 1));
  if (createAllLevels) {
    // Every level from the top, so a root whose parents are missing is made whole.
    for (std::string::size_type end = root.find_first_of("/\\", 1); end != std::string::npos;
         end = root.find_first_of("/\\", end + 1)) {
      const std::string level = root.substr(0, end);
      if (!Util::Exists(level)) {
        Util::MakeDirectory(level);
      }
    }
  }
}

Util::XUsage OutputTree::Refusal(const std::string& subFileName) const {
  return Util::XUsage("Refusing to write subfile " + Printable(subFileName) +
                      ": not a file name inside the current directory\n");
}

std::string OutputTree::Target(const std::string& subFileName) const {
  // The rules judge the archive's own bytes, the same on every platform; the system, and so the
  // containment test and every lookup, sees the name in its own form.
  std::string systemName;
  if (!IsPlainFileName(subFileName) || !Util::Os::SystemName(subFileName, systemName)) {
    throw Refusal(subFileName);
  }
  // Joined to the root, the name needs no current directory of the system's. For the current
  // directory a name too long to join is resolved alone, as the system would resolve it.
  std::string given = root + systemName;
  if (isCurrentDirectory && given.size() >= Util::Os::kMaxPath) {
    given = systemName;
  }
  const std::string full = Util::PathName(given).FullPath();
  if (full.size() <= root.size() || !HasPrefix(full, root) || !IsFixedPoint(full)) {
    throw Refusal(subFileName);
  }
  return full;
}

void OutputTree::Write(const std::string& subFileName, const char* bytes, std::uint32_t size) {
  std::string target = Target(subFileName);
  const std::string directory = target.substr(0, target.find_last_of("/\\"));
  if (knownDirectories.count(directory) == 0) {
    PrepareDirectory(subFileName, directory);
    // A name can resolve differently once its directory exists (Windows maps device names that
    // way), so the name that is opened is resolved and checked again.
    target = Target(subFileName);
  }
  WriteReplacing(target, bytes, size);
}

void OutputTree::PrepareDirectory(const std::string& subFileName, const std::string& directory) {
  if (directory.size() < root.size()) {
    return;  // the root itself
  }
  std::string level = root;
  std::string::size_type start = root.size();
  while (start <= directory.size()) {
    std::string::size_type end = directory.find_first_of("/\\", start);
    if (end == std::string::npos) {
      end = directory.size();
    }
    level.append(directory, start, end - start);
    const bool last = end == directory.size();
    if (knownDirectories.count(level) == 0) {
      if (!Util::Exists(level)) {
        // Only the one level that holds the file (unless asked for all): when its parent is
        // missing too, the creation of the file reports it, as it does a failed creation here.
        // A folder that another writer made meanwhile serves as well as one made here.
        if ((!last && !createAllLevels) ||
            (!Util::MakeDirectory(level) && !Util::IsPlainDirectory(level))) {
          return;
        }
      } else if (!Util::IsPlainDirectory(level)) {
        if (Util::IsLink(level)) {
          throw Refusal(subFileName);
        }
        return;  // a file stands where the folder should be: the file's creation reports it
      }
      knownDirectories.insert(level);
    }
    level += Util::Os::kSeparator;
    start = end + 1;
  }
}

void OutputTree::WriteReplacing(const std::string& target, const char* bytes, std::uint32_t size) {
  const std::string::size_type separator = target.find_last_of("/\\");
  const std::string folder = target.substr(0, separator + 1);
  const std::string::size_type room = Util::Os::kMaxPath - 1 - folder.size();
  for (unsigned attempt = 1; attempt <= kTemporaryAttempts; ++attempt) {
    const std::string temporary = folder + TemporaryName(attempt, room);
    Util::SPtr<Util::BinaryFile> file;
    try {
      file = Util::BinaryFile::CreateNew(temporary);
    } catch (const Util::XFileOpen& failure) {
      // Taken by another writer, which may have moved it away again by now.
      if (failure.ErrorCode() == Util::Os::kErrorFileExists || Util::Exists(temporary)) {
        continue;
      }
      // The failure is the final file's, with the system's reason for it.
      throw Util::XFileOpen(target, failure.ErrorCode());
    }
    try {
      file->Write(size, bytes);
    } catch (const Util::XFileWrite& failure) {
      file = nullptr;
      Util::RemoveFile(temporary);
      throw Util::XFileWrite(target, failure.ErrorCode());
    }
    // Closed before the move: Windows renames no file that is open without sharing.
    file = nullptr;
    if (!Util::MoveReplacing(temporary, target)) {
      const std::uint32_t reason = Util::Os::LastError();
      Util::RemoveFile(temporary);
      throw Util::XFileOpen(target, reason);
    }
    return;
  }
  throw Util::XFileOpen(target);
}

bool OutputTree::RemoveLeftover(const std::string& fullPath) {
  // The names are the same for every run, so only the lock tells a dead run's file from a live
  // one's; the probe is closed again before the name goes.
  try {
    const Util::SPtr<Util::BinaryFile> probe(Util::BinaryFile::OpenUpdate(fullPath));
  } catch (const Util::XFileOpen&) {
    return false;
  }
  return Util::RemoveFile(fullPath);
}

bool OutputTree::IsTemporaryName(const std::string& fileName) {
  const std::string start = kTemporaryStart;
  const std::string end = kTemporaryEnd;
  if (fileName.size() <= start.size() + end.size() ||
      fileName.compare(0, start.size(), start) != 0 ||
      fileName.compare(fileName.size() - end.size(), end.size(), end) != 0) {
    return false;
  }
  const std::string digits =
      fileName.substr(start.size(), fileName.size() - start.size() - end.size());
  return digits.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace Kelp
}  // namespace Tarn
