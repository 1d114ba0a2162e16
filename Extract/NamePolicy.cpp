// The names refused before anything is resolved or written.
#include "Extract/NamePolicy.h"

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

// Names that Windows takes as devices in any directory, whatever follows a dot.
bool IsDeviceName(const std::string& component) {
  std::string base = component.substr(0, component.find('.'));
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) {
    base.pop_back();
  }
  const std::string name = Util::ToLower(base, std::locale::classic());
  if (name == "con" || name == "prn" || name == "aux" || name == "nul" || name == "conin$" ||
      name == "conout$") {
    return true;
  }
  return name.size() == 4 && (name.compare(0, 3, "com") == 0 || name.compare(0, 3, "lpt") == 0) &&
         IsDeviceDigit(name[3]);
}

bool IsDotsAndSpaces(const std::string& component) {
  return !component.empty() && component.find_first_not_of(". ") == std::string::npos &&
         component != "." && component != "..";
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
  for (const std::string& component : Components(name)) {
    if (IsDeviceName(component) || IsDotsAndSpaces(component)) {
      return false;
    }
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
