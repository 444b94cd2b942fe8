#pragma once
// The `status` command (a session reports its project's status) and `show` (the status as text).
#include "wayfell/CommandSupport.hpp"

namespace murvo::helper {

// Merges the JSON object on standard input into the project's status; 0 saved, 1 refused or not saved, 2 bad input.
int runStatus(const Args& args);
// Prints the project's status, compactly or with --all in full.
void runShow(const Args& args);

}  // namespace murvo::helper
