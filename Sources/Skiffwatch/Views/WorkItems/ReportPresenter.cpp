/*
 * Decides which reports a project shows and carries out the actions on them. The report line takes
 * the front entry of the stored list if it is recent enough, while the section turns the list into
 * rows. The three actions check reportsActionable first, then leave files to ReportStore and
 * opening or revealing to the Workspace passed in.
 */
#include "Skiffwatch/Views/WorkItems/ReportPresenter.hpp"

#include <filesystem>
#include <set>

#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Reports.hpp"

namespace murvo {

namespace {

ProjectRef refOf(const ProjectItem& item) { return ProjectRef{item.name, item.path}; }

bool inReportFolder(const ReportRef& report, const ProjectItem& item) {
  namespace fs = std::filesystem;
  // Normalising resolves ".." as text before the comparison: "/p/r/../x.md" becomes "/p/x.md",
  // whose parent "/p" is not the folder "/p/r".
  fs::path file = fs::path(report.file).lexically_normal();
  return file.extension() == ".md" && file.parent_path() == ReportStore::dir(refOf(item)).lexically_normal();
}

}  // namespace

std::optional<ReportRef> reportLineReport(const ProjectItem& item, std::chrono::system_clock::time_point now) {
  if (!item.status || item.status->reports.empty()) return std::nullopt;
  // Relies on the stored list being newest first; nothing here sorts it.
  const ReportRef& newest = item.status->reports.front();
  // A report exactly 86400 s old is no longer shown, while one dated after now has a negative age
  // and is.
  if (now - newest.date >= reportLineShown) return std::nullopt;
  return newest;
}

std::string reportLineText(const ReportRef& report) { return L("Bericht: ", "Report: ") + report.title; }

std::vector<ReportRow> reportRows(const ProjectItem& item) {
  std::vector<ReportRow> rows;
  if (!item.status) return rows;
  L10n::DateFormatter format = L10n::dateFormatter("ddMM");
  std::set<std::string> seen;
  // insert reports false for a file already seen, so the first entry of a file wins and the stored
  // order is kept.
  for (const ReportRef& report : item.status->reports)
    if (seen.insert(report.file).second) rows.push_back({format.string(report.date), report.title, report});
  return rows;
}

std::string reportsHeader() { return L("BERICHTE", "REPORTS"); }

bool reportsActionable(const ProjectItem& item) { return !item.isServerProject(); }

std::string revealReportTitle() { return L("Im Dateimanager zeigen", "Show in file manager"); }

std::string deleteReportTitle() { return L("Bericht löschen", "Delete report"); }

void ReportActions::open(const ReportRef& report, const ProjectItem& item, Workspace& workspace) {
  if (!reportsActionable(item)) return;
  // When the store returns no page, nothing is opened.
  if (auto page = ReportStore::html(report, refOf(item))) workspace.open(page->string());
}

void ReportActions::reveal(const ReportRef& report, const ProjectItem& item, Workspace& workspace) {
  if (reportsActionable(item) && inReportFolder(report, item)) workspace.reveal(report.file);
}

bool ReportActions::remove(const ReportRef& report, const ProjectItem& item) {
  if (!reportsActionable(item)) return false;
  ReportStore::remove(refOf(item), report);
  // Tells the caller that the store was asked to delete, which is its cue to refresh.
  return true;
}

}  // namespace murvo
