// The folder that subfiles are written into, and the rules every written name must pass there.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "Util/Exception.h"

namespace Tarn {
namespace Kelp {

// Everything a run writes goes through one OutputTree, which keeps what the run has learned of
// the folder (the directories that exist and were checked, the ones it created itself).
class OutputTree {
 public:
  // `root` is the folder written into, as given ("." for kelp). Throws Util::XUsage when that
  // folder cannot be named exactly (on POSIX: its full path holds a backslash, which every name
  // handed to the system would read as a separator), and the path-name assertion when it cannot
  // be resolved at all. With `createAllLevels` every missing folder below the root is created;
  // without it only the one folder that directly holds a file, as kelp always has.
  explicit OutputTree(const std::string& root, bool createAllLevels = false);

  // The root's full path, ending with the platform's separator.
  const std::string& Root() const { return root; }

  // The full path that `subFileName` (the archive's bytes) is written to, in the system's form
  // (see Util::Os::SystemName). Throws the refusal (Util::XUsage, naming the
  // subfile) when the name may not be written here: see IsPlainFileName, and a name whose full
  // path lies outside the root or would not resolve to itself again.
  std::string Target(const std::string& subFileName) const;

  // Writes `size` bytes as the file `subFileName` names. The bytes go to a temporary file in the
  // same folder, which is then moved over the final name: a link, FIFO or device standing there
  // is replaced, never written through; a file with other hard links gets a new body and the
  // other names keep the old bytes; and on any failure the old file stays as it was. A folder
  // between the root and the file that is a link refuses the subfile before anything is written,
  // unless this tree created it. Throws Util::XFileOpen or Util::XFileWrite naming the final
  // file's full path.
  void Write(const std::string& subFileName, const char* bytes, std::uint32_t size);

  // Whether `fileName` (a last component) is a name Write gives its temporary files, so that one
  // left by a killed run can be told from the user's files.
  static bool IsTemporaryName(const std::string& fileName);

  // Removes the temporary file `fullPath` that a killed run left behind. One that another run is
  // still writing is held without sharing, and stays: false then, and when it cannot be removed.
  static bool RemoveLeftover(const std::string& fullPath);

 private:
  // Checks the folders from the root down to `directory` and creates what the rules allow.
  void PrepareDirectory(const std::string& subFileName, const std::string& directory);
  void WriteReplacing(const std::string& target, const char* bytes, std::uint32_t size);
  Util::XUsage Refusal(const std::string& subFileName) const;

  std::string root;
  bool isCurrentDirectory;
  bool createAllLevels;
  // Folders known to exist and to be no link: checked once, or created by this tree.
  std::set<std::string> knownDirectories;
};

}  // namespace Kelp
}  // namespace Tarn
