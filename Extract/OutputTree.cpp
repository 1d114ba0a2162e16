// Resolving, checking and writing the files of one run.
#include "Extract/OutputTree.h"

#include <atomic>
#include <locale>
#include <string>
#include <vector>

#include "Extract/NamePolicy.h"
#include "Util/FileSystem.h"
#include "Util/Os.h"
#include "Util/PathName.h"

namespace Tarn {
namespace Extract {

namespace {

constexpr char kTemporaryStart[] = "~kelp";
constexpr char kTemporaryEnd[] = ".tmp";
// The short form, for a final name too close to the path limit for the long one.
constexpr char kShortStart[] = "~";
static_assert(kTemporaryStart[0] == kShortStart[0], "both forms begin alike");
// Names taken by killed runs of the same process number are skipped; this many in one folder
// means something else is wrong.
constexpr unsigned kTemporaryAttempts = 1000;
// Folders held open at once below the root, by one tree and by all trees of the process (each
// writing thread has one); past either the tree closes the ones it holds and opens them again
// as they are needed. Each costs a descriptor on POSIX, where 1024 are often all there are.
constexpr std::size_t kMostHeldFolders = 64;
constexpr std::size_t kMostHeldByAllTrees = 512;
std::atomic<std::size_t> heldByAllTrees{0};

// Where the last separator of `text` stands (npos when none): find_last_of searches its set
// anew for every character, several times for every member.
std::string::size_type LastSeparator(const std::string& text) {
  for (std::string::size_type at = text.size(); at > 0; --at) {
    if (text[at - 1] == '/' || text[at - 1] == '\\') {
      return at - 1;
    }
  }
  return std::string::npos;
}

bool HasPrefix(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  if (Util::Os::kNamesIgnoreCase) {
    return Util::CompareNoCase(text.substr(0, prefix.size()), prefix, std::locale::classic()) == 0;
  }
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Whether a component of `path` is "." or "..".
bool HasDotComponent(const std::string& path) {
  std::string::size_type start = 0;
  for (std::string::size_type at = 0; at <= path.size(); ++at) {
    if (at == path.size() || Util::Os::IsSeparator(path[at])) {
      const std::string::size_type length = at - start;
      if ((length == 1 || length == 2) && path[start] == '.' &&
          (length == 1 || path[start + 1] == '.')) {
        return true;
      }
      start = at + 1;
    }
  }
  return false;
}

// Whether the system, handed `full`, opens the file `full` names: resolving it again gives the
// same text, and no "." or ".." is left for the open to fold once more.
bool IsFixedPoint(const std::string& full) {
  return Util::PathName::FullPathOf(full) == full && !HasDotComponent(full);
}

// Whether `text` from `at` is a number as std::to_string writes it, up to `end`.
bool IsNumber(const std::string& text, std::string::size_type at, std::string::size_type end) {
  return end > at && text[at] != '0' && text.find_first_not_of("0123456789", at) >= end;
}

// The two forms, "~kelp<process>-<count>.tmp" and "~<process>-<count>": the process number
// keeps every running process to names of its own, the count every file within it.
bool IsTemporaryForm(const std::string& name) {
  constexpr std::string::size_type kStartSize = sizeof kTemporaryStart - 1;
  constexpr std::string::size_type kEndSize = sizeof kTemporaryEnd - 1;
  std::string::size_type at = 0;
  std::string::size_type end = name.size();
  if (name.compare(0, kStartSize, kTemporaryStart) == 0 && name.size() > kEndSize &&
      name.compare(name.size() - kEndSize, kEndSize, kTemporaryEnd) == 0) {
    at = kStartSize;
    end = name.size() - kEndSize;
  } else if (name.compare(0, 1, kShortStart) == 0) {
    at = 1;
  } else {
    return false;
  }
  const std::string::size_type dash = name.find('-', at);
  return dash != std::string::npos && dash < end && IsNumber(name, at, dash) &&
         IsNumber(name, dash + 1, end);
}

}  // namespace

void OutputTree::CheckRoot(const std::string& rootGiven) {
  const std::string full = Util::PathName(rootGiven).FullPath();
  if (Util::Os::kSeparator != '\\' && full.find('\\') != std::string::npos) {
    throw Util::XUsage("Refusing to extract into " + PrintablePath(full) +
                       ": a backslash in its path cannot be named exactly\n");
  }
}

OutputTree::OutputTree(const std::string& rootGiven, bool createAllLevelsGiven)
    : OutputTree(rootGiven, createAllLevelsGiven, true) {}

std::unique_ptr<OutputTree> OutputTree::NamesOnly(const std::string& root) {
  return std::unique_ptr<OutputTree>(new OutputTree(root, false, false));
}

OutputTree::OutputTree(const std::string& rootGiven, bool createAllLevelsGiven, bool openRoot)
    : root(Util::PathName(rootGiven).FullPath()),
      isCurrentDirectory(rootGiven == "."),
      createAllLevels(createAllLevelsGiven) {
  CheckRoot(rootGiven);
  if (root.empty() || !Util::Os::IsSeparator(root.back())) {
    root += Util::Os::kSeparator;
  }
  if (createAllLevels) {
    // Every level from the top, so a root whose parents are missing is made whole. The root is
    // the user's choice, links and all, so this goes by its path.
    Util::MakeFolders(root);
  }
  if (!openRoot) {
    return;
  }
  // The current directory is the folder the process stands in, whatever its path leads to by
  // now: on POSIX another program can rename it and put a link at its name before the path is
  // opened (on Windows the process's own handle on it forbids that).
  const char* const opened = isCurrentDirectory && Util::Os::kSeparator == '/' ? "." : root.c_str();
  rootFolder.reset(Util::Os::OpenFolder(opened), FolderCloser());
  if (rootFolder == nullptr) {
    throw Util::XFileOpen(root.substr(0, root.size() - 1), Util::Os::LastError());
  }
}

std::unique_ptr<OutputTree> OutputTree::Beside() const {
  return std::unique_ptr<OutputTree>(new OutputTree(*this, Sibling()));
}

OutputTree::OutputTree(const OutputTree& run, Sibling)
    : root(run.root),
      isCurrentDirectory(run.isCurrentDirectory),
      createAllLevels(run.createAllLevels),
      keepExisting(run.keepExisting),
      rootFolder(run.rootFolder) {}

OutputTree::~OutputTree() { heldByAllTrees -= heldFolders.size(); }

Util::XUsage OutputTree::Refusal(const std::string& subFileName) const {
  return Util::XUsage("Refusing to write subfile " + Printable(subFileName) +
                      ": not a file name inside the current directory\n");
}

std::string OutputTree::Resolved(const std::string& subFileName) const {
  // A file of a temporary file's name (in any case, as Windows finds it) would be taken for a
  // killed run's by the next run into its folder, or stand in the way of a writer. The rules
  // judge the archive's own bytes, the same on every platform; the system, and so the
  // containment test and every lookup, sees the name in its own form.
  // Every temporary form begins with '~', which folding leaves alone: other names need no
  // folded copy.
  const std::string::size_type fileStart = LastSeparator(subFileName) + 1;
  std::string systemName;
  if (!IsPlainFileName(subFileName) ||
      (fileStart < subFileName.size() && subFileName[fileStart] == kShortStart[0] &&
       IsTemporaryForm(Util::ToLower(subFileName.substr(fileStart), std::locale::classic()))) ||
      !Util::Os::SystemName(subFileName, systemName)) {
    throw Refusal(subFileName);
  }
  // Joined to the root, the name needs no current directory of the system's. For the current
  // directory a name too long to join is resolved alone, as the system would resolve it.
  if (isCurrentDirectory && root.size() + systemName.size() >= Util::Os::kMaxPath) {
    return Util::PathName::FullPathOf(systemName);
  }
  std::string given;
  given.reserve(root.size() + systemName.size());
  given += root;
  given += systemName;
  return Util::PathName::FullPathOf(given);
}

std::string OutputTree::Target(const std::string& subFileName) const {
  const std::string full = Resolved(subFileName);
  if (full.size() <= root.size() || !HasPrefix(full, root) || !IsFixedPoint(full)) {
    throw Refusal(subFileName);
  }
  return full;
}

bool OutputTree::NamesRoot(const std::string& subFileName) const {
  try {
    const std::string full = Resolved(subFileName);
    return full == root || full + Util::Os::kSeparator == root;
  } catch (const Util::XUsage&) {
    return false;
  }
}

bool OutputTree::Write(const std::string& subFileName, const char* bytes, std::uint32_t size,
                       const PieceWritten& pieceWritten) {
  return Write(subFileName, Target(subFileName), bytes, size, pieceWritten);
}

bool OutputTree::Write(const std::string& subFileName, const std::string& checked,
                       const char* bytes, std::uint32_t size, const PieceWritten& pieceWritten) {
  // The folder's path goes into a text the tree keeps, whose room serves every member.
  directoryOfWrite.assign(checked, 0, LastSeparator(checked));
  bool made = false;
  const Util::Os::FolderHandle folder = FolderOf(subFileName, directoryOfWrite, true, &made);
  if (folder == Util::Os::InvalidFolder()) {
    throw Util::XFileOpen(checked, Util::Os::LastError());
  }
  Told told{pieceWritten, 0};
  if (made) {
    // A name can resolve differently once its directory exists (Windows maps device names that
    // way), so the name that is opened is resolved and checked again.
    return WriteReplacing(folder, Target(subFileName), bytes, size, told);
  }
  return WriteReplacing(folder, checked, bytes, size, told);
}

bool OutputTree::WriteAll(Util::Os::FileHandle file, const char* bytes, std::uint32_t size,
                          Told& told) {
  // In pieces even when nobody is told: one write of a large file now and then took several
  // times as long as the same bytes written a piece at a time, as the system found the page
  // cache's memory for the whole file in one go.
  const std::uint32_t step = kWritePiece;
  for (std::uint32_t done = 0; done < size;) {
    const std::uint32_t count = size - done < step ? size - done : step;
    std::uint32_t moved = 0;
    if (!Util::Os::Write(file, bytes + done, count, &moved) || moved != count) {
      return false;
    }
    done += count;
    if (told.piece && done > told.through) {
      told.piece(done - told.through);
      told.through = done;
    }
  }
  return true;
}

Util::Os::FolderHandle OutputTree::FolderOf(const std::string& subFileName,
                                            const std::string& directory, bool create, bool* made) {
  if (rootFolder == nullptr) {
    return Util::Os::InvalidFolder();  // a tree that only names
  }
  if (directory.size() < root.size()) {
    return rootFolder.get();
  }
  const auto known = heldFolders.find(directory);
  if (known != heldFolders.end()) {
    return known->second.get();
  }
  if (heldFolders.size() >= kMostHeldFolders || heldByAllTrees >= kMostHeldByAllTrees) {
    heldByAllTrees -= heldFolders.size();
    heldFolders.clear();
  }
  Util::Os::FolderHandle parent = rootFolder.get();
  std::string level = root;
  std::string::size_type start = root.size();
  while (start <= directory.size()) {
    std::string::size_type end = directory.find_first_of("/\\", start);
    if (end == std::string::npos) {
      end = directory.size();
    }
    const std::string component = directory.substr(start, end - start);
    level += component;
    const auto held = heldFolders.find(level);
    if (held != heldFolders.end()) {
      parent = held->second.get();
    } else {
      // Only the one level that holds the file (unless asked for all): when its parent is
      // missing too, the creation of the file reports it.
      const bool mayCreate = create && (end == directory.size() || createAllLevels);
      std::uint32_t found = Util::Os::kInvalidValue;
      HeldFolder opened(Util::Os::OpenSubFolder(parent, component.c_str(), mayCreate, &found));
      if (opened == nullptr) {
        const std::uint32_t reason = Util::Os::LastError();
        if (found != Util::Os::kInvalidValue && (found & Util::Os::kAttributeReparsePoint) != 0) {
          throw Refusal(subFileName);
        }
        // A folder that cannot be made: with every level made, it is named itself; kelp's rule
        // leaves it to the file's open, with the creation's reason.
        if (mayCreate && found == Util::Os::kInvalidValue && createAllLevels) {
          throw Util::XFileOpen(level, reason);
        }
        return Util::Os::InvalidFolder();
      }
      *made = *made || mayCreate;
      parent = opened.get();
      heldFolders[level] = std::move(opened);
      ++heldByAllTrees;
    }
    level += Util::Os::kSeparator;
    start = end + 1;
  }
  return parent;
}

bool OutputTree::WriteReplacing(Util::Os::FolderHandle folder, const std::string& target,
                                const char* bytes, std::uint32_t size, Told& told) {
  // Written unnamed, the file takes its name in one step and a kill leaves nothing. A file that
  // stands at the name already is replaced by a move, which only a named file can make: that one
  // is written under its temporary name from the start, so a kill leaves the old file whole.
  // Whether a file stands there is told by what the run knows of the folder, so a new file costs
  // no look-up on the disk; one made meanwhile by another program refuses the naming below.
  const std::string::size_type separator = LastSeparator(target);
  const std::string finalName = target.substr(separator + 1);
  const Util::Os::FileHandle file = Util::Os::CreateUnnamedInFolder(folder, finalName.c_str());
  if (file == Util::Os::InvalidFile()) {
    const std::uint32_t reason = Util::Os::LastError();
    if (reason != Util::Os::kErrorNotSupported && reason != Util::Os::kErrorFileExists) {
      throw Util::XFileOpen(target, reason);
    }
    return WriteUnderTemporaryName(folder, target, bytes, size, told);
  }
  if (!WriteAll(file, bytes, size, told)) {
    const std::uint32_t reason = Util::Os::LastError();
    Util::Os::Close(file);
    throw Util::XFileWrite(target, reason);
  }
  if (Util::Os::NameInFolder(folder, file, finalName.c_str(), false)) {
    Util::Os::Close(file);
    return true;
  }
  std::uint32_t reason = Util::Os::LastError();
  const std::string::size_type room = Util::Os::kMaxPath - 1 - (separator + 1);
  for (unsigned attempt = 1; attempt <= kTemporaryAttempts && reason == Util::Os::kErrorFileExists;
       ++attempt) {
    const std::string temporary = TemporaryName(room, attempt > 1);
    if (temporary.empty()) {
      Util::Os::Close(file);
      throw Util::XFileOpen(target);
    }
    // Held from the moment it has a name until it stands under its final one, as a file created
    // under a temporary name is.
    if (!Util::Os::NameInFolder(folder, file, temporary.c_str(), true)) {
      reason = Util::Os::LastError();
      continue;
    }
    const bool moved = Move(folder, temporary, finalName);
    reason = Util::Os::LastError();
    Util::Os::Close(file);
    if (moved) {
      return true;
    }
    Util::Os::RemoveUnheld(folder, temporary.c_str());
    if (keepExisting && reason == Util::Os::kErrorFileExists) {
      return false;
    }
    throw Util::XFileOpen(target, reason);
  }
  Util::Os::Close(file);
  if (reason == Util::Os::kErrorNotSupported) {
    return WriteUnderTemporaryName(folder, target, bytes, size, told);
  }
  throw Util::XFileOpen(target, reason == Util::Os::kErrorFileExists ? 0 : reason);
}

bool OutputTree::Move(Util::Os::FolderHandle folder, const std::string& temporary,
                      const std::string& finalName) const {
  return keepExisting ? Util::Os::MoveNewInFolder(folder, temporary.c_str(), finalName.c_str())
                      : Util::Os::MoveInFolder(folder, temporary.c_str(), finalName.c_str());
}

bool OutputTree::WriteUnderTemporaryName(Util::Os::FolderHandle folder, const std::string& target,
                                         const char* bytes, std::uint32_t size, Told& told) {
  const std::string::size_type separator = LastSeparator(target);
  const std::string finalName = target.substr(separator + 1);
  const std::string::size_type room = Util::Os::kMaxPath - 1 - (separator + 1);
  for (unsigned attempt = 1; attempt <= kTemporaryAttempts; ++attempt) {
    const std::string temporary = TemporaryName(room, attempt > 1);
    if (temporary.empty()) {
      break;
    }
    const Util::Os::FileHandle file = Util::Os::CreateInFolder(folder, temporary.c_str());
    if (file == Util::Os::InvalidFile()) {
      const std::uint32_t reason = Util::Os::LastError();
      // Left by a killed run of the same process number, or just taken by a remover.
      if (reason == Util::Os::kErrorFileExists) {
        continue;
      }
      // The failure is the final file's, with the system's reason for it.
      throw Util::XFileOpen(target, reason);
    }
    if (!WriteAll(file, bytes, size, told)) {
      const std::uint32_t reason = Util::Os::LastError();
      Util::Os::Close(file);
      Util::Os::RemoveUnheld(folder, temporary.c_str());
      throw Util::XFileWrite(target, reason);
    }
    // Held across the move: until the file stands under its final name, no other run can take
    // or remove it.
    const bool moved = Move(folder, temporary, finalName);
    const std::uint32_t reason = Util::Os::LastError();
    Util::Os::Close(file);
    if (moved) {
      return true;
    }
    // A remover that took the new file for a dead run's before its lock was held has removed
    // it; the bytes are written again under another name.
    if (!Util::Exists(target.substr(0, separator + 1) + temporary) &&
        reason == Util::Os::kErrorFileMissing) {
      continue;
    }
    Util::Os::RemoveUnheld(folder, temporary.c_str());
    if (keepExisting && reason == Util::Os::kErrorFileExists) {
      return false;
    }
    throw Util::XFileOpen(target, reason);
  }
  throw Util::XFileOpen(target);
}

void OutputTree::RemoveLeftovers(const std::string& subFileName) {
  // Most members share their folder, spelled alike, with the one before: that costs no
  // resolution of the name.
  const std::string::size_type last = LastSeparator(subFileName);
  const std::string spelled =
      last == std::string::npos ? std::string() : subFileName.substr(0, last);
  if (cleanedSpellings.count(spelled) != 0) {
    return;
  }
  const std::string target = Target(subFileName);
  const std::string directory = target.substr(0, LastSeparator(target));
  bool made = false;
  // A refusal leaves the folder to the next member in it.
  const Util::Os::FolderHandle folder = FolderOf(subFileName, directory, false, &made);
  cleanedSpellings.insert(spelled);
  if (!cleanedFolders.insert(directory).second || folder == Util::Os::InvalidFolder()) {
    return;
  }
  RemoveLeftoversIn(folder);
}

void OutputTree::RemoveLeftoversIn(Util::Os::FolderHandle folder) {
  Util::Os::FindData entry;
  const Util::Os::SearchHandle search = Util::Os::FindFirstIn(folder, &entry);
  if (search == Util::Os::InvalidSearch()) {
    return;
  }
  std::vector<std::string> leftovers;
  do {
    if ((entry.attributes & Util::Os::kAttributeDirectory) == 0 &&
        IsTemporaryName(entry.fileName)) {
      leftovers.push_back(entry.fileName);
    }
  } while (Util::Os::FindNext(search, &entry));
  Util::Os::FindEnd(search);
  for (const std::string& name : leftovers) {
    Util::Os::RemoveUnheld(folder, name.c_str());
  }
}

bool OutputTree::IsTemporaryName(const std::string& fileName) { return IsTemporaryForm(fileName); }

std::string OutputTree::TemporaryName(std::string::size_type room, bool taken) {
  // A thread writes one file at a time, so it keeps its number from file to file: the directory
  // then meets the same name again, which costs the file system less than a new one each time.
  // One count for every thread of the process, so that two threads never try one name.
  static std::atomic<unsigned> count{0};
  thread_local unsigned mine = 0;
  if (mine == 0 || taken) {
    mine = ++count;
  }
  // Asked once: the call costs as much as the rest of the name, and the process stays itself.
  static const std::string process = std::to_string(Util::Os::ProcessId()) + "-";
  const std::string number = process + std::to_string(mine);
  std::string name = kTemporaryStart + number + kTemporaryEnd;
  if (name.size() > room) {
    name = kShortStart + number;
  }
  return name.size() > room ? std::string() : name;
}

}  // namespace Extract
}  // namespace Tarn
