// The byte-stream interface everything the tool reads or writes goes through.
#pragma once

#include <cstdint>
#include <string>

namespace Tarn {
namespace Util {

// Whole requests only: Read and Write move exactly the bytes asked for or throw (XFileRead,
// XFileWrite); Position, Seek and Size throw XFileSeek. Every exception carries Name().
class BinaryStream {
 public:
  virtual ~BinaryStream() = default;
  virtual void Read(std::uint32_t size, void* buffer) = 0;
  virtual void Write(std::uint32_t size, const void* buffer) = 0;
  virtual std::uint32_t Position() = 0;
  virtual void Seek(std::uint32_t offset) = 0;
  virtual std::uint32_t Size() = 0;
  virtual bool AtEnd() = 0;
  virtual std::string Name() const = 0;
  // The whole length, for checks that the stream can back a size: Size() cannot name 4 GiB and
  // more, so a larger file would otherwise fail every such check.
  virtual std::uint64_t LongSize() { return Size(); }
};

}  // namespace Util
}  // namespace Tarn
