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
    bool stillNamed =
        std::any_of(kept.begin(), kept.end(), [&](const ReportRef& other) { return other.file == report.file; });
    auto file = ownFile(project, report.file);
    if (stillNamed || !file) continue;
    std::error_code ignored;
    fs::remove(*file, ignored);
    fs::remove(htmlFile(*file), ignored);
  }
}

// Writes the Markdown to the first free name in `folder`: the base name, then "-2", "-3" …. Each name is
// claimed exclusively, so two reports of one title in one second never share a file.
fs::path writeUnderFreeName(const fs::path& folder, const std::string& base, const std::string& markdown) {
  fs::path candidate = folder / (base + ".md");
  for (int n = 2; !AtomicFile::create(candidate, markdown); ++n)
    candidate = folder / (base + "-" + std::to_string(n) + ".md");
  return candidate;
}

// Puts the reference at the front and deletes the files of the references beyond the tenth.
void addReference(const ProjectRef& project, ProjectStatus& status, const ReportRef& report) {
  status.reports.insert(status.reports.begin(), report);
  if (status.reports.size() <= maxReports) return;
  std::vector<ReportRef> dropped(status.reports.begin() + maxReports, status.reports.end());
  status.reports.resize(maxReports);
  deleteFiles(project, dropped, status.reports);
}

}  // namespace

fs::path dir(const ProjectRef& project) { return Paths::base() / "reports" / project.key(); }

ReportRef save(const ProjectRef& project, const std::string& title, const std::string& markdown, Date now) {
  std::string stamp = Text::formatDate(now, "yyyyMMdd-HHmmss", "en_US_POSIX");
  std::string base = stamp + "-" + Paths::safeFileName(title).substr(0, 40);
  ReportRef report;
  StatusStore::update(
      project,
      [&](ProjectStatus& status) {
        fs::create_directories(dir(project));
        report = {title, now, writeUnderFreeName(dir(project), base, markdown).string()};
        addReference(project, status, report);
        status.updatedAt = now;
      },
      now);
  return report;
}

void remove(const ProjectRef& project, const ReportRef& report) {
  try {
    auto held = StatusStore::lock(project);
    auto status = StatusStore::loadOwn(project);
    std::vector<ReportRef> kept;
    if (status)
      std::copy_if(status->reports.begin(), status->reports.end(), std::back_inserter(kept),
                   [&](const ReportRef& other) { return other.file != report.file; });
    deleteFiles(project, {report}, kept);
    if (!status) return;
    status->reports = kept;
    StatusStore::save(*status);
  } catch (const std::exception&) {
    // Another folder's status (nothing is deleted then) or a failed save: the reference stays listed, and
    // the next removal tries again.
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
