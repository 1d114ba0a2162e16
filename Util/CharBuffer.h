// A fixed-size byte stream over a block of memory that somebody else owns.
#pragma once

#include <cstdint>
#include <string>

#include "Util/BinaryStream.h"

namespace Tarn {
namespace Util {

// The block is borrowed and must outlive the stream. Refused operations change nothing.
class CharBuffer : public BinaryStream {
 public:
  // Writable over a modifiable block.
  CharBuffer(const std::string& streamName, std::uint32_t blockSize, char* block);
  // Read-only: the constness of the block picks this form.
  CharBuffer(const std::string& streamName, std::uint32_t blockSize, const char* block);
  // Empty and read-only.
  explicit CharBuffer(const std::string& streamName);

  void Read(std::uint32_t count, void* buffer) override;
  void Write(std::uint32_t count, const void* buffer) override;
  std::uint32_t Position() override;
  void Seek(std::uint32_t offset) override;
  std::uint32_t Size() override;
  bool AtEnd() override;
  std::string Name() const override;

  // Points the stream at another block from position 0; access and name stay.
  void SetBuffer(std::uint32_t blockSize, char* block);
  // A constant block can only be read: a writable stream pointed at one becomes read-only.
  void SetBuffer(std::uint32_t blockSize, const char* block);

 private:
  bool readOnly;
  std::string name;
  char* base;
  char* cursor;
  std::uint32_t size;
  std::uint32_t position;
};

}  // namespace Util
}  // namespace Tarn
