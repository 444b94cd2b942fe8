#pragma once
// The Claude Code hook handler: keeps each session's live record and the event log, prints the session-start context.
#include <chrono>
#include <string>
#include <string_view>

#include "WayfellCore/Models.hpp"

namespace murvo::helper {

// A session that ends this soon after its wrap-up report counts as documented.
inline constexpr std::chrono::seconds documentedEndWindow{900};

// Reads one hook event from standard input and applies it; never fails visibly.
void runHook();

// Applies one hook input at the time `now`: the live record, the event log and, at session start, the context
// written to standard output.
void handleHookInput(std::string_view input, Date now);

// The event text for a finished working turn of the project.
std::string stopText(const ProjectRef& project);

}  // namespace murvo::helper
