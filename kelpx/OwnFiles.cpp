// Telling an archive's own files from the files it is made of.
#include "kelpx/OwnFiles.h"

#include "Util/Exception.h"
#include "Util/PathName.h"

namespace Tarn {
namespace Kelpx {

namespace {

// The folder part of a full path, its separator kept, as the writers open it to write in.
std::string FolderOf(const std::string& fullPath) {
  return fullPath.substr(0, fullPath.find_last_of("/\\") + 1);
}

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

void OwnFiles::AddFileAt(const std::string& path) {
  const std::string full = Util::PathName(path).FullPath();
  paths.push_back(full);
  const Util::Os::FileHandle file = Util::Os::Open(full.c_str(), Util::Os::kGenericRead,
                                                   Util::Os::kShareRead, Util::Os::kOpenExisting);
  if (file != Util::Os::InvalidFile()) {
    Util::Os::FileStamp stamp;
    if (Util::Os::Stamp(file, &stamp)) {
      files.insert(IdentityOf(stamp));
    }
    Util::Os::Close(file);
  }
  Util::Os::FileStamp folder;
  if (FolderStampAt(FolderOf(full), &folder)) {
    folders.insert(IdentityOf(folder));
  }
}

void OwnFiles::Add(const Util::Os::FileStamp& stamp) { files.insert(IdentityOf(stamp)); }

bool OwnFiles::HoldsFileAt(const std::string& path) const {
  if (files.empty()) {
    return false;
  }
  const Util::Os::FileHandle file = Util::Os::Open(path.c_str(), Util::Os::kGenericRead,
                                                   Util::Os::kShareRead, Util::Os::kOpenExisting);
  if (file == Util::Os::InvalidFile()) {
    return false;
  }
  Util::Os::FileStamp stamp;
  const bool own = Util::Os::Stamp(file, &stamp) && files.count(IdentityOf(stamp)) != 0;
  Util::Os::Close(file);
  return own;
}

bool OwnFiles::IsTheirFolder(const std::string& path) const {
  Util::Os::FileStamp stamp;
  return !folders.empty() && FolderStampAt(path, &stamp) && folders.count(IdentityOf(stamp)) != 0;
}

Util::SPtr<Util::BinaryFile> OwnFiles::OpenSource(const std::string& path) const {
  const Util::SPtr<Util::BinaryFile> file(Util::BinaryFile::OpenRead(path));
  Util::Os::FileStamp stamp;
  if (!files.empty() && file->Stamp(&stamp) && files.count(IdentityOf(stamp)) != 0) {
    throw Util::XFileRead(file->Name());
  }
  return file;
}

}  // namespace Kelpx
}  // namespace Tarn
