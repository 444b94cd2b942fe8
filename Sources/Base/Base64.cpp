/*
 * Turns bytes into Base64 text and back for two alphabets that differ only in their last two
 * symbols. Both encoders share one loop and both decoders one symbol reader; the public functions
 * pick the alphabet, and the decoders settle the padding rules before the reader sees the text.
 * Each decoder builds its lookup table on first use and keeps it.
 */
#include "Base/Base64.hpp"

#include <array>
#include <cstdint>

namespace murvo::Base64 {

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kURL[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encodeWith(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the casts, a byte from 0x80 up would be sign-extended where char is signed and spoil
    // the bits of its neighbours.
    std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16 | static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                      static_cast<std::uint8_t>(bytes[i + 2]);
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    out += alphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  // One or two bytes are left and give two or three symbols: "M" (0x4D) gives the values 19 and
  // 16, so "TQ", and padding makes it "TQ==".
  std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
  if (rest == 2) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
  out += alphabet[v >> 18 & 63];
  out += alphabet[v >> 12 & 63];
  if (rest == 2) out += alphabet[v >> 6 & 63];
  if (pad) out.append(3 - rest, '=');
  return out;
}

std::array<int, 256> reverseTable(const char* alphabet) {
  std::array<int, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<std::uint8_t>(alphabet[i])] = i;
  return table;
}

// Decodes unpadded symbols; a lone trailing symbol (length % 4 == 1) is invalid.
std::optional<std::string> decodeSymbols(std::string_view text, const std::array<int, 256>& table) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v = table[static_cast<std::uint8_t>(c)];
    if (v < 0) return std::nullopt;
    // At most 12 bits are pending here, so the mask drops only bits already written out.
    buffer = (buffer << 6 | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(buffer >> bits & 0xFF);
    }
  }
  return out;
}

std::string_view withoutPadding(std::string_view text) {
  std::size_t n = text.size();
  // Two at most: a third "=" stays in the text and is refused, having no entry in the table.
  for (int k = 0; k < 2 && n > 0 && text[n - 1] == '='; ++k) --n;
  return text.substr(0, n);
}

}  // namespace

std::string encode(std::string_view bytes) { return encodeWith(bytes, kStandard, true); }

std::optional<std::string> decode(std::string_view text) {
  static const auto table = reverseTable(kStandard);
  if (text.size() % 4 != 0) return std::nullopt;
  return decodeSymbols(withoutPadding(text), table);
}

std::string encodeURL(std::string_view bytes) { return encodeWith(bytes, kURL, false); }

std::optional<std::string> decodeURL(std::string_view text) {
  static const auto table = reverseTable(kURL);
  std::string_view symbols = withoutPadding(text);
  // Padding may be missing but not incomplete: "TQ" and "TQ==" pass, "TQ=" does not.
  if (symbols.size() != text.size() && text.size() % 4 != 0) return std::nullopt;
  return decodeSymbols(symbols, table);
}

}  // namespace murvo::Base64
