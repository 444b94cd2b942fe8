#pragma once
// The helper's help text in both languages, which `murvo help` prints.
#include <string_view>

namespace murvo::helper {

extern const std::string_view helpTextDE;
extern const std::string_view helpTextEN;

// The help text of the interface language.
std::string_view helpText();

}  // namespace murvo::helper
