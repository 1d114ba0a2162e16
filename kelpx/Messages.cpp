// Message texts: shown names, the system's reasons, what a damaged member suffers from.
#include "kelpx/Messages.h"

#include <cstdint>

#include "Util/CodePage.h"
#include "Util/Os.h"

namespace Tarn {
namespace Kelpx {

namespace {

// The byte is unsigned, so the shift gives 0 to 15 and stays inside the table: 0x9d gives 9 and
// 13, shown as \x9d.
void AppendEscaped(unsigned char byte, std::string& shown) {
  static const char kHex[] = "0123456789abcdef";
  shown += "\\x";
  shown += kHex[byte >> 4];
  shown += kHex[byte & 15];
}

std::string ShownText(const std::string& text, bool memberName) {
  std::string shown;
  shown.reserve(text.size());
  std::string character;
  for (const char c : text) {
    // A plain char may be signed, and 0xe9 would then be negative and pass the test for control
    // characters below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    // Tested before anything else, so where the separator is '/', a name that spells out the four
    // characters \x1b shows as /x1b and cannot pass for an escaped byte.
    if (c == '/' || c == '\\') {
      shown += Util::Os::kSeparator;
    } else if (byte < 0x20 || byte == 0x7f) {
      AppendEscaped(byte, shown);
    } else if (!memberName) {
      // Bytes from 0x80 up are copied one by one in their order, so a UTF-8 sequence in a path
      // comes out whole.
      shown += c;
    } else if (Util::Os::SystemName(std::string(1, c), character)) {
      // One byte is converted at a time, so a byte without a character in the code page costs only
      // its own escape and the rest of the name stays readable.
      shown += character;
    } else {
      AppendEscaped(byte, shown);
    }
  }
  return shown;
}

}  // namespace

std::string Shown(const std::string& name) { return ShownText(name, true); }

std::string ShownPath(const std::string& path) { return ShownText(path, false); }

std::string JsonName(const std::string& name) {
  std::string json = Util::Windows1252ToUtf8(name);
  // Replacing single bytes after the conversion is sound, since every byte of a multi-byte UTF-8
  // sequence is 0x80 or above and none can equal a backslash.
  for (char& c : json) {
    if (c == '\\') {
      c = '/';
    }
  }
  return json;
}

std::string JsonText(const std::string& path) {
  return Util::IsUtf8(path) ? path : Util::Windows1252ToUtf8(path);
}

std::string SystemReason(const Util::Exception& failure) {
  const auto* file = dynamic_cast<const Util::FileError*>(&failure);
  // Empty rather than a placeholder, so that callers can append the result to their message
  // without a test.
  if (file == nullptr || file->ErrorCode() == 0) {
    return "";
  }
  char text[512];
  if (Util::Os::ErrorText(file->ErrorCode(), text, sizeof(text)) == 0) {
    return ": error " + std::to_string(file->ErrorCode());
  }
  return std::string(": ") + text;
}

std::string OneLine(const Util::Exception& failure) {
  std::string text = failure.Text();
  // Trailing breaks go before the joining, or each would leave a ": " at the end: "a\nb\n" becomes
  // "a: b".
  while (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  std::string line;
  for (const char c : text) {
    line += c == '\n' ? std::string(": ") : std::string(1, c);
  }
  return line;
}

std::string MemberProblem(const Util::Exception& failure) {
  if (dynamic_cast<const Util::XAssertion*>(&failure) != nullptr) {
    // The decoder's one verdict: the stream is malformed, stops short of the member's size, or
    // leaves compressed bytes unused.
    return "its compressed data are damaged or do not expand to its size";
  }
  const auto* file = dynamic_cast<const Util::FileError*>(&failure);
  // The system's error code is looked at before the kind of failure. Only a failed read or seek
  // that gets past this test is put down to the archive being too short.
  if (file != nullptr && file->ErrorCode() != 0) {
    return "cannot read it from the archive" + SystemReason(failure);
  }
  if (dynamic_cast<const Util::XFileRead*>(&failure) != nullptr ||
      dynamic_cast<const Util::XFileSeek*>(&failure) != nullptr) {
    return "its data run past the end of the archive";
  }
  return OneLine(failure);
}

std::string RefusedName(const std::string& name) {
  return Shown(name) + ": refused: not a file name inside the output folder";
}

}  // namespace Kelpx
}  // namespace Tarn
