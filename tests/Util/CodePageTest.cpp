// Windows-1252 and UTF-8: the whole table both ways, and the UTF-8 that must not pass for text.
#include "Util/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace Tarn {
namespace {

TEST(CodePageTest, EveryCharacterOfTheCodePageComesBackAndTheUndefinedBytesAreKnown) {
  const std::string undefined = "\x81\x8d\x8f\x90\x9d";
  for (int value = 1; value < 256; ++value) {
    const std::string byte(1, static_cast<char>(value));
    SCOPED_TRACE(value);
    const bool defined = undefined.find(byte) == std::string::npos;
    EXPECT_EQ(Util::IsWindows1252Character(byte[0]), defined);
    const std::string utf8 = Util::Windows1252ToUtf8(byte);
    EXPECT_TRUE(Util::IsUtf8(utf8));
    std::string back;
    EXPECT_EQ(Util::Utf8ToWindows1252(utf8, back), defined);
    if (defined) {
      EXPECT_EQ(back, byte);
    }
  }
  EXPECT_EQ(Util::Windows1252ToUtf8("\x80 \x8a\x9f\xa0\xe9\xff"),
            "\xe2\x82\xac \xc5\xa0\xc5\xb8\xc2\xa0\xc3\xa9\xc3\xbf");
}

TEST(CodePageTest, TextThatIsNotUtf8OrLacksInTheCodePageIsRefused) {
  struct Row {
    std::string text;
    bool utf8;
  };
  const Row rows[] = {
      {"\xc4\x80", true},           // U+0100
      {"\xe6\x97\xa5", true},       // a CJK ideograph
      {"\xf0\x9f\x8f\x81", true},   // beyond the basic plane
      {"\xc2\x81", true},           // a C1 control
      {"\xe9", false},              // a Latin-1 byte alone
      {"\xc3", false},              // cut short
      {"\xc0\xa9", false},          // overlong
      {"\xe0\x80\xaf", false},      // overlong
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xc3\x28", false},          // no continuation
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Util::IsUtf8(row.text), row.utf8);
    std::string converted;
    EXPECT_FALSE(Util::Utf8ToWindows1252("ok" + row.text, converted));
  }
}

}  // namespace
}  // namespace Tarn
