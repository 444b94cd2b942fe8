#pragma once
// JSON that comes from outside the program. The parser itself keeps deep nesting off the stack, but copying,
// comparing and printing a value recurse once per level, so outside text is refused before it nests too deep.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace murvo::JSONInput {

// Far deeper than any status line, hook event, relay reply or file of ours; shallow enough for every stack.
inline constexpr std::size_t maxDepth = 512;

// Whether no array or object in `text` nests deeper than `limit`. Only brackets outside strings are counted;
// text that is not JSON may pass, and the parser refuses it then.
bool nestingWithin(std::string_view text, std::size_t limit = maxDepth);
// The value of `text`; a discarded value (is_discarded()) when it is not JSON or nests deeper than maxDepth.
nlohmann::json parse(std::string_view text);

}  // namespace murvo::JSONInput
