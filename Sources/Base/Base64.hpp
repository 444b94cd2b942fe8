#pragma once
// Base64: the standard alphabet with padding, and the URL-safe alphabet without padding.
#include <optional>
#include <string>
#include <string_view>

namespace murvo {

namespace Base64 {

// Standard Base64 with "=" padding.
std::string encode(std::string_view bytes);
// Decodes standard padded Base64; nullopt on any other character, bad length or misplaced padding.
std::optional<std::string> decode(std::string_view text);
// URL-safe Base64 ("-" and "_") without padding.
std::string encodeURL(std::string_view bytes);
// Decodes URL-safe Base64 with or without padding; nullopt on invalid input.
std::optional<std::string> decodeURL(std::string_view text);

}  // namespace Base64

}  // namespace murvo
