#pragma once
// How a status line of the user's own from before runs above the helper's line: the helper and the launcher of an
// installed helper run it alike.
#include <chrono>
#include <cstddef>

namespace murvo::PreviousStatusLine {

// Set in its environment, so that a command that starts `statusline --wrap` again does not run itself once more.
inline constexpr const char* wrappedMarker = "MURVO_STATUSLINE_WRAPPED";
// The status line stays quick: the command has this long, and is killed this soon after it ignores SIGTERM.
inline constexpr std::chrono::milliseconds timeLimit{3000};
inline constexpr std::chrono::milliseconds killGrace{200};
// A status line is a line or a few; of a command that writes on past this much, less is shown.
inline constexpr std::size_t outputLimit = 64 * 1024;

}  // namespace murvo::PreviousStatusLine
