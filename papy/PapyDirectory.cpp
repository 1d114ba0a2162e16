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

// Named as KERNEL32 names the bit: the name stands in an assertion text.
constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY = Os::kAttributeDirectory;

// Ends `buf` just before the component at `p`, so that it holds the directory containing that
// component. A component standing directly in a root keeps the root's separator: without it no
// directory is left ("C:" is the current directory of drive C, "" is nothing at all).
void CutBefore(char* buf, char* p) {
  if (Os::IsEntryOfRoot(buf, p)) {
    *p = '\0';
  } else {
    p[-1] = '\0';
  }
}

// Puts back a text saved before a cut. The positions found in it stay valid, because resolving
// the cut text, itself a full path, gives that text back unchanged.
void Restore(char* buf, const std::string& whole) {
  std::memcpy(buf, whole.c_str(), whole.size() + 1);
}

}  // namespace

PapyDirectory::PapyDirectory(const std::string& path) : Root(false) {
  // buf, path_sep, depth, attributes and result are named so for the assertion texts.
  char buf[Os::kMaxPath];
  char* path_sep[3] = {nullptr, nullptr, nullptr};
  int depth = 0;
  std::uint32_t attributes = 0;
  std::uint32_t result = 0;

  result = Os::FullPathName(path.c_str(), sizeof(buf), buf, &path_sep[0]);
  UTIL_ASSERT(result != 0 && result < sizeof(buf));
  // The name as given, not its resolved form, is what the file system is asked about.
  attributes = Os::Attributes(path.c_str());

  if (attributes == 0xFFFFFFFF) {
    UTIL_ASSERT(path_sep[depth] != 0);
    const std::string given = buf;
    const bool hasDot = std::strchr(path_sep[0], '.') != nullptr;
    CutBefore(buf, path_sep[0]);
    depth = 1;
    std::string parent = buf;
    result = Os::FullPathName(parent.c_str(), sizeof(buf), buf, &path_sep[1]);
    UTIL_ASSERT(result != 0 && result < sizeof(buf));
    attributes = Os::Attributes(parent.c_str());

    if (attributes != 0xFFFFFFFF) {
      // A missing name without a dot in an existing directory is a directory still to be made;
      // with a dot it is a file of that directory.
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !hasDot) {
        depth = 0;
        Restore(buf, given);
      }
    } else {
      UTIL_ASSERT(path_sep[depth] != 0);
      const std::string parentText = buf;
      CutBefore(buf, path_sep[1]);
      const std::string grandparent = buf;
      result = Os::FullPathName(grandparent.c_str(), sizeof(buf), buf, &path_sep[2]);
      UTIL_ASSERT(result != 0 && result < sizeof(buf));
      attributes = Os::Attributes(grandparent.c_str());
      UTIL_ASSERT(attributes != 0xFFFFFFFF);
      depth = 1;
      Restore(buf, parentText);
    }
  }

  char* C = path_sep[depth];
  if (C != nullptr && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CutBefore(buf, C);
    const std::string holder = buf;
    result = Os::FullPathName(holder.c_str(), sizeof(buf), buf, &path_sep[depth + 1]);
    UTIL_ASSERT(result != 0 && result < sizeof(buf));
    attributes = Os::Attributes(holder.c_str());
    UTIL_ASSERT(attributes != 0xFFFFFFFF && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    C = path_sep[depth + 1];
  }

  if (C == nullptr) {
    Root = true;
    name = buf;
    fullPath = buf;
  } else {
    name = C;
    fullPath = buf;
    parentPath.assign(buf, static_cast<std::string::size_type>(C - 1 - buf));
  }
}

std::string PapyDirectory::Parent() const {
  UTIL_ASSERT(!Root);
  return parentPath;
}

}  // namespace Papy
}  // namespace Tarn
