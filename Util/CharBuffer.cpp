// The byte stream over a borrowed block of memory.
#include "Util/CharBuffer.h"

#include <cstring>

#include "Util/Exception.h"

namespace Tarn {
namespace Util {

CharBuffer::CharBuffer(const std::string& streamName, std::uint32_t blockSize, char* block)
    : readOnly(false), name(streamName), base(block), cursor(block), size(blockSize), position(0) {}

// The block is stored without its constness; readOnly keeps every write away from it.
CharBuffer::CharBuffer(const std::string& streamName, std::uint32_t blockSize, const char* block)
    : readOnly(true),
      name(streamName),
      base(const_cast<char*>(block)),
      cursor(base),
      size(blockSize),
      position(0) {}

CharBuffer::CharBuffer(const std::string& streamName)
    : readOnly(true), name(streamName), base(nullptr), cursor(nullptr), size(0), position(0) {}

void CharBuffer::Read(std::uint32_t count, void* buffer) {
  if (count > size - position) {
    throw XFileRead(name);
  }
  // memcpy must not see the null block of an empty stream, even for 0 bytes.
  if (count != 0) {
    std::memcpy(buffer, cursor, count);
  }
  cursor += count;
  position += count;
}

void CharBuffer::Write(std::uint32_t count, const void* buffer) {
  if (readOnly || count > size - position) {
    throw XFileWrite(name);
  }
  if (count != 0) {
    std::memcpy(cursor, buffer, count);
  }
  cursor += count;
  position += count;
}

std::uint32_t CharBuffer::Position() { return position; }

void CharBuffer::Seek(std::uint32_t offset) {
  if (offset > size) {
    throw XFileSeek(name);
  }
  position = offset;
  cursor = base + offset;
}

std::uint32_t CharBuffer::Size() { return size; }

bool CharBuffer::AtEnd() { return position == size; }

std::string CharBuffer::Name() const { return name; }

void CharBuffer::SetBuffer(std::uint32_t blockSize, char* block) {
  base = block;
  cursor = block;
  size = blockSize;
  position = 0;
}

void CharBuffer::SetBuffer(std::uint32_t blockSize, const char* block) {
  SetBuffer(blockSize, const_cast<char*>(block));
  readOnly = true;
}

}  // namespace Util
}  // namespace Tarn
