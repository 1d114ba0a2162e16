// The games' code page, Windows-1252, and UTF-8: the two ways a name's characters are spelled.
#pragma once

#include <string>

namespace Tarn {
namespace Util {

// Whether Windows-1252 gives the byte a character: every byte but 0x81, 0x8D, 0x8F, 0x90 and 0x9D.
bool IsWindows1252Character(char byte);

// The UTF-8 spelling of Windows-1252 text. A byte the code page leaves undefined becomes the C1
// control of its value, as Windows's own conversion makes it, so that nothing is lost; a caller
// that must refuse such bytes checks them first.
std::string Windows1252ToUtf8(const std::string& text);

// The Windows-1252 spelling of UTF-8 text into `converted`; false, with `converted` unspecified,
// when the text is not valid UTF-8 (overlong forms and surrogates included) or holds a character
// the code page lacks (a C1 control among them).
bool Utf8ToWindows1252(const std::string& text, std::string& converted);

// Whether the text is valid UTF-8.
bool IsUtf8(const std::string& text);

}  // namespace Util
}  // namespace Tarn
