// The files under a folder as an archive would name them, checked and ordered for writing.
#pragma once

#include <string>
#include <vector>

#include "kelpx/OwnFiles.h"

namespace Tarn {
namespace Kelpx {

struct SourceFile {
  std::string name;  // relative to the folder, with '\' between components, as members are named
  std::string path;  // the full path
};

struct SourceTree {
  std::vector<SourceFile> files;     // in the order the folders were listed
  std::vector<std::string> folders;  // every folder below the root, named as members are
};

// Every regular file under `directory` (links to files are read through; links to folders are
// not followed, so a loop cannot hold the walk) except the archive's own files, `own`: those at
// its paths (compared ignoring case), and those it knows by identity whatever name reaches them.
// In the folder that holds them, reached by its path or by another, files of the writers'
// temporary form are left out too: another writer's, or a killed one's that the next writer
// removes. Names are taken as the system gives them, spelled in the games' code page (see
// Util::Os::ArchiveName); a name that cannot be throws Failure (kArchiveFault) naming it. A
// folder that cannot be read throws Failure (kOutputFault) naming it with the system's reason.
SourceTree ListSourceTree(const std::string& directory, const OwnFiles& own);

// Throws Failure (kArchiveFault) naming the first file whose name the output tree would refuse
// (see Extract::IsPlainFileName), whose name is of the temporary form the output tree gives its
// own, or whose name differs from another's only in letter case (extract would write both to one
// file).
void CheckSourceNames(const std::vector<SourceFile>& files);

// Throws Failure (kArchiveFault) naming the first of `names` (member names)
// that has a folder with the name of a file, letter case ignored: extraction, which ignores case,
// could then write either the file or the folder's members, never both.
void CheckNoFolderIsAFile(const std::vector<std::string>& names);

// The order of a new archive: by the number of folders in the name, then by the name's bytes
// with A-Z folded to a-z, so that kelp, which makes only the folder that holds a file, meets
// every folder's parent first.
void SortForArchive(std::vector<SourceFile>& files);

// The folders of `folders` and those above every file that hold no file of `files` directly:
// kelp cannot make them, and an archive holds no empty folder. In archive order.
std::vector<std::string> FoldersWithoutFiles(const std::vector<SourceFile>& files,
                                             const std::vector<std::string>& folders);

// The key a member or file name is known by when names are matched: '/' and '\' the same, A-Z
// folded to a-z.
std::string NameKey(const std::string& name);

}  // namespace Kelpx
}  // namespace Tarn
