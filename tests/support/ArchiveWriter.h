// Builds tiny ICR2 and N4 archives in memory for tests, with any field open to damage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Files.h"  // WriteFile, which Write uses, for the other files of a test
#include "tests/support/Hex.h"    // the byte strings the archives' tests are written in

namespace Tarn {
namespace Test {

// Every field left unset takes the value a well-formed archive has; setting one changes that
// field alone. Member data are always laid out after the table in the order the members were
// added, whatever the records say, so a damaged record still points at real bytes elsewhere.
//
//   Icr2Writer w;
//   w.Add("TRACK.TRK", "abc").Add("CAR.3DO", "defg");
//   w.Record(1).offset = 0xFFFFFFFF;
//   const std::string name = w.Write(dir.Path(), "track.dat");

struct Icr2Record {
  std::uint16_t type = 5;
  std::optional<std::uint32_t> size;       // default: data's length
  std::optional<std::uint32_t> sizeAgain;  // default: size
  // Written into the 13-byte field, zero-padded; 13 characters leave no zero byte, more are cut.
  std::string name;
  std::optional<std::uint32_t> offset;  // default: where data is laid out
  std::string data;
};

class Icr2Writer {
 public:
  Icr2Writer& Add(const std::string& name, const std::string& data);
  Icr2Record& Record(std::size_t index) { return records.at(index); }

  std::optional<std::uint16_t> count;  // the header's 16 bits; default: the number of records
  std::string trailer;                 // bytes appended after the last member's data

  std::string Bytes() const;
  // Writes Bytes() to directory/fileName and returns that path.
  std::string Write(const std::string& directory, const std::string& fileName) const;

 private:
  std::vector<Icr2Record> records;
};

struct N4Record {
  std::uint8_t type = 5;
  std::uint8_t method = 0;                      // 0 stored, 2 compressed
  std::optional<std::uint32_t> size;            // default: data's length
  std::optional<std::uint32_t> compressedSize;  // default: data's length
  std::optional<std::uint32_t> offset;          // default: where data is laid out
  std::string name;
  std::optional<std::uint8_t> nameLength;  // default: name's length
  std::optional<std::string> nameBytes;    // the bytes after the length; default: name and a zero
  std::string data;                        // as stored: for method 2 the compressed stream
};

class N4Writer {
 public:
  N4Writer& AddStored(const std::string& name, const std::string& data);
  // `compressed` is a finished DCL stream that expands to `size` bytes.
  N4Writer& AddCompressed(const std::string& name, const std::string& compressed,
                          std::uint32_t size);
  N4Record& Record(std::size_t index) { return records.at(index); }

  std::optional<std::uint16_t> negatedCount;   // the header's 16 bits; default: minus the records
  std::optional<std::uint32_t> directorySize;  // default: the records' total length
  std::uint32_t reserved = 0;
  std::string trailer;

  std::string Bytes() const;
  std::string Write(const std::string& directory, const std::string& fileName) const;

 private:
  std::vector<N4Record> records;
};

}  // namespace Test
}  // namespace Tarn
