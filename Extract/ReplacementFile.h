// A new file built whole under a temporary name beside the file it replaces, then moved over it.
#pragma once

#include <string>

#include "Util/BinaryFile.h"
#include "Util/SPtr.h"

namespace Tarn {
namespace Kelp {

// The temporary file takes a name of the form the output tree gives its own, in the target's
// folder, so that one left by a killed run is recognised and removed as theirs are. Until Commit
// the target is untouched; an object that goes without Commit, or a Commit that fails, removes
// the temporary file and leaves the target exactly as it was.
class ReplacementFile {
 public:
  // Creates the temporary file. Throws Util::XFileOpen naming `target` (its full path) with the
  // system's reason when no temporary file can be made in its folder.
  explicit ReplacementFile(const std::string& target);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The temporary file, open for reading and writing, unshared. Its failures name `target`.
  Util::BinaryStream& File();
  // The temporary file's full path, for checks that open it again once it is Closed.
  const std::string& TemporaryPath() const { return temporary; }
  // Closes the temporary file: Windows moves no file that is open without sharing.
  void Close();

  // Closes the temporary file and gives it the target's name, replacing what stood there in one
  // step. Throws Util::XFileOpen naming the target with the system's reason (on Windows, a
  // target that another program holds open without delete sharing).
  void Commit();

 private:
  std::string target;
  std::string temporary;
  Util::SPtr<Util::BinaryStream> file;
  bool committed = false;
};

}  // namespace Kelp
}  // namespace Tarn
