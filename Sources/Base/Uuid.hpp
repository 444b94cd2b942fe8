#pragma once
// UUIDs: random version 4 values in the upper-case canonical form, parsing and validation.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murvo {

namespace Uuid {

using Bytes = std::array<std::uint8_t, 16>;

// A new random (version 4) UUID as "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX" in upper case.
std::string generate();
// `count` bytes from the kernel's random source (getrandom); throws std::system_error on failure.
std::string randomBytes(std::size_t count);
// The 16 bytes of a canonical UUID text (8-4-4-4-12 hex digits, either case); nullopt otherwise.
std::optional<Bytes> parse(std::string_view text);
// True when `text` is a canonical UUID in either case.
bool isValid(std::string_view text);
// Upper-case canonical form of 16 bytes.
std::string format(const Bytes& bytes);
// Upper-case canonical form of a UUID text in either case; nullopt when it is not a UUID.
std::optional<std::string> normalized(std::string_view text);

}  // namespace Uuid

}  // namespace murvo
