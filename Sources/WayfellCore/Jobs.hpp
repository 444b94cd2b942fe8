#pragma once
// Long-running jobs of a project: the changes of a project's job list and the line shown for a job.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WayfellCore/Models.hpp"

namespace murvo::JobStore {

// The job id of a name: lower-cased and trimmed; "job" when that leaves nothing.
std::string key(std::string_view name);

// Finds the job of the name (or starts a running one), applies the change, moves it to the end of the
// list, prunes the list and saves the status, under the status's lock. Throws the change's or the write's error.
std::pair<ProjectStatus, JobItem> update(const ProjectRef& project, std::string_view name,
                                         const std::function<void(JobItem&)>& change, Date now = currentTime());
// Removes every job the predicate holds for and saves the status (also when nothing matched),
// leaving its updatedAt as it was.
ProjectStatus remove(const ProjectRef& project, const std::function<bool(const JobItem&)>& predicate);
// Drops finished jobs older than a day, then keeps the 6 most recently updated.
void prune(std::vector<JobItem>& jobs, Date now);
// "⟳ Upload 3/10 (30 %) · Bilder", "✓ Build fertig nach 4 Min.", "✗ Deploy failed: Timeout".
std::string line(const JobItem& job);

}  // namespace murvo::JobStore
