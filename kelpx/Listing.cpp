// info and list: the archive's table as text and as JSON.
#include "kelpx/Listing.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "kelpx/Messages.h"

namespace Tarn {
namespace Kelpx {

namespace {

std::string NameInList(const std::string& name) { return Shown(name); }

// The share of the size that compression saves, as unzip and gzip -l show it.
std::string Ratio(std::uint64_t size, std::uint64_t packed) {
  // A member of no bytes has no share to show, and the division below would be by zero.
  if (size == 0) {
    return "-";
  }
  // Both sizes turn signed before the subtraction, so a packed form larger than the member gives a
  // negative share where unsigned values would wrap. The division drops the fraction: 3 bytes
  // packed to 1 give 200 / 3, shown as 66%, and 100 bytes packed to 103 give -3%.
  const auto saved = static_cast<std::int64_t>(size) - static_cast<std::int64_t>(packed);
  return std::to_string(saved * 100 / static_cast<std::int64_t>(size)) + "%";
}

// Aligns to the right. Text already as wide as the column comes back whole, since the unsigned
// width - text.size() must not go below zero.
std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Members(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " member" : " members");
}

// Works in two passes, since no line can be written before the widest cell of its column is known:
// the rows are gathered as text first, then measured and written.
void WriteLong(const Papy::DatFile& archive, const std::vector<std::uint32_t>& members,
               std::ostream& out) {
  struct Row {
    std::string size, packed, method, ratio, name;
  };
  std::vector<Row> rows;
  // The sums are 64 bits wide because the 32-bit sizes of a few members can already exceed 4 GiB
  // together.
  std::uint64_t totalSize = 0;
  std::uint64_t totalPacked = 0;
  bool anyCompressed = false;
  for (const std::uint32_t i : members) {
    const Papy::DatFile::Storage storage = archive.SubFileStorage(i);
    const std::uint32_t size = archive.SubFileSize(i);
    totalSize += size;
    // Stored members count here too, though their own row shows "-", so the total ratio covers the
    // whole selection: 1000 bytes packed to 400 beside 1000 stored give 2000 and 1400, hence 30%.
    totalPacked += storage.storedSize;
    anyCompressed = anyCompressed || storage.compressed;
    rows.push_back(
        {std::to_string(size), storage.compressed ? std::to_string(storage.storedSize) : "-",
         storage.compressed ? "DCL" : "stored",
         storage.compressed ? Ratio(size, storage.storedSize) : "-", NameInList(storage.name)});
  }
  const Row totals = {std::to_string(totalSize), anyCompressed ? std::to_string(totalPacked) : "-",
                      "", anyCompressed ? Ratio(totalSize, totalPacked) : "-",
                      Members(members.size())};
  const Row header = {"Size", "Packed", "Method", "Ratio", "Name"};
  std::size_t widths[4] = {0, 0, 0, 0};
  for (const Row* row : {&header, &totals}) {
    widths[0] = std::max(widths[0], row->size.size());
    widths[1] = std::max(widths[1], row->packed.size());
  }
  // No method text may be longer than this header: the writer below subtracts its length from the
  // width without a check. "stored" fits exactly.
  widths[2] = header.method.size();
  widths[3] = header.ratio.size();
  for (const Row& row : rows) {
    widths[0] = std::max(widths[0], row.size.size());
    widths[1] = std::max(widths[1], row.packed.size());
    widths[3] = std::max(widths[3], row.ratio.size());
  }
  // The name comes last and unpadded, so a long one shifts no column.
  const auto write = [&out, &widths](const Row& row) {
    std::string method = row.method + std::string(widths[2] - row.method.size(), ' ');
    out << Padded(row.size, widths[0]) << "  " << Padded(row.packed, widths[1]) << "  " << method
        << "  " << Padded(row.ratio, widths[3]) << "  " << row.name << "\n";
  };
  write(header);
  for (const Row& row : rows) {
    write(row);
  }
  write(totals);
}

void WriteJson(const Papy::DatFile& archive, const std::vector<std::uint32_t>& members,
               std::ostream& out) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const std::uint32_t i : members) {
    const Papy::DatFile::Storage storage = archive.SubFileStorage(i);
    // Each inner pair starts with a string, which makes the library build an object from the
    // braces; ordered_json keeps the keys in this order. The name must be valid UTF-8 by now, or
    // dump throws.
    list.push_back({{"name", JsonName(storage.name)},
                    {"size", archive.SubFileSize(i)},
                    {"compressedSize", storage.storedSize},
                    {"method", storage.compressed ? "dcl" : "stored"},
                    {"offset", storage.offset}});
  }
  out << list.dump(2) << "\n";
}

}  // namespace

void WriteInfo(const OpenedArchive& opened, bool json, std::ostream& out) {
  const Papy::DatFile& archive = *opened.archive;
  std::uint32_t compressed = 0;
  std::uint64_t stored = 0;
  std::uint64_t expanded = 0;
  for (std::uint32_t i = 0; i < archive.SubFileCount(); ++i) {
    const Papy::DatFile::Storage storage = archive.SubFileStorage(i);
    compressed += storage.compressed ? 1 : 0;
    // Sums the members' data alone, so the archive's table is not part of the figure.
    stored += storage.storedSize;
    expanded += archive.SubFileSize(i);
  }
  const std::uint32_t count = archive.SubFileCount();
  if (json) {
    // The subtraction cannot wrap, as the loop counts each member as compressed at most once.
    const nlohmann::ordered_json object = {{"game", opened.game},
                                           {"path", JsonText(archive.Path().FullPath())},
                                           {"layout", opened.layout},
                                           {"members", count},
                                           {"storedMembers", count - compressed},
                                           {"compressedMembers", compressed},
                                           {"bytesInArchive", stored},
                                           {"bytesExpanded", expanded}};
    out << object.dump(2) << "\n";
    return;
  }
  out << "Game:              " << opened.game << "\n"
      << "Archive:           " << ShownPath(archive.Path().FullPath()) << "\n"
      << "Layout:            " << opened.layout << "\n"
      << "Members:           " << count << " (" << count - compressed << " stored, " << compressed
      << " compressed)\n"
      << "Bytes in archive:  " << stored << "\n"
      << "Bytes expanded:    " << expanded << "\n";
}

void WriteList(const Papy::DatFile& archive, const std::vector<std::uint32_t>& members,
               ListForm form, std::ostream& out) {
  if (form == ListForm::kLong) {
    WriteLong(archive, members, out);
  } else if (form == ListForm::kJson) {
    WriteJson(archive, members, out);
  } else {
    // With no members this form prints nothing, while the long one still prints its header and a
    // "0 members" line, and JSON an empty array.
    for (const std::uint32_t i : members) {
      out << NameInList(archive.SubFileStorage(i).name) << "\n";
    }
  }
}

}  // namespace Kelpx
}  // namespace Tarn
