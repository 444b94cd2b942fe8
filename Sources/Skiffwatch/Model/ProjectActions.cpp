#include "Skiffwatch/Model/ProjectActions.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/ActionTexts.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/Jobs.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/ProjectResolver.hpp"
#include "WayfellCore/Stores.hpp"

namespace murvo {

namespace fs = std::filesystem;

namespace {

// The longest the panel waits for another program's hold on a status file: a save holds it for milliseconds, a
// longer hold is a program that hangs, and the panel must not hang with it.
constexpr std::chrono::seconds statusLockPatience{1};

ProjectRef refOf(const ProjectItem& project) { return ProjectRef{project.name, project.path}; }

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

ProjectActions::ProjectActions(ModelContext& context, const ProjectListState& list, Hands hands)
    : context_(context), list_(list), hands_(std::move(hands)) {}

std::optional<std::string> ProjectActions::newProjectName(std::string_view typed) {
  std::string cleaned = Text::trimWhitespaceAndNewlines(typed);
  std::replace(cleaned.begin(), cleaned.end(), '/', '-');
  if (cleaned.empty() || cleaned == "." || cleaned == "..") return std::nullopt;
  return cleaned;
}

bool ProjectActions::createProject(const std::string& name, Outcome done) {
  auto refuse = [&](const std::optional<std::string>& problem) {
    if (problem) context_.toast(*problem);
    if (done) done(false);
    return false;
  };
  const WayfellConfig& config = context_.config();
  if (config.projectRoots.empty()) return refuse(std::nullopt);
  std::string typed = Text::trimWhitespaceAndNewlines(name);
  if (typed.empty()) return refuse(std::nullopt);
  auto cleaned = newProjectName(typed);
  auto folder =
      cleaned ? newProjectFolder(ProjectResolver::normalize(config.projectRoots.front()), *cleaned) : std::nullopt;
  if (!folder) return refuse(L("Ungültiger Projektname: ", "Invalid project name: ") + typed);
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) return refuse(error.message());
  bool started = hands_.newSession(folder->string(), std::move(done));
  hands_.refreshSlow();
  return started;
}

void ProjectActions::setHidden(bool hidden, const ProjectItem& project) {
  if (auto remote = RemotePath::split(project.path)) {
    FeedCommand command(FeedCommand::Kind::murvo, std::nullopt, std::nullopt, std::nullopt,
                        std::vector<std::string>{"status", "--project", remote->path}, std::nullopt,
                        hidden ? R"({"phase": "done"})" : R"({"phase": "active"})");
    auto answered = [this](const FeedResult& result) {
      if (!result.ok) context_.toast(L("Status nicht gespeichert: ", "Status not saved: ") + result.message);
    };
    if (!hands_.remote().send(command, remote->server, answered)) context_.toast(ActionTexts::serverNotConnected());
    return;
  }
  // Changed on the file as it is now: a session may have reported since the last refresh.
  auto at = wholeSeconds(context_.now());
  try {
    StatusStore::update(
        refOf(project),
        [&](ProjectStatus& status) {
          status.phase = hidden ? ProjectPhase::done : ProjectPhase::active;
          status.updatedAt = at;
        },
        at);
  } catch (const std::exception& error) {
    context_.log(std::string("dunmerrow Murvo \u2013 Status nicht gespeichert: ") + error.what());
  }
  hands_.refreshFast();
}

void ProjectActions::removeJob(const ProjectItem& project, const JobItem& job) {
  if (project.id.starts_with("srv-")) {
    context_.toast(L("Auf dem Server nicht möglich", "Not possible on the server"));
    return;
  }
  try {
    JobStore::remove(refOf(project), [&](const JobItem& each) { return each.id == job.id; });
  } catch (const std::exception& error) {
    context_.log(std::string("dunmerrow Murvo \u2013 Job nicht entfernt: ") + error.what());
  }
  hands_.refreshFast();
}

// The feed replaces a server's whole list and carries no version of it, so an edit is made on the list the user
// saw, and refused when the server has reported a different list since: sending it would overwrite that list.
ProjectActions::TodoChange ProjectActions::changeTodos(const ProjectItem& project, const TodoStore::Change& edit) {
  auto refuse = [&](const std::string& problem) {
    context_.toast(problem);
    return TodoChange{false, problem};
  };
  if (auto remote = RemotePath::split(project.path)) {
    auto refuseRemote = [&](const std::string& problem) {
      hands_.noteRemoteProblem(problem);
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
    // The server's refusal, or its silence, is shown: the list is not saved then.
    auto answered = [this](const FeedResult& result) {
      if (result.ok) return;
      std::string problem = L("Todo-Liste nicht gespeichert: ", "Todo list not saved: ") + result.message;
      hands_.noteRemoteProblem(problem);
      context_.toast(problem);
    };
    if (hands_.remote().send(command, remote->server, answered)) return {true};
    return refuseRemote(ActionTexts::serverNotConnected());
  }
  TodoChange change{true};
  bool editRefused = false;  // the edit itself refused the list: the next refresh shows the list as it is
  auto guardedEdit = [&](std::vector<TodoItem>& todos) {
    try {
      edit(todos);
    } catch (...) {
      editRefused = true;
      throw;
    }
  };
  try {
    TodoStore::update(refOf(project), guardedEdit, wholeSeconds(context_.now()), statusLockPatience);
  } catch (const FileLockBusy&) {
    change = refuse(L("Die Todo-Liste ist gerade von einem anderen Programm gesperrt – bitte noch einmal",
                      "The todo list is locked by another program right now – please try again"));
  } catch (const std::exception& error) {
    change = editRefused ? TodoChange{}
                         : refuse(L("Todo-Liste nicht gespeichert: ", "Todo list not saved: ") + error.what());
  }
  hands_.refreshFast();
  return change;
}

bool ProjectActions::serverTodosChanged(const std::string& projectId, const std::vector<TodoItem>& seen) const {
  auto current = std::find_if(list_.items().begin(), list_.items().end(),
                              [&](const ProjectItem& item) { return item.id == projectId; });
  if (current == list_.items().end()) return false;
  return (current->status ? current->status->todos : std::vector<TodoItem>{}) != seen;
}

}  // namespace murvo
