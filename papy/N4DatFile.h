// The archive of the N4 layout: a 10-byte header and a directory of variable-length records whose
// subfiles are stored unchanged or compressed.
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

// The directory is read whole and checked at construction; it never changes afterwards. A
// directory size beyond the end of the file is refused (XFileRead, the archive's full path)
// before memory for it is taken. A name whose n + 1 bytes hold no zero byte gives all n + 1 of
// them. Names may hold directory parts separated by backslashes. Subfile offsets and sizes are
// not checked against the file here; a bad subfile fails when it is opened or read. Indices at
// or above SubFileCount fail an assertion.
class N4DatFile : public DatFile {
 public:
  // writable as for ICR2DatFile.
  N4DatFile(const std::string& fileName, bool writable);
  N4DatFile(CreateArchive, const std::string& fileName);
  // The archive in `file`, open already and read from its start through it alone; Path is the
  // file's name.
  explicit N4DatFile(const Util::SPtr<Util::BinaryStream>& file);

  // Whether a file begins as this layout does: a negative count field, a directory size other
  // than 0, a zero reserved word and a first record of type 5. Reads the first 11 bytes of
  // `file`; a shorter file fails in its Read.
  static bool HeaderFits(Util::BinaryStream& file);

  const Util::PathName& Path() const override;
  std::string Layout() const override;
  std::uint32_t SubFileCount() const override;
  std::string SubFileBaseName(std::uint32_t index) const override;
  std::string SubFileExtension(std::uint32_t index) const override;
  // Everything before the last backslash of the name; empty when there is none.
  std::string SubFileDirectory(std::uint32_t index) const override;
  // The expanded length.
  std::uint32_t SubFileSize(std::uint32_t index) const override;
  // A compressed subfile is read and expanded here, so this can fail as CompressedSubFile's
  // constructor does.
  Util::SPtr<Util::BinaryStream> OpenSubFile(std::uint32_t index) override;
  Util::SPtr<Util::BinaryStream> FindSubFile(const std::string& name) override;
  Storage SubFileStorage(std::uint32_t index) const override;

 private:
  // A name is kept where the directory holds it: an archive of tens of thousands of subfiles
  // then costs one block and a small record each, not a string allocation each.
  struct Entry {
    std::uint8_t compressionMethod;
    std::uint16_t nameLength;
    std::uint32_t size;
    std::uint32_t compressedSize;
    std::uint32_t offset;
    std::uint32_t nameStart;  // in the directory block
  };
  // Reads and checks the table from the archive file's current position, its start.
  void ReadTable();
  const Entry& At(std::uint32_t index) const;
  std::string NameAt(std::uint32_t index) const;

  Util::PathName path;
  Util::SPtr<Util::BinaryStream> archiveFile;
  Util::SArrayPtr<char> directoryBlock;
  std::vector<Entry> entries;
};

}  // namespace Papy
}  // namespace Tarn
