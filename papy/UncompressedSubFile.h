// The stream over a subfile stored unchanged: a window onto the open archive file.
#pragma once

#include <cstdint>
#include <string>

#include "Util/BinaryStream.h"
#include "Util/SPtr.h"

namespace Tarn {
namespace Papy {

// Reads and writes go straight through to the archive file within [offset, offset + size). The
// streams of one archive share the archive file's position, so every transfer positions the file
// first. Every exception carries the subfile's name, also those of the archive file it replaces.
// A window whose end lies beyond 2^32 in the archive is refused where it would be crossed, not
// wrapped round to the archive's first bytes.
class UncompressedSubFile : public Util::BinaryStream {
 public:
  // Reads nothing and cannot fail.
  UncompressedSubFile(const Util::SPtr<Util::BinaryStream>& archiveFile, const std::string& name,
                      std::uint32_t offset, std::uint32_t size);

  void Read(std::uint32_t count, void* buffer) override;
  void Write(std::uint32_t count, const void* buffer) override;
  std::uint32_t Position() override;
  void Seek(std::uint32_t to) override;
  std::uint32_t Size() override;
  bool AtEnd() override;
  std::string Name() const override;

 private:
  // Whether a transfer of `count` bytes from `position` ends within the archive's 32-bit range.
  bool EndsBelow4GiB(std::uint32_t count) const;

  Util::SPtr<Util::BinaryStream> archiveFile;
  std::string name;
  std::uint32_t size;
  std::uint32_t offset;
  std::uint32_t position;
};

}  // namespace Papy
}  // namespace Tarn
