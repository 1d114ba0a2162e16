// The installation directory a path designates: the directory itself, the one holding a file, or
// a directory that does not exist yet.
#pragma once

#include <string>

namespace Tarn {
namespace Papy {

// Resolved once, against the file system as it is at construction; a value afterwards. Every
// failure is an XAssertion: a path whose full form needs 260 characters or more; a missing path
// or missing parent whose full form ends with a separator; nothing existing within two levels
// above a missing path; or a file where the directory holding a file should be.
class PapyDirectory {
 public:
  // An existing directory is taken as it is; an existing file gives the directory holding it. A
  // missing name without a dot in an existing directory names a directory to be; with a dot it
  // names a file, and the directory holding it is taken. A missing name in a missing directory
  // gives that missing directory, when what should hold it exists.
  explicit PapyDirectory(const std::string& path);
  PapyDirectory(const PapyDirectory&) = default;
  PapyDirectory& operator=(const PapyDirectory&) = default;

  // A full path with no last component, such as "C:\" or "/", or an existing directory given
  // with a trailing separator: name and full path are then the whole path, separator kept.
  bool IsRoot() const { return Root; }
  std::string Name() const { return name; }
  // No trailing separator except for a root.
  std::string FullPath() const { return fullPath; }
  // The full path without the last component and the separator before it: "C:" for a directory
  // directly below a drive's root, "" for one directly below "/". Asserts !Root.
  std::string Parent() const;

 private:
  bool Root;  // named so for the assertion text "!Root"
  std::string name;
  std::string fullPath;
  std::string parentPath;
};

}  // namespace Papy
}  // namespace Tarn
