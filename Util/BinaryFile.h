// A byte stream over an operating-system file.
#pragma once

#include <cstdint>
#include <string>

#include "Util/BinaryStream.h"
#include "Util/Os.h"

namespace Tarn {
namespace Util {

// Made only by the factories below, which return a new object for the caller to wrap in an SPtr
// at once. Name() is the full path resolved at opening; it is what every exception carries. No
// buffering: each operation is one operating-system call.
class BinaryFile : public BinaryStream {
 public:
  // Reading, shared with other readers; the file must exist.
  static BinaryFile* OpenRead(const std::string& name);
  // Reading and writing, unshared; the file must exist.
  static BinaryFile* OpenUpdate(const std::string& name);
  // Reading and writing, unshared; fails when the file exists.
  static BinaryFile* CreateNew(const std::string& name);
  // Reading and writing, unshared; an existing file is emptied.
  static BinaryFile* CreateReplace(const std::string& name);
  static BinaryFile* Create(const std::string& name, bool replace);
  // Takes `handle`, open already (as Os::CreateInFolder opens a file a folder holds), as its own:
  // it is closed with the object. `fullPath` is the name the file's failures carry.
  static BinaryFile* Adopt(Os::FileHandle handle, const std::string& fullPath);

  ~BinaryFile() override;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  void Read(std::uint32_t size, void* buffer) override;
  void Write(std::uint32_t size, const void* buffer) override;
  std::uint32_t Position() override;
  // Offsets of 2^31 and above fail with XFileSeek.
  void Seek(std::uint32_t offset) override;
  std::uint32_t Size() override;
  std::uint64_t LongSize() override;
  bool AtEnd() override;
  std::string Name() const override;
  // Ends the file at the current position; XFileWrite on failure.
  virtual void Truncate();
  // Os::Stamp of the file this object holds open, not of whatever its name leads to by now.
  bool Stamp(Os::FileStamp* stamp) const;

 private:
  struct Record;
  BinaryFile(const std::string& name, std::uint32_t access, std::uint32_t share,
             std::uint32_t disposition);
  explicit BinaryFile(Record* adopted);
  Record* record;
};

}  // namespace Util
}  // namespace Tarn
