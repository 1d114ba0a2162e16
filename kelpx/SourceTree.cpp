// Walking the source folder, and the rules its names must pass before an archive holds them.
#include "kelpx/SourceTree.h"

#include <algorithm>
#include <cstdio>
#include <locale>
#include <map>
#include <set>

#include "Extract/NamePolicy.h"
#include "Extract/OutputTree.h"
#include "Util/CodePage.h"
#include "Util/Exception.h"
#include "Util/FileSystem.h"
#include "Util/Os.h"
#include "Util/PathName.h"
#include "kelpx/Messages.h"
#include "kelpx/Status.h"

namespace Tarn {
namespace Kelpx {

namespace {

Failure UnreadableFolder(const std::string& folder, std::uint32_t reason) {
  return Failure{kOutputFault, "kelpx: cannot read folder " + ShownPath(folder) +
                                   SystemReason(Util::XFileOpen(folder, reason)) + "\n"};
}

Failure Refused(const std::string& name, const std::string& why) {
  return Failure{kArchiveFault, "kelpx: " + Shown(name) + ": refused: " + why + "\n"};
}

// A file name the games' code page cannot spell, shown with what it lacks.
std::string UnspelledName(const std::string& systemName) {
  if (!Util::IsUtf8(systemName)) {
    std::string shown;
    for (const char c : systemName) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x7F) {
        char escaped[5];
        std::snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
        shown += escaped;
      } else {
        shown += c;
      }
    }
    return shown + ": refused: its name is not UTF-8 text";
  }
  return ShownPath(systemName) + ": refused: its name holds a character Windows-1252, the games' " +
         "code page, lacks";
}

// What the walk leaves out: the archive's own files, and in the archive's folder every file of
// the writers' temporary form. Those are a live writer's or what a killed one left, which the
// next writer of the archive removes; as members they would only be refused. Paths alone would
// miss a file that another name reaches; identities alone would miss a file that cannot be
// opened, such as another writer's, which it holds.
struct Skipped {
  const OwnFiles& own;
  std::set<std::string> paths;
  std::set<std::string> writerFolders;
};

void Walk(const std::string& folder, const std::string& prefix, const Skipped& skip,
          SourceTree& tree) {
  Util::Os::FindData data;
  const std::string pattern = folder + Util::Os::kSeparator + "*";
  const Util::Os::SearchHandle search = Util::Os::FindFirst(pattern.c_str(), &data);
  if (search == Util::Os::InvalidSearch()) {
    throw UnreadableFolder(folder, Util::Os::LastError());
  }
  std::vector<std::string> names;
  do {
    const std::string name = data.fileName;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  } while (Util::Os::FindNext(search, &data));
  Util::Os::FindEnd(search);
  // The listing's own order differs between systems; the walk's must not matter, but a stable
  // one keeps messages the same from run to run.
  std::sort(names.begin(), names.end());
  // The archive's folder by its path, or else by what folder it is: asked only when a name of
  // the writers' form turns up, and then once.
  bool writers = skip.writerFolders.count(Util::ToLower(folder, std::locale::classic())) != 0;
  bool asked = writers;
  const auto isWritersFolder = [&] {
    if (!asked) {
      asked = true;
      writers = skip.own.IsTheirFolder(folder);
    }
    return writers;
  };
  for (const std::string& systemName : names) {
    const std::string full = folder + Util::Os::kSeparator + systemName;
    // Stored in the games' code page, which every name must be spelled in before anything is
    // written; the refusal names the file as the system does.
    std::string name;
    if (!Util::Os::ArchiveName(systemName, name)) {
      throw Failure{kArchiveFault, "kelpx: " + (prefix.empty() ? "" : Shown(prefix + "\\")) +
                                       UnspelledName(systemName) + "\n"};
    }
    const std::string member = prefix.empty() ? name : prefix + "\\" + name;
    // On POSIX a backslash is an ordinary character of a file name, but a separator everywhere
    // else in the tools: the name could neither be read here nor come back as itself.
    if (Util::Os::kSeparator != '\\' && name.find('\\') != std::string::npos) {
      throw Refused(member, "not a file name inside the output folder");
    }
    const std::uint32_t attributes = Util::Os::Attributes(full.c_str());
    if (attributes == Util::Os::kInvalidValue) {
      throw UnreadableFolder(full, Util::Os::LastError());
    }
    if ((attributes & Util::Os::kAttributeDirectory) != 0) {
      if ((attributes & Util::Os::kAttributeReparsePoint) == 0) {
        tree.folders.push_back(member);
        Walk(full, member, skip, tree);
      }
    } else if (Util::IsFile(full) &&
               skip.paths.count(Util::ToLower(full, std::locale::classic())) == 0 &&
               !(Extract::OutputTree::IsTemporaryName(systemName) && isWritersFolder()) &&
               !skip.own.HoldsFileAt(full)) {
      tree.files.push_back(SourceFile{member, full});
    }
  }
}

std::size_t Depth(const std::string& name) {
  return static_cast<std::size_t>(std::count(name.begin(), name.end(), '\\'));
}

bool ArchiveOrder(const std::string& a, const std::string& b) {
  const std::size_t depthA = Depth(a);
  const std::size_t depthB = Depth(b);
  if (depthA != depthB) {
    return depthA < depthB;
  }
  const std::string foldedA = Util::ToLower(a, std::locale::classic());
  const std::string foldedB = Util::ToLower(b, std::locale::classic());
  // Bytes as unsigned, so that names beyond ASCII sort after it on every compiler.
  const auto byByte = [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  };
  if (foldedA != foldedB) {
    return std::lexicographical_compare(foldedA.begin(), foldedA.end(), foldedB.begin(),
                                        foldedB.end(), byByte);
  }
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), byByte);
}

}  // namespace

SourceTree ListSourceTree(const std::string& directory, const OwnFiles& own) {
  std::string root = Util::PathName(directory).FullPath();
  while (root.size() > 1 && Util::Os::IsSeparator(root.back())) {
    root.pop_back();
  }
  const std::uint32_t attributes = Util::Os::Attributes(root.c_str());
  if (attributes == Util::Os::kInvalidValue) {
    throw UnreadableFolder(directory, Util::Os::LastError());
  }
  if ((attributes & Util::Os::kAttributeDirectory) == 0) {
    throw Failure{kOutputFault,
                  "kelpx: cannot read folder " + ShownPath(directory) + ": not a folder\n"};
  }
  Skipped skipped{own, {}, {}};
  for (const std::string& path : own.Paths()) {
    const std::string full = Util::ToLower(path, std::locale::classic());
    skipped.paths.insert(full);
    const std::string::size_type last = full.find_last_of("/\\");
    if (last != std::string::npos) {
      skipped.writerFolders.insert(full.substr(0, last == 0 ? 1 : last));
    }
  }
  SourceTree tree;
  Walk(root, "", skipped, tree);
  return tree;
}

void CheckSourceNames(const std::vector<SourceFile>& files) {
  std::map<std::string, std::string> seen;
  for (const SourceFile& file : files) {
    const std::vector<std::string> components = Extract::Components(file.name);
    const std::string base = components.back();
    if (!Extract::IsPlainFileName(file.name)) {
      throw Refused(file.name, "not a file name inside the output folder");
    }
    // In any letter case, as extraction refuses them.
    if (Extract::OutputTree::IsTemporaryName(Util::ToLower(base, std::locale::classic()))) {
      throw Refused(file.name, "named as kelpx names its temporary files");
    }
    const auto inserted = seen.emplace(NameKey(file.name), file.name);
    if (!inserted.second) {
      throw Refused(file.name, "its name differs from " + Shown(inserted.first->second) +
                                   " only in letter case");
    }
  }
  std::vector<std::string> names;
  for (const SourceFile& file : files) {
    names.push_back(file.name);
  }
  CheckNoFolderIsAFile(names);
}

void CheckNoFolderIsAFile(const std::vector<std::string>& names) {
  std::map<std::string, std::string> files;
  for (const std::string& name : names) {
    files.emplace(NameKey(name), name);
  }
  for (const std::string& name : names) {
    for (const std::string& folder : Util::ParentFolders(name)) {
      const auto clash = files.find(NameKey(folder));
      if (clash != files.end()) {
        throw Refused(name, "its folder " + Shown(folder) + " has the name of the file " +
                                Shown(clash->second));
      }
    }
  }
}

void SortForArchive(std::vector<SourceFile>& files) {
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return ArchiveOrder(a.name, b.name); });
}

std::vector<std::string> FoldersWithoutFiles(const std::vector<SourceFile>& files,
                                             const std::vector<std::string>& folders) {
  std::set<std::string> holding;
  std::map<std::string, std::string> all;
  for (const std::string& folder : folders) {
    all.emplace(NameKey(folder), folder);
  }
  for (const SourceFile& file : files) {
    const std::vector<std::string> parents = Util::ParentFolders(file.name);
    if (!parents.empty()) {
      holding.insert(NameKey(parents.back()));
    }
    for (const std::string& folder : parents) {
      all.emplace(NameKey(folder), folder);
    }
  }
  std::vector<std::string> empty;
  for (const auto& folder : all) {
    if (holding.count(folder.first) == 0) {
      empty.push_back(folder.second);
    }
  }
  std::sort(empty.begin(), empty.end(), ArchiveOrder);
  return empty;
}

std::string NameKey(const std::string& name) {
  std::string key = Util::ToLower(name, std::locale::classic());
  std::replace(key.begin(), key.end(), '/', '\\');
  return key;
}

}  // namespace Kelpx
}  // namespace Tarn
