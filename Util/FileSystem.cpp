// File-system queries and case-insensitive comparison of names.
#include "Util/FileSystem.h"

#include "Util/Exception.h"
#include "Util/Os.h"

namespace Tarn {
namespace Util {

namespace {

// A character as a signed 8-bit value, whatever the signedness of char: bytes from 128 up are
// negative, so names with such bytes sort before plain ASCII ones.
int SignedByte(char c) {
  const int value = static_cast<unsigned char>(c);
  return value < 128 ? value : value - 256;
}

}  // namespace

bool IsFile(const std::string& path) {
  const std::uint32_t attributes = Os::Attributes(path.c_str());
  return attributes != Os::kInvalidValue &&
         (attributes & (Os::kAttributeDirectory | Os::kAttributeDevice)) == 0;
}

bool IsDirectory(const std::string& path) {
  const std::uint32_t attributes = Os::Attributes(path.c_str());
  return attributes != Os::kInvalidValue && (attributes & Os::kAttributeDirectory) != 0;
}

bool IsPlainDirectory(const std::string& path) {
  const std::uint32_t attributes = Os::Attributes(path.c_str());
  return attributes != Os::kInvalidValue &&
         (attributes & (Os::kAttributeDirectory | Os::kAttributeReparsePoint)) ==
             Os::kAttributeDirectory;
}

bool Exists(const std::string& path) { return Os::Attributes(path.c_str()) != Os::kInvalidValue; }

bool IsLink(const std::string& path) {
  const std::uint32_t attributes = Os::Attributes(path.c_str());
  return attributes != Os::kInvalidValue && (attributes & Os::kAttributeReparsePoint) != 0;
}

bool MakeDirectory(const std::string& path) { return Os::MakeDirectory(path.c_str()); }

void MakeFolders(const std::string& fullPath) {
  // With a separator at its end the path's last level is already among its parents.
  std::vector<std::string> levels = ParentFolders(fullPath);
  if (!fullPath.empty() && !Os::IsSeparator(fullPath.back())) {
    levels.push_back(fullPath);
  }
  for (const std::string& level : levels) {
    if (Exists(level) || MakeDirectory(level)) {
      continue;
    }
    // Taken before the query below, which may set a reason of its own.
    const std::uint32_t reason = Os::LastError();
    if (!IsDirectory(level)) {
      throw XFileOpen(level, reason);
    }
  }
}

std::vector<std::string> ParentFolders(const std::string& path, std::string::size_type shortest) {
  std::vector<std::string> folders;
  for (std::string::size_type end = path.find_first_of("/\\", shortest > 0 ? shortest : 1);
       end != std::string::npos; end = path.find_first_of("/\\", end + 1)) {
    folders.push_back(path.substr(0, end));
  }
  return folders;
}

bool RemoveFile(const std::string& path) { return Os::RemoveFile(path.c_str()); }

bool MoveReplacing(const std::string& from, const std::string& to) {
  return Os::Move(from.c_str(), to.c_str());
}

bool StampAt(const std::string& path, Os::FileStamp* stamp) {
  const Os::FileHandle file =
      Os::Open(path.c_str(), Os::kGenericRead, Os::kShareRead, Os::kOpenExisting);
  if (file == Os::InvalidFile()) {
    return false;
  }
  const bool taken = Os::Stamp(file, stamp);
  Os::Close(file);
  return taken;
}

// The facet is looked up once per call, not once per character: the look-up costs more than the
// folding, and every member's name is folded.
std::string ToLower(const std::string& text, const std::locale& locale) {
  std::string lower = text;
  if (!lower.empty()) {
    std::use_facet<std::ctype<char>>(locale).tolower(&lower[0], &lower[0] + lower.size());
  }
  return lower;
}

int CompareNoCase(const std::string& a, const std::string& b, const std::locale& locale) {
  const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(locale);
  for (std::string::size_type i = 0; i < a.size() && i < b.size(); ++i) {
    const char ca = ctype.tolower(a[i]);
    const char cb = ctype.tolower(b[i]);
    if (ca != cb) {
      return SignedByte(ca) - SignedByte(cb);
    }
  }
  // Names are far below 2^31 characters, so the difference fits.
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

}  // namespace Util
}  // namespace Tarn
