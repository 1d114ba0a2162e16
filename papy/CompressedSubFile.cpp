// The stream over a compressed N4 subfile, and the expansion of one.
#include "papy/CompressedSubFile.h"

#include "Util/Exception.h"
#include "papy/Explode.h"
#include "papy/SubFileBlock.h"

namespace Tarn {
namespace Papy {

namespace {

// Named as the compression library names success: the name stands in the assertion text.
constexpr std::uint32_t CMP_NO_ERROR = 0;
// The decoder did not run: the declared size is out of reach of the compressed bytes.
constexpr std::uint32_t kNotExpanded = 0xFFFFFFFFu;

// The one acceptance test of an expansion, so that refusing a size before the expansion and
// refusing the expansion's outcome report the same assertion.
void CheckExpansion(std::uint32_t result, const DecompressParam& dp) {
  UTIL_ASSERT(result == CMP_NO_ERROR && dp.InBytesRemaining == 0 && dp.OutBytesRemaining == 0);
}

}  // namespace

void CheckExpandable(std::uint32_t compressedSize, std::uint32_t size) {
  if (size > ExplodeMaxOutput(compressedSize)) {
    const DecompressParam dp = {nullptr, compressedSize, nullptr, size};
    CheckExpansion(kNotExpanded, dp);
  }
}

void ExpandSubFile(const char* compressed, std::uint32_t compressedSize, char* out,
                   std::uint32_t size, const ExplodeSlice& sliceDone) {
  DecompressParam dp = {reinterpret_cast<const std::uint8_t*>(compressed), compressedSize,
                        reinterpret_cast<std::uint8_t*>(out), size};
  const ExplodeResult expanded =
      Explode(dp.InBuffer, compressedSize, dp.OutBuffer, size, sliceDone);
  // ExplodeStatus::kOk is 0, every failure a code of its own.
  const std::uint32_t result = static_cast<std::uint32_t>(expanded.status);
  dp.InBuffer += expanded.inputTaken;
  dp.InBytesRemaining = compressedSize - expanded.inputTaken;
  dp.OutBuffer += expanded.outputWritten;
  dp.OutBytesRemaining = size - expanded.outputWritten;
  CheckExpansion(result, dp);
}

CompressedSubFile::CompressedSubFile(const Util::SPtr<Util::BinaryStream>& archiveFile,
                                     const std::string& name, std::uint32_t offset,
                                     std::uint32_t compressedSize, std::uint32_t size)
    : buffer(name) {
  // Both sizes come from the directory unchecked; a few crafted bytes must not make the tool
  // allocate gigabytes, so the reading measures each against what could back it first.
  SubFileBlock compressed;
  ReadSubFile(archiveFile, DatFile::Storage{name, offset, compressedSize, true}, size, data,
              compressed);
  buffer.SetBuffer(size, static_cast<const char*>(data.Bytes()));
}

void CompressedSubFile::Read(std::uint32_t count, void* to) { buffer.Read(count, to); }

void CompressedSubFile::Write(std::uint32_t count, const void* from) { buffer.Write(count, from); }

std::uint32_t CompressedSubFile::Position() { return buffer.Position(); }

void CompressedSubFile::Seek(std::uint32_t to) { buffer.Seek(to); }

std::uint32_t CompressedSubFile::Size() { return buffer.Size(); }

bool CompressedSubFile::AtEnd() { return buffer.AtEnd(); }

std::string CompressedSubFile::Name() const { return buffer.Name(); }

}  // namespace Papy
}  // namespace Tarn
