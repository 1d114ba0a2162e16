// Telling an archive's own files from the files it is made of.
#include "kelpx/OwnFiles.h"

#include "Util/Exception.h"
#include "Util/FileSystem.h"
#include "Util/PathName.h"

namespace Tarn {
namespace Kelpx {

namespace {

// The folder part of a full path, its separator kept, as the writers open it to write in.
std::string FolderOf(const std::string& fullPath) {
  // For "/a/b.dat" the last separator is at 2, so the first three characters, "/a/", remain.
  // Without a separator npos + 1 wraps to 0 and the result is empty.
  return fullPath.substr(0, fullPath.find_last_of("/\\") + 1);
}

// The handle is closed whether or not the stamp could be taken; the stamp is to be used only when
// this returns true.
bool FolderStampAt(const std::string& path, Util::Os::FileStamp* stamp) {
  const Util::Os::FolderHandle folder = Util::Os::OpenFolder(path.c_str());
  if (folder == Util::Os::InvalidFolder()) {
    return false;
  }
  const bool taken = Util::Os::FolderStamp(folder, stamp);
  Util::Os::CloseFolder(folder);
  return taken;
}

}  // namespace

// The path and the folder are recorded even when no file can be stamped at the path, so the folder
// is known before the file exists.
void OwnFiles::AddFileAt(const std::string& path) {
  const std::string full = Util::PathName(path).FullPath();
  paths.push_back(full);
  Util::Os::FileStamp stamp;
  if (Util::StampAt(full, &stamp)) {
    files.insert(IdentityOf(stamp));
  }
  Util::Os::FileStamp folder;
  if (FolderStampAt(FolderOf(full), &folder)) {
    folders.insert(IdentityOf(folder));
  }
}

// Adds neither a path nor a folder, so IsTheirFolder does not change its answer for it.
void OwnFiles::Add(const Util::Os::FileStamp& stamp) { files.insert(IdentityOf(stamp)); }

bool OwnFiles::HoldsFileAt(const std::string& path) const {
  Util::Os::FileStamp stamp;
  // With nothing recorded the path is not even looked up; a path that cannot be stamped counts as
  // not held.
  return !files.empty() && Util::StampAt(path, &stamp) && files.count(IdentityOf(stamp)) != 0;
}

bool OwnFiles::IsTheirFolder(const std::string& path) const {
  Util::Os::FileStamp stamp;
  return !folders.empty() && FolderStampAt(path, &stamp) && folders.count(IdentityOf(stamp)) != 0;
}

Util::SPtr<Util::BinaryFile> OwnFiles::OpenSource(const std::string& path) const {
  const Util::SPtr<Util::BinaryFile> file(Util::BinaryFile::OpenRead(path));
  Util::Os::FileStamp stamp;
  // The stamp comes from the opened file, not from a second lookup of the path, so the file
  // compared is the one the caller will read.
  if (!files.empty() && file->Stamp(&stamp) && files.count(IdentityOf(stamp)) != 0) {
    throw Util::XFileRead(file->Name());
  }
  return file;
}

}  // namespace Kelpx
}  // namespace Tarn
