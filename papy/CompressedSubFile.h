// The stream over a compressed N4 subfile, expanded into memory when it is opened, and the one
// expansion of a compressed subfile that it and every other reader of one make.
#pragma once

#include <cstdint>
#include <string>

#include "Util/BinaryStream.h"
#include "Util/CharBuffer.h"
#include "Util/SPtr.h"
#include "papy/Explode.h"
#include "papy/SubFileBlock.h"

namespace Tarn {
namespace Papy {

// Decodes the `compressedSize` bytes at `compressed` into the `size` bytes at `out`, which the
// decoder writes once; expanded bytes beyond `size` are dropped. A stream that is malformed, leaves
// compressed bytes unused, or yields fewer than `size` bytes throws XAssertion
// "result == CMP_NO_ERROR && dp.InBytesRemaining == 0 && dp.OutBytesRemaining == 0".
// The output is told to `sliceDone` (if set) slice by slice, as Explode tells it.
void ExpandSubFile(const char* compressed, std::uint32_t compressedSize, char* out,
                   std::uint32_t size, const ExplodeSlice& sliceDone = nullptr);

// Throws ExpandSubFile's assertion, line and all, when `size` is beyond what `compressedSize`
// bytes can expand to at all, so that a caller refuses it before it allocates the room.
void CheckExpandable(std::uint32_t compressedSize, std::uint32_t size);

// Construction reads the compressedSize bytes at offset in one request and expands them into
// size bytes; every later operation is served read-only from memory, so the stream keeps no share
// of the archive file. Failures of construction:
// - the archive file fails to position (XFileSeek) or holds fewer than offset + compressedSize
//   bytes (XFileRead), naming the archive; the length is checked before anything is allocated;
// - the stream is malformed, leaves compressed bytes unused, or yields fewer than size bytes:
//   XAssertion "result == CMP_NO_ERROR && dp.InBytesRemaining == 0 && dp.OutBytesRemaining == 0".
//   A size beyond what compressedSize bytes can expand to at all fails the same way before the
//   size bytes are allocated.
// Expanded bytes beyond size are dropped. Any Write throws XFileWrite; reads and seeks past the
// expanded size throw XFileRead and XFileSeek; all name the subfile.
class CompressedSubFile : public Util::BinaryStream {
 public:
  CompressedSubFile(const Util::SPtr<Util::BinaryStream>& archiveFile, const std::string& name,
                    std::uint32_t offset, std::uint32_t compressedSize, std::uint32_t size);

  void Read(std::uint32_t count, void* buffer) override;
  void Write(std::uint32_t count, const void* buffer) override;
  std::uint32_t Position() override;
  void Seek(std::uint32_t to) override;
  std::uint32_t Size() override;
  bool AtEnd() override;
  std::string Name() const override;

 private:
  // Declared before buffer, so buffer, which borrows it, goes first.
  SubFileBlock data;
  Util::CharBuffer buffer;
};

}  // namespace Papy
}  // namespace Tarn
