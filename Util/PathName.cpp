// Resolution and splitting of path names.
#include "Util/PathName.h"

#include "Util/Exception.h"
#include "Util/Os.h"

namespace Tarn {
namespace Util {

namespace {

// Resolves `path` into `full`; the length of the result, which fits with its terminator.
std::uint32_t ResolveInto(const std::string& path, char (&full)[Os::kMaxPath], char** filePart) {
  const std::uint32_t length = Os::FullPathName(path.c_str(), Os::kMaxPath, full, filePart);
  UTIL_ASSERT_AS(length != 0 && length < sizeof(full), "result != 0 && result < sizeof(buf)");
  return length;
}

}  // namespace

std::string PathName::FullPathOf(const std::string& path) {
  char full[Os::kMaxPath];
  return std::string(full, ResolveInto(path, full, nullptr));
}

PathName::PathName() { Resolve("."); }

PathName::PathName(const std::string& path) { Resolve(path); }

PathName::PathName(const char* path) { Resolve(path); }

PathName::PathName(const PathName& parent, const std::string& name, const std::string& ext) {
  std::string text = parent.FullPath();
  if (!parent.EndsWithSeparator()) {
    text += Os::kSeparator;
  }
  text += name;
  if (!ext.empty()) {
    text += '.';
    text += ext;
  }
  Resolve(text);
}

PathName PathName::operator=(const std::string& path) {
  Resolve(path);
  return *this;
}

PathName PathName::operator=(const char* path) {
  Resolve(path);
  return *this;
}

void PathName::Resolve(const std::string& path) {
  char full[Os::kMaxPath];
  char* filePart = nullptr;
  fullPath.assign(full, ResolveInto(path, full, &filePart));
  if (filePart != nullptr) {
    fileName = filePart;
    const std::string::size_type dot = fileName.rfind('.');
    baseName = fileName.substr(0, dot);
    extension = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    endsWithSeparator = false;
    // A full path always has a separator before its last component; for an entry of the root
    // the directory is what precedes the root's separator ("C:" on Windows, "" on POSIX).
    directory = filePart > full ? std::string(full, filePart - 1) : std::string();
    fullPathWithoutExtension = directory + Os::kSeparator + baseName;
  } else {
    fileName = fullPath;
    baseName = fileName;
    extension.clear();
    directory.clear();
    endsWithSeparator = true;
    fullPathWithoutExtension = baseName;
  }
}

}  // namespace Util
}  // namespace Tarn
