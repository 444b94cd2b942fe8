#pragma once
// Where the application finds the helper program that it installs for Claude Code and keeps current: beside
// itself (an installation), else the helper its own build made (a run from the build tree, as `./run.sh` does),
// else the first `murvo` on PATH.
#include <filesystem>
#include <optional>

namespace murvo::HelperLocation {

// The first of the three that is an executable file; none when there is none. `builtHelper` is the path the
// build gave its helper, relative to the program's folder (or absolute).
std::optional<std::filesystem::path> find(const std::filesystem::path& programFolder,
                                          const std::filesystem::path& builtHelper);

}  // namespace murvo::HelperLocation
