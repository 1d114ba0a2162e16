// A snapshot of one directory's entries.
#pragma once

#include <cstdint>
#include <vector>

#include "Util/PathName.h"

namespace Tarn {
namespace Util {

struct DirectoryEntry {
  PathName path;
  bool isDirectory;
};

// Entries in the order the operating system enumerates them, "." and ".." left out. A directory
// that is missing or cannot be read lists as empty.
class DirectoryListing {
 public:
  explicit DirectoryListing(const PathName& directory);
  std::uint32_t Count() const;
  PathName PathAt(std::uint32_t index) const;
  bool IsDirectoryAt(std::uint32_t index) const;

 private:
  PathName directory;
  std::vector<DirectoryEntry> entries;
};

}  // namespace Util
}  // namespace Tarn
