#include "WayfellCore/Reports.hpp"

#include <algorithm>
#include <system_error>

#include "Base/AtomicFile.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/Markdown.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/Stores.hpp"

namespace murvo::ReportStore {

namespace fs = std::filesystem;

namespace {

// The report's Markdown file when it lies directly in the project's report folder and ends in ".md";
// anything else (a hand-edited status naming another file) is never read, written or deleted.
std::optional<fs::path> ownFile(const ProjectRef& project, const std::string& file) {
  fs::path path = fs::path(file).lexically_normal();
  if (path.extension() != ".md" || path.parent_path() != dir(project).lexically_normal()) return std::nullopt;
  return path;
}

fs::path htmlFile(const fs::path& markdown) { return fs::path(markdown).replace_extension(".html"); }

// Deletes the files of the given references unless one of the kept references names the same file.
void deleteFiles(const ProjectRef& project, const std::vector<ReportRef>& dropped, const std::vector<ReportRef>& kept) {
  for (auto& report : dropped) {
    bool stillNamed = std::any_of(kept.begin(), kept.end(), [&](const ReportRef& other) { return other.file == report.file; });
    auto file = ownFile(project, report.file);
    if (stillNamed || !file) continue;
    std::error_code ignored;
    fs::remove(*file, ignored);
    fs::remove(htmlFile(*file), ignored);
  }
}

// A file name in `folder` that no report uses yet: the base name, then "-2", "-3" ….
fs::path unusedName(const fs::path& folder, const std::string& base) {
  fs::path candidate = folder / (base + ".md");
  std::error_code error;
  for (int n = 2; fs::exists(candidate, error); ++n) candidate = folder / (base + "-" + std::to_string(n) + ".md");
  return candidate;
}

}  // namespace

fs::path dir(const ProjectRef& project) { return Paths::base() / "reports" / project.key(); }

ReportRef save(const ProjectRef& project, const std::string& title, const std::string& markdown, Date now) {
  fs::path folder = dir(project);
  fs::create_directories(folder);
  std::string stamp = Text::formatDate(now, "yyyyMMdd-HHmmss", "en_US_POSIX");
  fs::path file = unusedName(folder, stamp + "-" + Paths::safeFileName(title).substr(0, 40));
  AtomicFile::write(file, markdown);

  ReportRef report{title, now, file.string()};
  auto status = StatusStore::loadOrEmpty(project, now);
  status.reports.insert(status.reports.begin(), report);
  if (status.reports.size() > maxReports) {
    std::vector<ReportRef> dropped(status.reports.begin() + maxReports, status.reports.end());
    status.reports.resize(maxReports);
    deleteFiles(project, dropped, status.reports);
  }
  status.updatedAt = now;
  Paths::ensureDirs();
  StatusStore::save(status);
  return report;
}

void remove(const ProjectRef& project, const ReportRef& report) {
  auto status = StatusStore::load(project);
  std::vector<ReportRef> kept;
  if (status)
    std::copy_if(status->reports.begin(), status->reports.end(), std::back_inserter(kept),
                 [&](const ReportRef& other) { return other.file != report.file; });
  deleteFiles(project, {report}, kept);
  if (!status) return;
  status->reports = kept;
  Paths::ensureDirs();
  try {
    StatusStore::save(*status);
  } catch (const std::exception&) {
    // The reference stays listed; the next removal tries again.
  }
}

std::optional<fs::path> html(const ReportRef& report, const ProjectRef& project) {
  auto file = ownFile(project, report.file);
  if (!file) return std::nullopt;
  auto markdown = AtomicFile::read(*file);
  if (!markdown || !Text::isValidUTF8(*markdown)) return std::nullopt;
  fs::path page = htmlFile(*file);
  try {
    AtomicFile::write(page, Markdown::page(report.title, project.name, Markdown::html(*markdown)));
  } catch (const std::exception&) {
    // The previous rendering, if any, is opened instead.
  }
  return page;
}

}  // namespace murvo::ReportStore
