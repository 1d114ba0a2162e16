// Temporary files beside a target, and the moves that put them in its place.
#include "Extract/ReplacementFile.h"

#include "Extract/OutputTree.h"
#include "Util/Exception.h"
#include "Util/FileSystem.h"
#include "Util/Os.h"
#include "Util/PathName.h"

namespace Tarn {
namespace Extract {

namespace {

// Names taken by other runs (or left by killed ones) are skipped; this many means something else
// is wrong.
constexpr unsigned kAttempts = 1000;

// The file's own failures name the target, the one file the user asked about.
class TargetNamedFile : public Util::BinaryStream {
 public:
  TargetNamedFile(Util::BinaryFile* fileGiven, const std::string& targetGiven)
      : file(fileGiven), target(targetGiven) {}
  void Read(std::uint32_t size, void* buffer) override {
    try {
      file->Read(size, buffer);
    } catch (const Util::XFileRead& failure) {
      throw Util::XFileRead(target, failure.ErrorCode());
    }
  }
  void Write(std::uint32_t size, const void* buffer) override {
    try {
      file->Write(size, buffer);
    } catch (const Util::XFileWrite& failure) {
      throw Util::XFileWrite(target, failure.ErrorCode());
    }
  }
  std::uint32_t Position() override {
    return Named([this] { return file->Position(); });
  }
  void Seek(std::uint32_t offset) override {
    Named([this, offset] {
      file->Seek(offset);
      return 0u;
    });
  }
  std::uint32_t Size() override {
    return Named([this] { return file->Size(); });
  }
  std::uint64_t LongSize() override {
    try {
      return file->LongSize();
    } catch (const Util::XFileSeek& failure) {
      throw Util::XFileSeek(target, failure.ErrorCode());
    }
  }
  bool AtEnd() override { return file->AtEnd(); }
  std::string Name() const override { return target; }

 private:
  template <typename Call>
  std::uint32_t Named(Call call) {
    try {
      return call();
    } catch (const Util::XFileSeek& failure) {
      throw Util::XFileSeek(target, failure.ErrorCode());
    }
  }

  Util::SPtr<Util::BinaryFile> file;
  std::string target;
};

}  // namespace

ReplacementFile::ReplacementFile(const std::string& targetGiven)
    : target(Util::PathName(targetGiven).FullPath()) {
  const std::string::size_type separator = target.find_last_of("/\\");
  const std::string folderPath = target.substr(0, separator + 1);
  // The folder is the one the user named, links and all; from here on every name is made, moved
  // and removed in the folder opened now.
  folder.reset(Util::Os::OpenFolder(folderPath.c_str()));
  if (folder == nullptr) {
    throw Util::XFileOpen(target, Util::Os::LastError());
  }
  OutputTree::RemoveLeftoversIn(folder.get());
  const std::string::size_type room = Util::Os::kMaxPath - 1 - (separator + 1);
  for (unsigned attempt = 1; attempt <= kAttempts; ++attempt) {
    const std::string name = OutputTree::TemporaryName(room, attempt > 1);
    if (name.empty()) {
      break;
    }
    const Util::Os::FileHandle handle = Util::Os::CreateInFolder(folder.get(), name.c_str());
    if (handle == Util::Os::InvalidFile()) {
      const std::uint32_t reason = Util::Os::LastError();
      // Left by a killed run of the same process number, or just taken by a remover.
      if (reason == Util::Os::kErrorFileExists) {
        continue;
      }
      throw Util::XFileOpen(target, reason);
    }
    const std::string path = folderPath + name;
    // A remover may have taken the new file for a dead run's between its creation and its lock:
    // only this process makes files of this name, so while it holds the lock the name is either
    // its file or gone.
    if (!Util::Exists(path)) {
      Util::Os::Close(handle);
      continue;
    }
    Util::Os::FileStamp stamp;
    if (Util::Os::Stamp(handle, &stamp)) {
      made = stamp;
    }
    file = new TargetNamedFile(Util::BinaryFile::Adopt(handle, path), target);
    temporary = name;
    return;
  }
  throw Util::XFileOpen(target);
}

ReplacementFile::~ReplacementFile() {
  if (!committed && !temporary.empty()) {
    // Closed first: a held file is removed by nobody, its holder included.
    file = nullptr;
    Util::Os::RemoveUnheld(folder.get(), temporary.c_str());
  }
}

Util::BinaryStream& ReplacementFile::File() {
  UTIL_ASSERT(!file.IsNull());
  return *file;
}

Util::SPtr<Util::BinaryStream> ReplacementFile::Stream() {
  UTIL_ASSERT(!file.IsNull());
  return file;
}

void ReplacementFile::Commit(const Util::Os::FileStamp* unchanged) {
  UTIL_ASSERT(!file.IsNull());
  const std::string finalName = target.substr(target.find_last_of("/\\") + 1);
  // Held across the move: until the file stands under the target's name, no other run can take
  // or remove it.
  const bool moved =
      Util::Os::MoveInFolder(folder.get(), temporary.c_str(), finalName.c_str(), unchanged);
  const std::uint32_t reason = Util::Os::LastError();
  file = nullptr;
  if (!moved) {
    throw Util::XFileOpen(target, reason);
  }
  committed = true;
}

}  // namespace Extract
}  // namespace Tarn
