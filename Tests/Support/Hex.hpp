/*
 * Turns pairs of hex digits, in either case, into bytes and throws on anything else, spaces
 * included; empty text gives no bytes.
 */
#pragma once
// Bytes written as hexadecimal in a test, for known-answer vectors.
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace murvo::test {

inline std::vector<std::uint8_t> unhex(std::string_view text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("not hexadecimal");
  };
  // Checked first because the loop reads two digits per step: "1f" becomes 1 * 16 + 15 = 31.
  if (text.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits");
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(digit(text[i]) * 16 + digit(text[i + 1])));
  return out;
}

}  // namespace murvo::test
