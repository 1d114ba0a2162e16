// The byte stream over an operating-system file.
#include "Util/BinaryFile.h"

#include <memory>

#include "Util/Exception.h"
#include "Util/Os.h"

namespace Tarn {
namespace Util {

struct BinaryFile::Record {
  Os::FileHandle handle;
  std::string fullPath;
};

namespace {

constexpr std::uint32_t kReadWrite = Os::kGenericRead | Os::kGenericWrite;

}  // namespace

BinaryFile* BinaryFile::OpenRead(const std::string& name) {
  return new BinaryFile(name, Os::kGenericRead, Os::kShareRead, Os::kOpenExisting);
}

BinaryFile* BinaryFile::OpenUpdate(const std::string& name) {
  return new BinaryFile(name, kReadWrite, Os::kShareNone, Os::kOpenExisting);
}

BinaryFile* BinaryFile::CreateNew(const std::string& name) {
  return new BinaryFile(name, kReadWrite, Os::kShareNone, Os::kCreateNew);
}

BinaryFile* BinaryFile::CreateReplace(const std::string& name) {
  return new BinaryFile(name, kReadWrite, Os::kShareNone, Os::kCreateAlways);
}

BinaryFile* BinaryFile::Create(const std::string& name, bool replace) {
  return replace ? CreateReplace(name) : CreateNew(name);
}

BinaryFile* BinaryFile::Adopt(Os::FileHandle handle, const std::string& fullPath) {
  // The handle is this object's from the call on: whatever fails here closes it.
  std::unique_ptr<Os::File, void (*)(Os::FileHandle)> owned(handle, &Os::Close);
  std::unique_ptr<Record> adopted(new Record{handle, fullPath});
  BinaryFile* const file = new BinaryFile(adopted.get());
  adopted.release();
  owned.release();
  return file;
}

BinaryFile::BinaryFile(Record* adopted) : record(adopted) {}

BinaryFile::BinaryFile(const std::string& name, std::uint32_t access, std::uint32_t share,
                       std::uint32_t disposition)
    : record(nullptr) {
  char full[Os::kMaxPath];
  char* filePart = nullptr;
  const std::uint32_t length = Os::FullPathName(name.c_str(), Os::kMaxPath, full, &filePart);
  if (length == 0 || length >= sizeof(full)) {
    throw XFileOpen(name);
  }
  // The record exists before the file is opened, so no failure can strand an open handle.
  std::unique_ptr<Record> opened(new Record{Os::InvalidFile(), full});
  opened->handle = Os::Open(opened->fullPath.c_str(), access, share, disposition);
  if (opened->handle == Os::InvalidFile()) {
    throw XFileOpen(opened->fullPath, Os::LastError());
  }
  record = opened.release();
}

BinaryFile::~BinaryFile() {
  Os::Close(record->handle);
  delete record;
}

void BinaryFile::Read(std::uint32_t size, void* buffer) {
  std::uint32_t done = 0;
  // A read that succeeds with fewer bytes met the end of the file: the system has no reason then.
  if (!Os::Read(record->handle, buffer, size, &done)) {
    throw XFileRead(record->fullPath, Os::LastError());
  }
  if (done != size) {
    throw XFileRead(record->fullPath);
  }
}

void BinaryFile::Write(std::uint32_t size, const void* buffer) {
  std::uint32_t done = 0;
  if (!Os::Write(record->handle, buffer, size, &done) || done != size) {
    throw XFileWrite(record->fullPath, Os::LastError());
  }
}

std::uint32_t BinaryFile::Position() {
  const std::uint32_t position = Os::Seek(record->handle, 0, Os::kFileCurrent);
  if (position == Os::kInvalidValue) {
    throw XFileSeek(record->fullPath);
  }
  return position;
}

void BinaryFile::Seek(std::uint32_t offset) {
  // SetFilePointer without a high part reads the distance's bits as signed: offsets of 2^31 and
  // up become a distance before the start, which the system refuses. The wrap is done in 64 bits
  // so the conversion is exact.
  const std::int64_t wrapped =
      offset < 0x80000000u ? std::int64_t{offset} : std::int64_t{offset} - 0x100000000;
  if (Os::Seek(record->handle, static_cast<std::int32_t>(wrapped), Os::kFileBegin) ==
      Os::kInvalidValue) {
    throw XFileSeek(record->fullPath);
  }
}

std::uint32_t BinaryFile::Size() {
  const std::uint32_t size = Os::Size(record->handle);
  if (size == Os::kInvalidValue) {
    throw XFileSeek(record->fullPath);
  }
  return size;
}

std::uint64_t BinaryFile::LongSize() {
  std::uint64_t size = 0;
  if (!Os::LongSize(record->handle, &size)) {
    throw XFileSeek(record->fullPath);
  }
  return size;
}

bool BinaryFile::AtEnd() {
  // Through the virtual operations, so a derived stream's own answers count.
  const std::uint32_t size = Size();
  return Position() == size;
}

std::string BinaryFile::Name() const { return record->fullPath; }

bool BinaryFile::Stamp(Os::FileStamp* stamp) const { return Os::Stamp(record->handle, stamp); }

void BinaryFile::Truncate() {
  if (!Os::SetEnd(record->handle)) {
    throw XFileWrite(record->fullPath, Os::LastError());
  }
}

}  // namespace Util
}  // namespace Tarn
