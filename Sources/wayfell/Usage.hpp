#pragma once
// The helper's usage text in both languages.
#include <string_view>

namespace murvo::helper {

extern const std::string_view usageDE;
extern const std::string_view usageEN;

// The usage text of the interface language.
std::string_view usageText();

}  // namespace murvo::helper
