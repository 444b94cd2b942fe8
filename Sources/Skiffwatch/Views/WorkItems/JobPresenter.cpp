/*
 * Picks a project's jobs for display against a given time, then turns one job into the texts,
 * symbol and colours of its line. Both steps take the end time from the same helper, so the age
 * limit and the "done after" text agree on when a job ended.
 */
#include "Skiffwatch/Views/WorkItems/JobPresenter.hpp"

#include <algorithm>

#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/Jobs.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

// A job without a recorded finish counts as ended at its last update.
Date endOf(const JobItem& job) { return job.finishedAt.value_or(job.updatedAt); }

std::string doneAfter(const JobItem& job) {
  // Whole minutes, rounded down: 4 min 59 s reads as 4. A finish before the start gives 0.
  auto minutes = std::chrono::floor<std::chrono::minutes>(endOf(job) - job.startedAt).count();
  return L("fertig nach ", "done after ") + Fmt::minutes(std::max<std::int64_t>(minutes, 0));
}

}  // namespace

std::vector<JobItem> shownJobs(const std::optional<ProjectStatus>& status, std::chrono::system_clock::time_point now) {
  if (!status) return {};
  std::vector<JobItem> jobs;
  // The limit is strict: a job that ended exactly 43200 s ago is dropped.
  for (const JobItem& job : status->jobs)
    if (job.state == JobState::running || now - endOf(job) < finishedJobShown) jobs.push_back(job);
  std::stable_sort(jobs.begin(), jobs.end(), [](const JobItem& a, const JobItem& b) {
    bool aRuns = a.state == JobState::running, bRuns = b.state == JobState::running;
    if (aRuns != bRuns) return aRuns;
    return a.updatedAt > b.updatedAt;  // equal times keep their stored order
  });
  return jobs;
}

JobLook jobLook(const JobItem& job) {
  JobLook look;
  look.name = job.name;
  look.outcomeColor = &Theme::fg3;
  look.labelColor = &Theme::fg3;
  look.tooltip = JobStore::line(job);
  switch (job.state) {
    case JobState::running:
      look.symbol = "arrow.triangle.2.circlepath", look.color = &Theme::indigo;
      look.outcome = job.countText().value_or("");
      // The total is checked before the division, so a total of 0 leaves no bar; 12 of 10 is
      // clamped to a full one.
      if (job.current && job.total && *job.total > 0) look.fraction = std::clamp(*job.current / *job.total, 0.0, 1.0);
      look.label = job.label;
      break;
    case JobState::done:
      // The label stays unset here, so a done job shows none even if it has one.
      look.symbol = "checkmark.circle.fill", look.color = &Theme::green;
      look.outcome = doneAfter(job);
      break;
    case JobState::failed:
      look.symbol = "xmark.octagon.fill", look.color = &Theme::red;
      look.outcome = L("fehlgeschlagen", "failed");
      look.outcomeColor = &Theme::red;
      look.label = job.label;
      look.labelColor = &Theme::red;
      break;
  }
  return look;
}

std::string removeJobTitle() { return L("Entfernen", "Remove"); }

}  // namespace murvo
