#pragma once
// The helper's entry: the table that hands each command word to its command.
#include "wayfell/CommandSupport.hpp"

namespace murvo::helper {

// Dispatches the process arguments (without the program path) and returns the exit status.
int runMain(const Args& args);

}  // namespace murvo::helper
