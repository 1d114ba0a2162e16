// Windows-1252 <-> UTF-8, by the code page's table.
#include "Util/CodePage.h"

#include <cstdint>

namespace Tarn {
namespace Util {

namespace {

// The characters of 0x80 to 0x9F; 0 where the code page defines none. Every other byte is the
// Unicode character of its own value.
constexpr std::uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Looks the byte up at its distance from 0x80, so 0x80 gives U+20AC. A zero entry falls through to
// the byte's own value: 0x81 gives U+0081.
std::uint32_t CharacterOf(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0 && kHighControls[byte - 0x80] != 0) {
    return kHighControls[byte - 0x80];
  }
  return byte;
}

// Has no four-byte form because CharacterOf yields nothing above U+2122. U+20AC takes the last
// branch and becomes E2 82 AC.
void AppendUtf8(std::uint32_t character, std::string& text) {
  if (character < 0x80) {
    text += static_cast<char>(character);
  } else if (character < 0x800) {
    text += static_cast<char>(0xC0 | (character >> 6));
    text += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (character >> 12));
    text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (character & 0x3F));
  }
}

// Decodes the character starting at `text[at]` and moves `at` past it; false for a malformed,
// overlong or surrogate sequence, or one beyond U+10FFFF.
bool NextCharacter(const std::string& text, std::string::size_type& at, std::uint32_t& character) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::string::size_type length = 0;
  std::uint32_t least = 0;
  if (lead < 0x80) {
    character = lead;
    ++at;
    // Bytes 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only begin overlong forms,
    // and 0xF5 upwards would exceed U+10FFFF, so none of them is accepted as a lead.
    return true;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    length = 2;
    character = lead & 0x1Fu;
    least = 0x80;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
    character = lead & 0x0Fu;
    least = 0x800;
  } else if (lead >= 0xF0 && lead < 0xF5) {
    length = 4;
    character = lead & 0x07u;
    least = 0x10000;
  } else {
    return false;
  }
  // Checked before the continuation bytes are read. The subtraction cannot wrap, since callers
  // pass `at` below the size.
  if (text.size() - at < length) {
    return false;
  }
  for (std::string::size_type k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) {
      return false;
    }
    character = (character << 6) | (next & 0x3Fu);
  }
  // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, below its least of 0x800, ED
  // A0 80 to the surrogate U+D800, and F4 90 80 80 to 0x110000.
  if (character < least || character > 0x10FFFF || (character >= 0xD800 && character < 0xE000)) {
    return false;
  }
  at += length;
  return true;
}

}  // namespace

bool IsWindows1252Character(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  // The first two tests keep the table index within 0 to 31.
  return value < 0x80 || value >= 0xA0 || kHighControls[value - 0x80] != 0;
}

std::string Windows1252ToUtf8(const std::string& text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (const char c : text) {
    AppendUtf8(CharacterOf(static_cast<unsigned char>(c)), utf8);
  }
  return utf8;
}

// `text` and `converted` must be different strings, since clearing the result first would empty
// the input.
bool Utf8ToWindows1252(const std::string& text, std::string& converted) {
  converted.clear();
  for (std::string::size_type at = 0; at < text.size();) {
    std::uint32_t character = 0;
    if (!NextCharacter(text, at, character)) {
      return false;
    }
    if (character < 0x80 || (character >= 0xA0 && character < 0x100)) {
      converted += static_cast<char>(character);
      continue;
    }
    // Searches the table backwards, from character to byte: U+0192 stops at 0x83. Undefined
    // entries hold 0 and cannot match, as the character is at least 0x80 here. U+0081 therefore
    // runs to 0xA0 and is refused, although Windows1252ToUtf8 can produce it.
    std::uint32_t byte = 0x80;
    while (byte < 0xA0 && kHighControls[byte - 0x80] != character) {
      ++byte;
    }
    if (byte == 0xA0) {
      return false;
    }
    converted += static_cast<char>(byte);
  }
  return true;
}

bool IsUtf8(const std::string& text) {
  // NextCharacter does the advancing, by at least one byte per success, so the loop ends. Empty
  // text counts as valid.
  for (std::string::size_type at = 0; at < text.size();) {
    std::uint32_t character = 0;
    if (!NextCharacter(text, at, character)) {
      return false;
    }
  }
  return true;
}

}  // namespace Util
}  // namespace Tarn
