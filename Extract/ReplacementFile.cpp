// Temporary files beside a target, and the moves that put them in its place.
#include "Extract/ReplacementFile.h"

#include "Util/Exception.h"
#include "Util/FileSystem.h"
#include "Util/Os.h"
#include "Util/PathName.h"

namespace Tarn {
namespace Kelp {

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
  const std::string folder = target.substr(0, target.find_last_of("/\\") + 1);
  for (unsigned attempt = 1; attempt <= kAttempts; ++attempt) {
    // The form of the output tree's own temporary names, which its leftover removal knows; the
    // one place to change when those rules change.
    const std::string name = folder + "~kelp" + std::to_string(attempt) + ".tmp";
    try {
      file = new TargetNamedFile(Util::BinaryFile::CreateNew(name), target);
    } catch (const Util::XFileOpen& failure) {
      if (failure.ErrorCode() == Util::Os::kErrorFileExists || Util::Exists(name)) {
        continue;
      }
      throw Util::XFileOpen(target, failure.ErrorCode());
    }
    temporary = name;
    return;
  }
  throw Util::XFileOpen(target);
}

ReplacementFile::~ReplacementFile() {
  if (!committed) {
    file = nullptr;
    Util::RemoveFile(temporary);
  }
}

Util::BinaryStream& ReplacementFile::File() {
  UTIL_ASSERT(!file.IsNull());
  return *file;
}

void ReplacementFile::Close() { file = nullptr; }

void ReplacementFile::Commit() {
  Close();
  if (!Util::MoveReplacing(temporary, target)) {
    throw Util::XFileOpen(target, Util::Os::LastError());
  }
  committed = true;
}

}  // namespace Kelp
}  // namespace Tarn
