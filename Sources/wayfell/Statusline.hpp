#pragma once
// The `statusline` command: the previous status-line command's line, then the helper's own segment.
#include <string>
#include <string_view>

#include "WayfellCore/Config.hpp"
#include "wayfell/CommandSupport.hpp"

namespace murvo::helper {

// Prints the status line for the JSON on standard input; never fails visibly.
void runStatusline(const Args& args);

// Runs one line through /bin/sh with the input on its standard input; its output (only its first line when it
// goes on past 64 KB), or "" when it cannot be started, runs out of time or prints invalid UTF-8. On the time-out
// the whole process group is ended.
std::string runShell(const std::string& command, std::string_view input, double timeoutSeconds);

// The helper's own segment for the raw status-line input; records usage and session metrics on the way.
std::string statusSegment(std::string_view input, const WayfellConfig& config);

}  // namespace murvo::helper
