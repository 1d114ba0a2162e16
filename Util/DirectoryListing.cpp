// Listing a directory through the operating system's enumeration.
#include "Util/DirectoryListing.h"

#include <string>

#include "Util/Os.h"

namespace Tarn {
namespace Util {

namespace {

// Closes the enumeration also when building an entry's path throws.
class SearchGuard {
 public:
  explicit SearchGuard(Os::SearchHandle handle) : search(handle) {}
  ~SearchGuard() {
    if (search != Os::InvalidSearch()) {
      Os::FindEnd(search);
    }
  }
  SearchGuard(const SearchGuard&) = delete;
  SearchGuard& operator=(const SearchGuard&) = delete;
  Os::SearchHandle Get() const { return search; }

 private:
  Os::SearchHandle search;
};

}  // namespace

DirectoryListing::DirectoryListing(const PathName& listed) : directory(listed) {
  // A root's full path already ends with its separator; doubling it would change the names.
  std::string prefix = directory.FullPath();
  if (prefix.empty() || !Os::IsSeparator(prefix.back())) {
    prefix += Os::kSeparator;
  }
  const std::string pattern = prefix + "*";

  Os::FindData data;
  SearchGuard search(Os::FindFirst(pattern.c_str(), &data));
  if (search.Get() == Os::InvalidSearch()) {
    return;
  }
  do {
    const std::string name = data.fileName;
    if (name != "." && name != "..") {
      entries.push_back(DirectoryEntry{PathName(prefix + name),
                                       (data.attributes & Os::kAttributeDirectory) != 0});
    }
  } while (Os::FindNext(search.Get(), &data));
}

std::uint32_t DirectoryListing::Count() const { return static_cast<std::uint32_t>(entries.size()); }

PathName DirectoryListing::PathAt(std::uint32_t index) const { return entries[index].path; }

bool DirectoryListing::IsDirectoryAt(std::uint32_t index) const {
  return entries[index].isDirectory;
}

}  // namespace Util
}  // namespace Tarn
