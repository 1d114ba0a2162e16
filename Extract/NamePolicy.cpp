// The names refused before anything is resolved or written.
#include "Extract/NamePolicy.h"

#include <algorithm>
#include <cstdio>
#include <locale>

#include "Util/CodePage.h"
#include "Util/FileSystem.h"
#include "Util/Os.h"

namespace Tarn {
namespace Extract {

namespace {

bool IsControl(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// A byte no name may hold: a control character, or one the games' code page leaves undefined,
// which would reach the system as a control character or not at all.
bool IsRefusedByte(char c) { return IsControl(c) || !Util::IsWindows1252Character(c); }

void AppendEscaped(char c, std::string& shown) {
  char escaped[5];
  std::snprintf(escaped, sizeof(escaped), "\\x%02x", static_cast<unsigned char>(c));
  shown += escaped;
}

// The digits Windows accepts after COM and LPT: 1 to 9, and the superscripts one, two and three
// of the ANSI code page.
bool IsDeviceDigit(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return (c >= '1' && c <= '9') || byte == 0xB9 || byte == 0xB2 || byte == 0xB3;
}

// Names that Windows takes as devices in any directory, whatever follows a dot; the component
// is the `length` bytes at `component`, looked at in place as every member's name passes here.
bool IsDeviceName(const char* component, std::size_t length) {
  std::size_t end = 0;
  while (end < length && component[end] != '.') {
    ++end;
  }
  while (end > 0 && (component[end - 1] == ' ' || component[end - 1] == '.')) {
    --end;
  }
  constexpr std::size_t kLongest = sizeof "conout$" - 1;
  if (end < 3 || end > kLongest) {
    return false;
  }
  static const std::ctype<char>& classic = std::use_facet<std::ctype<char>>(std::locale::classic());
  char lowered[kLongest];
  std::copy(component, component + end, lowered);
  classic.tolower(lowered, lowered + end);
  const std::string name(lowered, end);
  if (name == "con" || name == "prn" || name == "aux" || name == "nul" || name == "conin$" ||
      name == "conout$") {
    return true;
  }
  return name.size() == 4 && (name.compare(0, 3, "com") == 0 || name.compare(0, 3, "lpt") == 0) &&
         IsDeviceDigit(name[3]);
}

bool IsDotsAndSpaces(const char* component, std::size_t length) {
  std::size_t dots = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (component[i] == '.') {
      ++dots;
    } else if (component[i] != ' ') {
      return false;
    }
  }
  // "." and ".." are not refused here: resolving the name folds them.
  return length != 0 && !(dots == length && length <= 2);
}

}  // namespace

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || Util::Os::IsSeparator(name.front()) || Util::Os::IsSeparator(name.back()) ||
      name.find(':') != std::string::npos) {
    return false;
  }
  for (char c : name) {
    if (IsRefusedByte(c)) {
      return false;
    }
  }
  for (std::string::size_type start = 0; start <= name.size();) {
    std::string::size_type end = start;
    while (end < name.size() && !Util::Os::IsSeparator(name[end])) {
      ++end;
    }
    if (IsDeviceName(name.data() + start, end - start) ||
        IsDotsAndSpaces(name.data() + start, end - start)) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

std::vector<std::string> Components(const std::string& name) {
  std::vector<std::string> components;
  std::string::size_type start = 0;
  while (start <= name.size()) {
    std::string::size_type end = start;
    while (end < name.size() && !Util::Os::IsSeparator(name[end])) {
      ++end;
    }
    components.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::string Printable(const std::string& name) {
  std::string shown;
  for (char c : name) {
    std::string character;
    if (IsRefusedByte(c) || !Util::Os::SystemName(std::string(1, c), character)) {
      AppendEscaped(c, shown);
    } else {
      shown += character;
    }
  }
  return shown;
}

std::string PrintablePath(const std::string& path) {
  std::string shown;
  for (char c : path) {
    if (IsControl(c)) {
      AppendEscaped(c, shown);
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace Extract
}  // namespace Tarn
