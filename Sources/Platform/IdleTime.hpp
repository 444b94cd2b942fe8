#pragma once
// How long the user has not touched keyboard or mouse on this X display, from the screen-saver extension.
#include <optional>

namespace murvo::IdleTime {

// Seconds since the last input of any kind; none without a display or the extension (callers count that as away).
std::optional<double> seconds();

}  // namespace murvo::IdleTime
