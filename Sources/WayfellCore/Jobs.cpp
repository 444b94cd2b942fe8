/*
 * Keeps a project's job list ordered by last change and renders a job as one line of text. An
 * update runs inside StatusStore::update: the job is copied out or created, changed, stamped and
 * put at the end, then the list is pruned. The order matters because pruning cuts from the front.
 * Rendering leaves out the count, percentage or label when its values are absent.
 */
#include "WayfellCore/Jobs.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Base/Text.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Stores.hpp"

namespace murvo {

namespace {

// Whole values lose their decimals, others keep one: 3.0 gives "3", 2.55 is cut to a single
// decimal place.
std::string countString(double value) {
  return value == std::trunc(value) ? fmt::format("{:.0f}", value) : fmt::format("{:.1f}", value);
}

}  // namespace

std::optional<std::string> JobItem::countText() const {
  if (!current) return std::nullopt;
  std::string text = countString(*current);
  if (total) text += "/" + countString(*total);
  return text;
}

std::optional<double> JobItem::fraction() const {
  // Written as a negation so that a NaN total is refused along with zero and negative ones.
  if (!current || !total || !(*total > 0)) return std::nullopt;
  double quotient = *current / *total;
  if (std::isnan(quotient)) return std::nullopt;
  // A count beyond its total stays at full: 12 of 10 gives 1.0, not 1.2.
  return std::clamp(quotient, 0.0, 1.0);
}

namespace JobStore {

std::string key(std::string_view name) {
  std::string id = Text::trimWhitespaceAndNewlines(Text::lowercased(name));
  return id.empty() ? "job" : id;
}

namespace {

// Changes the status's job `id` (a new one when it has none), keeps the list pruned and returns the job.
JobItem changeJob(ProjectStatus& status, const std::string& id, std::string_view name,
                  const std::function<void(JobItem&)>& change, Date now) {
  auto found = std::find_if(status.jobs.begin(), status.jobs.end(), [&](const JobItem& j) { return j.id == id; });
  JobItem job;
  if (found != status.jobs.end()) {
    job = *found;
  } else {
    job.id = id;
    job.name = std::string(name);
    job.startedAt = now;
    job.updatedAt = now;
  }
  // Works on a copy, so a change that throws leaves the list untouched. The stamp follows it and
  // overrides any updatedAt the change has set.
  change(job);
  job.updatedAt = now;
  // Erasing and appending moves the job to the end, which prune relies on to find the latest ones.
  std::erase_if(status.jobs, [&](const JobItem& j) { return j.id == id; });
  status.jobs.push_back(job);
  prune(status.jobs, now);
  status.updatedAt = now;
  return job;
}

}  // namespace

std::pair<ProjectStatus, JobItem> update(const ProjectRef& project, std::string_view name,
                                         const std::function<void(JobItem&)>& change, Date now) {
  JobItem job;
  auto saved = StatusStore::update(
      project, [&](ProjectStatus& status) { job = changeJob(status, key(name), name, change, now); }, now);
  return {std::move(saved), std::move(job)};
}

ProjectStatus remove(const ProjectRef& project, const std::function<bool(const JobItem&)>& predicate) {
  return StatusStore::update(project, [&](ProjectStatus& status) { std::erase_if(status.jobs, predicate); });
}

void prune(std::vector<JobItem>& jobs, Date now) {
  std::erase_if(jobs, [&](const JobItem& j) {
    // Running jobs never expire by age, but the limit of six below counts them too and can drop
    // them.
    return j.state != JobState::running && j.finishedAt.value_or(j.updatedAt) < now - std::chrono::seconds{86400};
  });
  if (jobs.size() > 6) jobs.erase(jobs.begin(), jobs.end() - 6);
}

std::string line(const JobItem& job) {
  switch (job.state) {
    case JobState::running: {
      std::string out = "⟳ " + job.name;
      if (auto count = job.countText()) out += " " + *count;
      if (auto fraction = job.fraction()) out += fmt::format(" ({} %)", std::lround(*fraction * 100.0));
      if (job.label) out += " · " + *job.label;
      return out;
    }
    case JobState::done: {
      auto seconds = (job.finishedAt.value_or(job.updatedAt) - job.startedAt).count();
      // Integer division rounds down: 119 seconds show as 1 minute, 59 as 0.
      auto minutes = std::to_string(seconds / 60);
      return "✓ " + job.name + " " + L("fertig nach " + minutes + " Min.", "done after " + minutes + " min");
    }
    case JobState::failed:
      return "✗ " + job.name + " " + L("fehlgeschlagen", "failed") + (job.label ? ": " + *job.label : "");
  }
  return {};
}

}  // namespace JobStore

}  // namespace murvo
