#pragma once
// Finds a machine's projects below the configured roots, tells which ones Claude Code worked in
// recently, and reads the open steps of a project's plan file.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WayfellCore/ProjectResolver.hpp"

namespace murvo {

namespace ProjectScanner {

inline constexpr std::string_view planFileName = "GEPLANTE-AENDERUNGEN.md";
inline constexpr std::string_view changelogFileName = "CHANGELOG.md";

// The first-level folders of every root (hidden entries and links left out), sorted by name.
std::vector<ProjectRef> projectFolders(const std::vector<std::string>& roots);

// Project path to the newest transcript time of that project, for projects with a transcript newer
// than `days` days before `now`.
std::map<std::string, std::chrono::system_clock::time_point> recentActivity(
    const std::vector<ProjectRef>& folders, int days,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

struct DocFiles {
  std::optional<std::string> plan;
  std::optional<std::string> changelog;
};
// The plan file and the changelog of a project folder, when something exists at their paths.
DocFiles docFiles(const std::string& projectPath);

}  // namespace ProjectScanner

namespace PlanParser {

// Heading words that mark a section of open steps (found as substrings of the lower-cased title).
inline constexpr std::string_view openSectionWords[] = {"offen", "nächst", "naechst", "todo",
                                                        "to-do", "to do",  "next",    "ausstehend"};

// The unchecked top-level items of the first open-steps section that holds any, at most `max`.
std::vector<std::string> nextSteps(std::string_view text, std::size_t max);
// The same for a file; empty when it cannot be read as UTF-8.
std::vector<std::string> nextStepsFromFile(const std::filesystem::path& file, std::size_t max);

}  // namespace PlanParser
}  // namespace murvo
