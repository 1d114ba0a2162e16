// Byte strings written as hex digits in tests: "00 04 01 ff" gives four bytes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tarn {
namespace Test {

// Spaces are ignored; an odd number of digits is a mistake in the test and throws.
inline std::string Hex(const std::string& text) {
  std::string out;
  std::string digits;
  for (char c : text) {
    if (c == ' ') {
      continue;
    }
    digits.push_back(c);
    if (digits.size() == 2) {
      out.push_back(static_cast<char>(std::stoi(digits, nullptr, 16)));
      digits.clear();
    }
  }
  if (!digits.empty()) {
    throw std::invalid_argument("odd number of hex digits: " + text);
  }
  return out;
}

// The same bytes as a block, as the decoder takes them.
inline std::vector<std::uint8_t> HexBytes(const std::string& text) {
  const std::string bytes = Hex(text);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace Test
}  // namespace Tarn
