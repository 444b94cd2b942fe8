/*
 * Checks the nesting limit of JSONInput: nestingWithin scans raw text for bracket depth, and parse
 * gives a discarded value for text that is too deep or malformed. Brackets inside strings must not
 * count, so several cases plant them there.
 */
#include <gtest/gtest.h>

#include "Base/JSONInput.hpp"

using namespace murvo;

namespace {

// nested(3) gives "[[[]]]", the deepest text that a limit of 3 lets through.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

}  // namespace

TEST(JSONInput, CountsOnlyBracketsOutsideStrings) {
  struct Case {
    std::string text;
    bool within;
  } cases[] = {
      {nested(3), true},
      {nested(4), false},
      {"{\"a\":{\"b\":[1]}}", true},
      {"{\"a\":{\"b\":[[1]]}}", false},
      {"[[\"[[[[[[\"]]", true},
      {"[[\"\\\"[[[[\"]]", true},    // an escaped quote does not end the string
      {"[[\"\\\\\",[[]]]]", false},  // an escaped backslash does
      {"[][][][][]", true},
      {"]]]][[[", true},  // not JSON: the parser refuses it
  };
  for (const auto& c : cases) EXPECT_EQ(JSONInput::nestingWithin(c.text, 3), c.within) << c.text;
}

TEST(JSONInput, ParseRefusesNestingBeyondTheLimit) {
  // A depth of exactly maxDepth still parses; one level more is refused.
  EXPECT_TRUE(JSONInput::parse(nested(JSONInput::maxDepth)).is_array());
  EXPECT_TRUE(JSONInput::parse(nested(JSONInput::maxDepth + 1)).is_discarded());
  EXPECT_TRUE(JSONInput::parse(nested(100000, '{', '}')).is_discarded());
  EXPECT_TRUE(JSONInput::parse("{\"a\":").is_discarded());
  EXPECT_EQ(JSONInput::parse("{\"a\":[1,\"]]]\"]}"), nlohmann::json::parse("{\"a\":[1,\"]]]\"]}"));
}
