// The stream over a compressed N4 subfile, and the expansion of one.
#include "papy/CompressedSubFile.h"

#include "Util/Exception.h"
#include "papy/Explode.h"
#include "papy/SubFileBlock.h"

namespace Tarn {
namespace Papy {

namespace {

// The one verdict on an expansion, worded as the compression library's callers have always
// seen it: the library's status, then the compressed bytes left over and the room left unfilled.
constexpr char kExpansionCheck[] =
    "result == CMP_NO_ERROR && dp.InBytesRemaining == 0 && dp.OutBytesRemaining == 0";

// The one acceptance test of an expansion, so that refusing a size before the expansion and
// refusing the expansion's outcome report the same assertion.
void CheckExpansion(bool accepted) { UTIL_ASSERT_AS(accepted, kExpansionCheck); }

}  // namespace

void CheckExpandable(std::uint32_t compressedSize, std::uint32_t size) {
  CheckExpansion(size <= ExplodeMaxOutput(compressedSize));
}

void ExpandSubFile(const char* compressed, std::uint32_t compressedSize, char* out,
                   std::uint32_t size, const ExplodeSlice& sliceDone) {
  const ExplodeResult expanded =
      Explode(reinterpret_cast<const std::uint8_t*>(compressed), compressedSize,
              reinterpret_cast<std::uint8_t*>(out), size, sliceDone);
  CheckExpansion(expanded.status == ExplodeStatus::kOk && expanded.inputTaken == compressedSize &&
                 expanded.outputWritten == size);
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
