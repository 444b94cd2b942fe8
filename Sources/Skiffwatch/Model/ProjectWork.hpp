#pragma once
// The project list as the panel asks about it, and the actions on projects and their work items: the machines and
// the projects shown, the texts derived from the list, the notes' counts, the sessions' metrics and the folders' git
// state; a new project folder, marking a project done or active, removing a job and changing the todo list. Local
// projects change through their status files; a project on a server through a command over its link, whose next
// state brings the change back.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelHands.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/ProjectListState.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/Todos.hpp"

namespace murvo {

class RemoteHub;

class ProjectWork {
 public:
  // Whether a started session came up.
  using Outcome = std::function<void(bool ok)>;

  // What the project work needs of the rest of the model; each is set by the model that owns it.
  struct Hands {
    std::function<RemoteHub&()> remote;
    // The machine the panel's list is narrowed to; none: every machine.
    std::function<const std::optional<std::string>&()> machineFilter;
    // Starts a new session in a local folder.
    std::function<bool(const std::string& path, Outcome done)> newSession;
    // Reads the sessions and statuses again (the fast refresh), or the folders of the roots (the slow one).
    std::function<void()> refreshFast;
    std::function<void()> refreshSlow;
    // A server refused or could not take an action: the sessions' terminal problem line shows it.
    std::function<void(std::string problem)> noteRemoteProblem;
    // Runs work on the git queue (see RunInBackground).
    RunInBackground onGitQueue;
  };

  ProjectWork(ModelContext& context, const ProjectListState& list, Hands hands);
  ProjectWork(const ProjectWork&) = delete;
  ProjectWork& operator=(const ProjectWork&) = delete;

  // Where the project work announces what it publishes.
  ModelContext& context() const { return context_; }

  // ---- The list ----
  const std::vector<ProjectItem>& items() const { return list_.items(); }
  const std::vector<ProjectRef>& allFolders() const { return list_.allFolders(); }
  // The items the machine filter lets through.
  std::vector<ProjectItem> shownItems() const;
  std::vector<ProjectItem> searchItems(const std::string& query) const;
  std::vector<ProjectRef> searchFolders(const std::string& query) const;
  // The folders a session may be started in, on this computer and on the connected servers.
  std::vector<ProjectRef> startFolders() const;
  // The project and session with this id in the list.
  std::optional<std::pair<const ProjectItem*, const SessionItem*>> findSession(const std::string& id) const;
  // A folder of the list or of the roots that still exists here, or one a connected server lists.
  bool isKnownProject(const std::string& path) const;

  // ---- Machines ----
  const std::string& localMachineName() const { return machineName_; }  // this computer's display name
  std::vector<Machine> machines() const;
  bool multipleMachines() const;
  std::string machineName(const std::string& path) const;
  bool showsMachineBadges() const;
  std::string displayPath(const std::string& path) const;

  // ---- Derived texts ----
  // "2 working · 1 waiting for you · 3 paused" over all items.
  std::string summary() const;
  int attentionCount() const;
  std::string userLabel() const;
  // The account's full name and login name, read once at start.
  const std::optional<std::string>& accountFullName() const { return accountFullName_; }
  const std::string& accountLogin() const { return accountLogin_; }
  std::optional<std::string> userHint(const ProjectItem& item) const;

  // ---- Notes, metrics and git ----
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

  // ---- Actions ----
  // Creates the folder under the first project root and starts a session in it; false when nothing started.
  bool createProject(const std::string& name, Outcome done = {});
  // The folder name a typed name gives (trimmed, each "/" a "-"); none when it is empty, "." or "..".
  static std::optional<std::string> newProjectName(std::string_view typed);
  void setHidden(bool hidden, const ProjectItem& project);
  void removeJob(const ProjectItem& project, const JobItem& job);
  // How a todo edit went: made (saved, or for a server project handed to its connected link), or not, with the
  // problem the user was shown when there is one (an edit the list itself refuses shows none).
  struct TodoChange {
    bool made = false;
    std::optional<std::string> problem;
    explicit operator bool() const { return made; }
  };
  // A server list that changed since `project` was drawn is not overwritten; a local list that another program
  // keeps locked is given up after a moment, so the panel never waits on that program.
  TodoChange changeTodos(const ProjectItem& project, const TodoStore::Change& edit);

 private:
  // The server has reported another todo list for the project than the one `seen` on its card.
  bool serverTodosChanged(const std::string& projectId, const std::vector<TodoItem>& seen) const;

  ModelContext& context_;
  const ProjectListState& list_;
  Hands hands_;
  std::map<std::string, std::size_t> inboxCounts_;
  std::map<std::string, SessionMetrics> metrics_;
  std::map<std::string, GitInfo> git_;
  std::set<std::string> gitLoading_;
  std::string machineName_;
  std::optional<std::string> accountFullName_;  // read once: views ask for the user's label on every redraw
  std::string accountLogin_;
};

}  // namespace murvo
