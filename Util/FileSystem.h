// File-system queries and case-insensitive name comparison.
#pragma once

#include <locale>
#include <string>

namespace Tarn {
namespace Util {

// An existing name that is not a directory.
bool IsFile(const std::string& path);
// An existing directory.
bool IsDirectory(const std::string& path);
// Lower-cased by the locale's classification (the classic locale folds only A to Z).
std::string ToLower(const std::string& text, const std::locale& locale);
// 0 when equal ignoring case; else the difference of the first differing lower-cased characters
// as signed 8-bit values, or of the lengths when one text is a prefix of the other.
int CompareNoCase(const std::string& a, const std::string& b, const std::locale& locale);

}  // namespace Util
}  // namespace Tarn
