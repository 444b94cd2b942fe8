// The actions on projects and their work items: a new project folder, marking a project done or active,
// removing a job, changing the todo list and a session's context use. Local projects change through their
// status files; a project on a server through a command over its link, whose next state brings the change back.
#include <algorithm>
#include <filesystem>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/ActionTexts.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/Jobs.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/ProjectResolver.hpp"
#include "WayfellCore/Stores.hpp"

namespace murvo {

namespace fs = std::filesystem;

namespace {

ProjectRef refOf(const ProjectItem& project) { return ProjectRef{project.name, project.path}; }

// The longest the panel waits for another program's hold on a status file: a save holds it for milliseconds, a
// longer hold is a program that hangs, and the panel must not hang with it.
constexpr std::chrono::seconds statusLockPatience{1};

// The folder of a new project named `name` under `root`, or nothing when the name does not stay a plain folder
// name directly inside the root.
std::optional<fs::path> newProjectFolder(const std::string& root, const std::string& name) {
  if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
    return std::nullopt;
  fs::path base = fs::path(root).lexically_normal();
  fs::path folder = (base / name).lexically_normal();
  if (folder.parent_path() != base) return std::nullopt;
  return folder;
}

}  // namespace

std::optional<std::string> AppModel::newProjectName(std::string_view typed) {
  std::string cleaned = Text::trimWhitespaceAndNewlines(typed);
  std::replace(cleaned.begin(), cleaned.end(), '/', '-');
  if (cleaned.empty() || cleaned == "." || cleaned == "..") return std::nullopt;
  return cleaned;
}

bool AppModel::createProject(const std::string& name, Outcome done) {
  auto refuse = [&](const std::optional<std::string>& problem) {
    if (problem) panel_.showToast(*problem);
    if (done) done(false);
    return false;
  };
  if (settings_.config().projectRoots.empty()) return refuse(std::nullopt);
  std::string typed = Text::trimWhitespaceAndNewlines(name);
  if (typed.empty()) return refuse(std::nullopt);
  auto cleaned = newProjectName(typed);
  auto folder = cleaned
                    ? newProjectFolder(ProjectResolver::normalize(settings_.config().projectRoots.front()), *cleaned)
                    : std::nullopt;
  if (!folder) return refuse(L("Ungültiger Projektname: ", "Invalid project name: ") + typed);
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) return refuse(error.message());
  bool started = session_->newSession(folder->string(), std::nullopt, std::move(done));
  refreshSlow();
  return started;
}

void AppModel::setHidden(bool hidden, const ProjectItem& project) {
  if (auto remote = RemotePath::split(project.path)) {
    FeedCommand command(FeedCommand::Kind::murvo, std::nullopt, std::nullopt, std::nullopt,
                        std::vector<std::string>{"status", "--project", remote->path}, std::nullopt,
                        hidden ? R"({"phase": "done"})" : R"({"phase": "active"})");
    if (!remote_->send(command, remote->server)) panel_.showToast(ActionTexts::serverNotConnected());
    return;
  }
  // Changed on the file as it is now: a session may have reported since the last refresh.
  auto at = std::chrono::floor<std::chrono::seconds>(now());
  try {
    StatusStore::update(
        refOf(project),
        [&](ProjectStatus& status) {
          status.phase = hidden ? ProjectPhase::done : ProjectPhase::active;
          status.updatedAt = at;
        },
        at);
  } catch (const std::exception& error) {
    log(std::string("dunmerrow Murvo \u2013 Status nicht gespeichert: ") + error.what());
  }
  refreshFast();
}

void AppModel::removeJob(const ProjectItem& project, const JobItem& job) {
  if (project.id.starts_with("srv-")) {
    panel_.showToast(L("Auf dem Server nicht möglich", "Not possible on the server"));
    return;
  }
  try {
    JobStore::remove(refOf(project), [&](const JobItem& each) { return each.id == job.id; });
  } catch (const std::exception& error) {
    log(std::string("dunmerrow Murvo \u2013 Job nicht entfernt: ") + error.what());
  }
  refreshFast();
}

// The feed replaces a server's whole list and carries no version of it, so an edit is made on the list the user
// saw, and refused when the server has reported a different list since: sending it would overwrite that list.
AppModel::TodoChange AppModel::changeTodos(const ProjectItem& project, const TodoStore::Change& edit) {
  auto refuse = [&](const std::string& problem) {
    panel_.showToast(problem);
    return TodoChange{false, problem};
  };
  if (auto remote = RemotePath::split(project.path)) {
    auto refuseRemote = [&](const std::string& problem) {
      session_->noteRemoteProblem(problem);
      return refuse(problem);
    };
    std::vector<TodoItem> todos = project.status ? project.status->todos : std::vector<TodoItem>{};
    if (serverTodosChanged(project.id, todos)) {
      return refuseRemote(L("Die Aufgabenliste hat sich auf dem Server geändert – bitte noch einmal",
                            "The task list changed on the server – please try again"));
    }
    try {
      edit(todos);
    } catch (const std::exception&) {
      return {};
    }
    FeedCommand command(FeedCommand::Kind::todos, std::nullopt, std::nullopt, remote->path, std::nullopt, std::nullopt,
                        std::nullopt, std::move(todos));
    if (remote_->send(command, remote->server)) return {true};
    return refuseRemote(ActionTexts::serverNotConnected());
  }
  TodoChange change{true};
  try {
    TodoStore::update(refOf(project), edit, std::chrono::floor<std::chrono::seconds>(now()), statusLockPatience);
  } catch (const FileLockBusy&) {
    change = refuse(L("Die Todo-Liste ist gerade von einem anderen Programm gesperrt – bitte noch einmal",
                      "The todo list is locked by another program right now – please try again"));
  } catch (const std::exception&) {
    change.made = false;  // the next refresh shows the list as it is
  }
  refreshFast();
  return change;
}

bool AppModel::serverTodosChanged(const std::string& projectId, const std::vector<TodoItem>& seen) const {
  auto current =
      std::find_if(items().begin(), items().end(), [&](const ProjectItem& item) { return item.id == projectId; });
  if (current == items().end()) return false;
  return (current->status ? current->status->todos : std::vector<TodoItem>{}) != seen;
}

std::optional<double> AppModel::contextPercent(const SessionItem& session) const {
  auto entry = metrics_.find(session.id);
  if (entry == metrics_.end()) return std::nullopt;
  return entry->second.contextPercent;
}

}  // namespace murvo
