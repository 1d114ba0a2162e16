// What both layouts' writers share: a table fixed before any byte is written, subfile data laid
// out after it in table order, and the layouts' limits as refusals rather than wrapped numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Util/BinaryStream.h"
#include "Util/Exception.h"

namespace Tarn {
namespace Papy {

// A limit of the layout that the archive being written would pass. `subFileName` is the subfile
// that passes it, empty when the table as a whole does (too many subfiles, none at all).
class XArchiveLimit : public Util::RuntimeError {
 public:
  XArchiveLimit(const std::string& subFileNameGiven, const std::string& limitGiven);
  std::string Text() const override;
  const std::string& SubFileName() const { return subFileName; }
  // The limit in the layout's words: "an ICR2 name holds at most 12 characters".
  const std::string& Limit() const { return limit; }

 private:
  std::string subFileName;
  std::string limit;
};

// One subfile as the table will describe it. `size` is the length once expanded; for a stored
// subfile `storedSize` equals it.
struct SubFileRecord {
  std::string name;
  bool compressed = false;
  std::uint32_t size = 0;
  std::uint32_t storedSize = 0;
};

// The archive is written front to back into `file`, which must be empty: Start writes the header
// and a table of the right length, each subfile's stored bytes follow in table order, and Finish
// goes back to the start once to write the table with every offset and size. Nothing is read
// back. The names are checked against the layout when the writer is made, before anything is
// written; offsets and sizes as the bytes come, so a subfile that would end at 4 GiB or beyond is
// refused before its first byte.
class DatWriter {
 public:
  virtual ~DatWriter() = default;
  DatWriter(const DatWriter&) = delete;
  DatWriter& operator=(const DatWriter&) = delete;

  void Start(Util::BinaryStream& file);
  // The next subfile in table order; its name is the table's. Its `storedSize` bytes follow
  // through Append, in as many pieces as the caller likes.
  void Begin(bool compressed, std::uint32_t size, std::uint32_t storedSize);
  void Append(const void* bytes, std::uint32_t count);
  // Writes the table, once every subfile has had all its bytes.
  void Finish();

  std::uint32_t SubFileCount() const { return static_cast<std::uint32_t>(records.size()); }
  // Where the archive ends so far: after Finish, its length.
  std::uint64_t Length() const { return end; }

 protected:
  // Throws XArchiveLimit for the first name the layout cannot hold and for a count it cannot.
  explicit DatWriter(const std::vector<std::string>& names);
  // The header and the table with these records; the records' offsets follow from TableSize.
  virtual std::uint32_t TableSize() const = 0;
  virtual std::vector<unsigned char> Table(const std::vector<SubFileRecord>& records,
                                           const std::vector<std::uint32_t>& dataOffsets) const = 0;

  std::vector<SubFileRecord> records;

 private:
  Util::BinaryStream* file = nullptr;
  std::vector<std::uint32_t> offsets;
  std::size_t next = 0;    // the subfile Begin opens next
  std::uint32_t left = 0;  // bytes still to come of the open one
  std::uint64_t end = 0;   // bytes written so far
};

}  // namespace Papy
}  // namespace Tarn
