#pragma once
// What the report line and the report section show, and what opening, showing and deleting a report do. The
// files of reports are this computer's: a server project's reports are listed but not acted on, and only files
// in the project's own report folder are ever rendered, shown or deleted.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Workspace.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"

namespace murvo {

inline constexpr std::chrono::seconds reportLineShown{86400};

// The newest report while it is less than a day old.
std::optional<ReportRef> reportLineReport(const ProjectItem& item, std::chrono::system_clock::time_point now);
std::string reportLineText(const ReportRef& report);  // "Report: …"

struct ReportRow {
  std::string date;  // day and month in the interface locale
  std::string title;
  ReportRef report;
};
// Every report, newest first, each file once.
std::vector<ReportRow> reportRows(const ProjectItem& item);
std::string reportsHeader();

// Whether the report actions work for the project: only for a project on this computer.
bool reportsActionable(const ProjectItem& item);
std::string revealReportTitle();
std::string deleteReportTitle();

namespace ReportActions {
// Renders the report to its HTML page and opens that; nothing for an unreadable report or a server project.
void open(const ReportRef& report, const ProjectItem& item, Workspace& workspace);
// Shows the Markdown file in the file manager when it lies in the project's report folder.
void reveal(const ReportRef& report, const ProjectItem& item, Workspace& workspace);
// Deletes the report's files and its entry; true when it acted (false for a server project).
bool remove(const ReportRef& report, const ProjectItem& item);
}  // namespace ReportActions

}  // namespace murvo
