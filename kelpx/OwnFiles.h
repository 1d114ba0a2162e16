// The files of an archive being written, known by what tells one file from another.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Util/BinaryFile.h"
#include "Util/Os.h"
#include "Util/SPtr.h"

namespace Tarn {
namespace Kelpx {

// The archive a writer replaces, its backup and the new archive under its temporary name: files
// that must never become members of that archive. Each is known by its volume and its number on
// it (Util::Os::Stamp), so that no other name leads one in: a link to it, a hard link, or its
// folder reached by another path (the source folder itself a link to it, a drive mapped onto
// it). The folder that holds them is known the same way, for the writers' temporary files in it.
// Reads are safe from several threads once nothing is added any more.
class OwnFiles {
 public:
  // Adds the file at `path` and the folder it stands in, as they are now: by `path` itself (see
  // Paths), and by identity where they can be opened.
  void AddFileAt(const std::string& path);
  // Adds a file by the stamp of a handle open on it, such as the new archive's.
  void Add(const Util::Os::FileStamp& stamp);

  // The paths AddFileAt was given, as full paths.
  const std::vector<std::string>& Paths() const { return paths; }
  // Whether any file is known by identity: otherwise no file needs opening to be told from them.
  bool KnowsFiles() const { return !files.empty(); }
  // Whether the file at `path` is one of them, as far as it can be opened: one that cannot is
  // taken for another, and its reader meets the same failure later.
  bool HoldsFileAt(const std::string& path) const;
  // Whether the folder at `path` is the one that holds them.
  bool IsTheirFolder(const std::string& path) const;

  // Opens the file at `path` for reading, as Util::BinaryFile::OpenRead does, and checks the file
  // it has open, not its name again: a name that leads to one of them by now (put there since it
  // was listed) throws Util::XFileRead naming `path` without a reason, the failure of a file that
  // changed while it was read.
  Util::SPtr<Util::BinaryFile> OpenSource(const std::string& path) const;

 private:
  using Identity = std::pair<std::uint64_t, std::uint64_t>;
  static Identity IdentityOf(const Util::Os::FileStamp& stamp) {
    return Identity(stamp.volume, stamp.number);
  }

  std::vector<std::string> paths;
  std::set<Identity> files;
  std::set<Identity> folders;
};

}  // namespace Kelpx
}  // namespace Tarn
