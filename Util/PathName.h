// A name resolved to an absolute path at construction and split into its pieces.
#pragma once

#include <string>

namespace Tarn {
namespace Util {

// Full paths use the platform's separator. A resolution that fails or needs 260 characters or
// more throws XAssertion "result != 0 && result < sizeof(buf)".
class PathName {
 public:
  // The current directory.
  PathName();
  PathName(const std::string& path);  // NOLINT: a path text converts implicitly
  PathName(const char* path);         // NOLINT
  // directory's full path, a separator unless it ends with one, name, and ".extension" when the
  // extension is not empty.
  PathName(const PathName& directory, const std::string& name, const std::string& extension);
  PathName(const PathName&) = default;
  PathName& operator=(const PathName&) = default;
  PathName operator=(const std::string& path);
  PathName operator=(const char* path);

  // PathName(path).FullPath() alone, without splitting it into its pieces.
  static std::string FullPathOf(const std::string& path);

  const std::string& FullPath() const { return fullPath; }
  const std::string& BaseName() const { return baseName; }
  const std::string& Extension() const { return extension; }
  bool EndsWithSeparator() const { return endsWithSeparator; }
  const std::string& Directory() const { return directory; }
  const std::string& FileName() const { return fileName; }
  const std::string& FullPathWithoutExtension() const { return fullPathWithoutExtension; }

 private:
  void Resolve(const std::string& path);

  std::string fullPath;
  std::string baseName;
  std::string extension;
  std::string directory;
  std::string fileName;
  std::string fullPathWithoutExtension;
  bool endsWithSeparator = false;
};

}  // namespace Util
}  // namespace Tarn
