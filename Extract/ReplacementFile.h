// A new file built whole under a temporary name beside the file it replaces, then moved over it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Util/BinaryFile.h"
#include "Util/Os.h"
#include "Util/SPtr.h"

namespace Tarn {
namespace Extract {

// The temporary file follows the rules of the output tree's own: a name of their form, made new
// in the target's folder through a handle on that folder, and held by this object from its
// creation until it stands under the target's name, so that no other run can remove or take it
// meanwhile. One that a killed run left is removed by the next writer into that folder: the next
// ReplacementFile for a file there (kelpx's next create, update or remove of an archive in it, or
// a backup made beside one), or an extraction writing into it. Until Commit the target is
// untouched; an object that goes without Commit, or a Commit that fails, removes the temporary
// file and leaves the target exactly as it was.
class ReplacementFile {
 public:
  // Removes what killed runs left in the target's folder, then creates the temporary file.
  // Throws Util::XFileOpen naming `target` (its full path) with the system's reason when the
  // folder cannot be opened or no temporary file can be made in it.
  explicit ReplacementFile(const std::string& target);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The temporary file, open for reading and writing, unshared. Its failures name `target`.
  Util::BinaryStream& File();
  // The same, for a reader that keeps it, such as an archive read back through it before it
  // takes its place: nobody else can open the file by its name meanwhile. Such a reader lets go
  // before Commit, which closes the file only when nobody else holds it.
  Util::SPtr<Util::BinaryStream> Stream();
  // The temporary file's stamp as it was made: its volume and number tell it from every other
  // file, whatever name or link reaches it. Empty when the system gave none.
  const std::optional<Util::Os::FileStamp>& Made() const { return made; }

  // Gives the temporary file the target's name, replacing what stood there in one step, and
  // closes it. Throws Util::XFileOpen naming the target with the system's reason (on Windows, a
  // target that another program holds open without delete sharing). Given `unchanged`, the
  // target is replaced only while it is still the file of that stamp (see
  // Util::Os::MoveInFolder); otherwise the reason is Util::Os::kErrorFileChanged, the target
  // left as it is and the temporary file removed.
  void Commit(const Util::Os::FileStamp* unchanged = nullptr);

 private:
  struct FolderCloser {
    void operator()(Util::Os::FolderHandle held) const { Util::Os::CloseFolder(held); }
  };

  std::string target;
  std::unique_ptr<Util::Os::Folder, FolderCloser> folder;
  std::string temporary;  // its name in the folder
  Util::SPtr<Util::BinaryStream> file;
  std::optional<Util::Os::FileStamp> made;
  bool committed = false;
};

}  // namespace Extract
}  // namespace Tarn
