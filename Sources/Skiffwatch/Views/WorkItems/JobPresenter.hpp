#pragma once
// Which jobs of a project the card shows and how each line looks, as pure functions of the status and now:
// running jobs always, finished and failed ones for twelve hours after they ended.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "WayfellCore/Models.hpp"

namespace murvo {

inline constexpr std::chrono::seconds finishedJobShown{43200};

// Running first, then done and failed alike; within each the latest update first, equal updates in stored order.
std::vector<JobItem> shownJobs(const std::optional<ProjectStatus>& status, std::chrono::system_clock::time_point now);

struct JobLook {
  std::string symbol;
  ThemeColor color;
  std::string name;
  std::string outcome;  // the count, "done after 4 min" or "failed"; may be empty
  ThemeColor outcomeColor;
  std::optional<double> fraction;  // the bar of a running job with a total above 0, in 0…1
  std::optional<std::string> label;
  ThemeColor labelColor;
  std::string tooltip;  // the job's one-line description
};
JobLook jobLook(const JobItem& job);
std::string removeJobTitle();

}  // namespace murvo
