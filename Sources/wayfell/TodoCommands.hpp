#pragma once
// The `todo` and `job` commands: a project's todo list and its long-running jobs.
#include <cstdint>
#include <optional>
#include <string_view>

#include "wayfell/CommandSupport.hpp"

namespace murvo::helper {

// Performs one todo verb; 0 done, 1 a store operation failed or the input cannot be read, 2 wrong usage.
int runTodo(const Args& args);
// Performs one job verb; same exit statuses.
int runJob(const Args& args);

// A todo number as typed ("#3", "3.", "3,"); nothing for other text.
std::optional<std::int64_t> todoNumber(std::string_view operand);
// A job figure ("2,5", "1e3"); nothing for other text and for values that are not finite.
std::optional<double> jobFigure(std::string_view text);

}  // namespace murvo::helper
