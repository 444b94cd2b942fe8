/*
 * Makes UUIDs and reads them back, without any state of its own. A new value takes 16 kernel
 * random bytes, has its version and variant bits set and goes through the formatter. Validation
 * and normalizing both rest on the one strict parser, so they accept exactly the same texts.
 */
#include "Base/Uuid.hpp"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace murvo::Uuid {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text offsets of the dashes in the 8-4-4-4-12 layout; the byte indexes tested in `format` lead to
// the same places.
bool isDashPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

std::string randomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  while (filled < count) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from `filled`.
    ssize_t n = getrandom(bytes.data() + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(n);
  }
  return bytes;
}

std::string generate() {
  std::string raw = randomBytes(16);
  Bytes bytes{};
  for (std::size_t i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(raw[i]);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return format(bytes);
}

std::optional<Bytes> parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  Bytes bytes{};
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isDashPosition(i)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    int v = hexValue(text[i]);
    if (v < 0) return std::nullopt;
    // The high digit comes first: "4F" stores 0x40, then ORs in 0x0F. Dashes do not advance
    // `nibble`, so the 32 digits fill bytes 0 to 15.
    bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] | (nibble % 2 ? v : v << 4));
    ++nibble;
  }
  return bytes;
}

bool isValid(std::string_view text) { return parse(text).has_value(); }

std::string format(const Bytes& bytes) {
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

std::optional<std::string> normalized(std::string_view text) {
  auto bytes = parse(text);
  if (!bytes) return std::nullopt;
  return format(*bytes);
}

}  // namespace murvo::Uuid
