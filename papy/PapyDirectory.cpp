// Resolution of a path to the installation directory it designates.
#include "papy/PapyDirectory.h"

#include <cstdint>
#include <cstring>

#include "Util/Exception.h"
#include "Util/Os.h"

namespace Tarn {
namespace Papy {

namespace {

namespace Os = Util::Os;

// KERNEL32's name for the bit, which the assertion texts of the checks on it show.
constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = Os::kAttributeDirectory;

// Ends `full` just before the component at `p`, so that it holds the directory containing that
// component. A component standing directly in a root keeps the root's separator: without it no
// directory is left ("C:" is the current directory of drive C, "" is nothing at all).
void CutBefore(char* full, char* p) {
  if (Os::IsEntryOfRoot(full, p)) {
    *p = '\0';
  } else {
    p[-1] = '\0';
  }
}

// Puts back a text saved before a cut. The positions found in it stay valid, because resolving
// the cut text, itself a full path, gives that text back unchanged.
void Restore(char* full, const std::string& whole) {
  std::memcpy(full, whole.c_str(), whole.size() + 1);
}

}  // namespace

PapyDirectory::PapyDirectory(const std::string& path) : Root(false) {
  // The absolute path examined; a cut ends it early, so that it holds a parent's.
  char full[Os::kMaxPath];
  // Where each resolution found the last component of the path it was given.
  char* lastPart[3] = {nullptr, nullptr, nullptr};
  // How many trailing components of the given path have been given up.
  int depth = 0;
  std::uint32_t attributes = 0;
  std::uint32_t length = 0;

  length = Os::FullPathName(path.c_str(), sizeof(full), full, &lastPart[0]);
  UTIL_ASSERT_AS(length != 0 && length < sizeof(full), "result != 0 && result < sizeof(buf)");
  // The name as given, not its resolved form, is what the file system is asked about.
  attributes = Os::Attributes(path.c_str());

  if (attributes == 0xFFFFFFFF) {
    UTIL_ASSERT_AS(lastPart[depth] != nullptr, "path_sep[depth] != 0");
    const std::string given = full;
    const bool hasDot = std::strchr(lastPart[0], '.') != nullptr;
    CutBefore(full, lastPart[0]);
    depth = 1;
    std::string parent = full;
    length = Os::FullPathName(parent.c_str(), sizeof(full), full, &lastPart[1]);
    UTIL_ASSERT_AS(length != 0 && length < sizeof(full), "result != 0 && result < sizeof(buf)");
    attributes = Os::Attributes(parent.c_str());

    if (attributes != 0xFFFFFFFF) {
      // A missing name without a dot in an existing directory is a directory still to be made;
      // with a dot it is a file of that directory.
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !hasDot) {
        depth = 0;
        Restore(full, given);
      }
    } else {
      UTIL_ASSERT_AS(lastPart[depth] != nullptr, "path_sep[depth] != 0");
      const std::string parentText = full;
      CutBefore(full, lastPart[1]);
      const std::string grandparent = full;
      length = Os::FullPathName(grandparent.c_str(), sizeof(full), full, &lastPart[2]);
      UTIL_ASSERT_AS(length != 0 && length < sizeof(full), "result != 0 && result < sizeof(buf)");
      attributes = Os::Attributes(grandparent.c_str());
      UTIL_ASSERT(attributes != 0xFFFFFFFF);
      depth = 1;
      Restore(full, parentText);
    }
  }

  char* component = lastPart[depth];
  if (component != nullptr && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CutBefore(full, component);
    const std::string holder = full;
    length = Os::FullPathName(holder.c_str(), sizeof(full), full, &lastPart[depth + 1]);
    UTIL_ASSERT_AS(length != 0 && length < sizeof(full), "result != 0 && result < sizeof(buf)");
    attributes = Os::Attributes(holder.c_str());
    UTIL_ASSERT(attributes != 0xFFFFFFFF && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    component = lastPart[depth + 1];
  }

  if (component == nullptr) {
    Root = true;
    name = full;
    fullPath = full;
  } else {
    name = component;
    fullPath = full;
    parentPath.assign(full, static_cast<std::string::size_type>(component - 1 - full));
  }
}

std::string PapyDirectory::Parent() const {
  UTIL_ASSERT(!Root);
  return parentPath;
}

}  // namespace Papy
}  // namespace Tarn
