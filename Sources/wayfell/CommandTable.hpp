#pragma once
// The helper's entry: the table that hands each command word to its command.
#include <string_view>
#include <vector>

#include "wayfell/CommandSupport.hpp"

namespace murvo::helper {

// Dispatches the process arguments (without the program path) and returns the exit status.
int runMain(const Args& args);
// Each command's name: the first of the words the table runs it for.
std::vector<std::string_view> commandNames();

}  // namespace murvo::helper
