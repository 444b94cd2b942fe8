#pragma once
// Reports that sessions hand in: Markdown files in the project's report folder of the data directory,
// referenced from the front of the project's status (the ten newest), rendered to HTML on opening.
#include <filesystem>
#include <optional>
#include <string>

#include "WayfellCore/Models.hpp"
#include "WayfellCore/ProjectResolver.hpp"

namespace murvo::ReportStore {

inline constexpr size_t maxReports = 10;

// reports/<project key> below the data directory (not created).
std::filesystem::path dir(const ProjectRef& project);

// Writes the Markdown to "<yyyyMMdd-HHmmss>-<title>.md" ("-2", "-3" … when that name is taken) and
// puts its reference at the front of the project's status, under the status's lock; references beyond
// the tenth lose their files. Throws StatusStore::ForeignStatusError (before anything is written) when
// the status file belongs to another folder, and when the folder, the file or the status cannot be written.
ReportRef save(const ProjectRef& project, const std::string& title, const std::string& markdown,
               Date now = currentTime());

// Deletes the report's files (only a ".md" file directly in the project's report folder, and only when
// no other kept reference names it) and removes every reference to it from the status. Never fails; a
// status file of another folder is left alone with every file.
void remove(const ProjectRef& project, const ReportRef& report);

// Renders the report to the ".html" file beside it and returns that path; nothing when the Markdown
// cannot be read as UTF-8 or the reference does not name a ".md" file in the project's report folder.
std::optional<std::filesystem::path> html(const ReportRef& report, const ProjectRef& project);

}  // namespace murvo::ReportStore
