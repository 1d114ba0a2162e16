// The archive of the ICR2 layout: a signed 16-bit count and fixed 27-byte subfile records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Util/BinaryStream.h"
#include "Util/PathName.h"
#include "Util/SPtr.h"
#include "papy/CreateArchive.h"
#include "papy/DatFile.h"

namespace Tarn {
namespace Papy {

// The whole table is read and checked at construction and never changes afterwards. Subfile
// offsets and sizes are not checked against the file; a subfile beyond its end fails when read.
// A name field without a zero byte gives all 13 of its characters. Indices at or above
// SubFileCount fail an assertion.
class ICR2DatFile : public DatFile {
 public:
  // writable opens the archive unshared for reading and writing, so stored subfiles can be
  // overwritten in place; otherwise it is opened for reading, shared with other readers.
  ICR2DatFile(const std::string& fileName, bool writable);
  ICR2DatFile(CreateArchive, const std::string& fileName);
  // The archive in `file`, open already and read from its start through it alone; Path is the
  // file's name.
  explicit ICR2DatFile(const Util::SPtr<Util::BinaryStream>& file);

  // Whether a file begins as this layout does: a positive count and a first record of type 5.
  // Reads the first 4 bytes of `file`; a shorter file fails in its Read.
  static bool HeaderFits(Util::BinaryStream& file);

  const Util::PathName& Path() const override;
  std::string Layout() const override;
  std::uint32_t SubFileCount() const override;
  std::string SubFileBaseName(std::uint32_t index) const override;
  std::string SubFileExtension(std::uint32_t index) const override;
  // Always empty: ICR2 names have no directory part.
  std::string SubFileDirectory(std::uint32_t index) const override;
  std::uint32_t SubFileSize(std::uint32_t index) const override;
  Util::SPtr<Util::BinaryStream> OpenSubFile(std::uint32_t index) override;
  Util::SPtr<Util::BinaryStream> FindSubFile(const std::string& name) override;
  Storage SubFileStorage(std::uint32_t index) const override;

 private:
  struct Entry {
    std::string name;
    std::uint32_t offset;
    std::uint32_t size;
  };
  // Reads and checks the table from the archive file's current position, its start.
  void ReadTable();
  const Entry& At(std::uint32_t index) const;

  Util::PathName path;
  Util::SPtr<Util::BinaryStream> archiveFile;
  std::vector<Entry> entries;
};

}  // namespace Papy
}  // namespace Tarn
