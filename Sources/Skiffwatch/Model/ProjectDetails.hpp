#pragma once
// What the cards show of a project beside its list entry: the counts of its notes, its sessions' metrics (context
// use, model) and its folder's git state, each published when it changed.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelHands.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "WayfellCore/Insights.hpp"

namespace murvo {

class RemoteHub;

class ProjectDetails {
 public:
  // What the project details need of the rest of the model; each is set by the model that owns it.
  struct Hands {
    std::function<RemoteHub&()> remote;
    // Runs work on the git queue (see RunInBackground).
    RunInBackground onGitQueue;
  };

  ProjectDetails(ModelContext& context, Hands hands);
  ProjectDetails(const ProjectDetails&) = delete;
  ProjectDetails& operator=(const ProjectDetails&) = delete;

  // Where the project details announce what they publish.
  ModelContext& context() const { return context_; }

  const std::map<std::string, std::size_t>& inboxCounts() const { return inboxCounts_; }
  std::size_t inboxCount(const ProjectItem& item) const;
  // Counts the notes files again at once, so a card follows a change without waiting for the tick.
  void reloadInboxCounts();
  // The counts as the tick read them; publishes when they changed.
  void setInboxCounts(std::map<std::string, std::size_t> counts);
  const std::map<std::string, SessionMetrics>& metrics() const { return metrics_; }
  // The metrics as the tick read them; publishes when they changed.
  void setMetrics(std::map<std::string, SessionMetrics> metrics);
  std::optional<double> contextPercent(const SessionItem& session) const;
  const std::map<std::string, GitInfo>& git() const { return git_; }
  const std::set<std::string>& gitLoading() const { return gitLoading_; }
  // Reads the folder's git state unless it is fresh (read within the last minute) or `force`.
  void loadGit(const std::string& path, bool force = false);

 private:
  ModelContext& context_;
  Hands hands_;
  std::map<std::string, std::size_t> inboxCounts_;
  std::map<std::string, SessionMetrics> metrics_;
  std::map<std::string, GitInfo> git_;
  std::set<std::string> gitLoading_;
};

}  // namespace murvo
