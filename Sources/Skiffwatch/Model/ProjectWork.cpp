#include "Skiffwatch/Model/ProjectWork.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "Base/System.hpp"
#include "Base/Text.hpp"
#include "Skiffwatch/Model/ActionTexts.hpp"
#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "Skiffwatch/Model/Machines.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/Inbox.hpp"
#include "WayfellCore/Jobs.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProjectResolver.hpp"
#include "WayfellCore/Stores.hpp"

namespace murvo {

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Age below which `loadGit` keeps a known result unless it is forced.
constexpr auto gitFreshFor = 60s;

// The longest the panel waits for another program's hold on a status file: a save holds it for milliseconds, a
// longer hold is a program that hangs, and the panel must not hang with it.
constexpr std::chrono::seconds statusLockPatience{1};

ProjectRef refOf(const ProjectItem& project) { return ProjectRef{project.name, project.path}; }

// The folder of a new project named `name` under `root`, or nothing when the name does not stay a plain folder
// name directly inside the root.
std::optional<fs::path> newProjectFolder(const std::string& root, const std::string& name) {
  // A slash would name a nested folder, and a NUL byte would cut the path short once it reaches
  // the system as a C string.
  if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
    return std::nullopt;
  // The root must come without a trailing slash: "/w/" keeps its slash when normalized, while the
  // parent of "/w/x" is "/w", so the comparison below would refuse the name.
  fs::path base = fs::path(root).lexically_normal();
  fs::path folder = (base / name).lexically_normal();
  if (folder.parent_path() != base) return std::nullopt;
  return folder;
}

}  // namespace

ProjectWork::ProjectWork(ModelContext& context, const ProjectListState& list, Hands hands)
    : context_(context),
      list_(list),
      hands_(std::move(hands)),
      machineName_(machineDisplayName(givenHostName(), Paths::isDemo())),
      accountFullName_(L10n::systemFullName()) {
  // The login name falls back to the USER variable, then to an empty string. It is read once here,
  // so `userLabel` needs no system lookup on each call.
  auto account = System::currentUser();
  accountLogin_ = account ? account->name : System::environment("USER").value_or("");
}

// ---- The list ----

std::vector<ProjectItem> ProjectWork::shownItems() const {
  // The result is a new vector on each call, so pointers into it last only as long as the caller
  // keeps it.
  return murvo::shownItems(items(), context_.config().servers, hands_.machineFilter(), machines());
}

std::vector<ProjectItem> ProjectWork::searchItems(const std::string& query) const {
  return murvo::searchItems(items(), query);
}

std::vector<ProjectRef> ProjectWork::searchFolders(const std::string& query) const {
  return murvo::searchFolders(startFolders(), items(), query);
}

std::vector<ProjectRef> ProjectWork::startFolders() const { return murvo::startFolders(allFolders(), hands_.remote()); }

std::optional<std::pair<const ProjectItem*, const SessionItem*>> ProjectWork::findSession(const std::string& id) const {
  // Only the id is compared, across all projects, so when two projects hold a session with the
  // same id the first in list order wins.
  for (const ProjectItem& project : items())
    for (const SessionItem& session : project.sessions)
      if (session.id == id) return std::pair{&project, &session};
  return std::nullopt;
}

bool ProjectWork::isKnownProject(const std::string& path) const {
  auto isItem = [&] {
    return std::any_of(items().begin(), items().end(), [&](const ProjectItem& item) { return item.path == path; });
  };
  if (auto remote = RemotePath::split(path)) {
    const RemoteHub& hub = hands_.remote();
    // An unconnected server's path is refused even if the project is still listed.
    if (!hub.isConnected(remote->server)) return false;
    if (isItem()) return true;
    auto state = hub.states().find(remote->server);
    if (state == hub.states().end()) return false;
    const auto& folders = state->second->folders;
    // Feed folders carry the server's own path, without the server part that `isItem` compares
    // along with it.
    return std::any_of(folders.begin(), folders.end(), [&](const FeedFolder& f) { return f.path == remote->path; });
  }
  std::error_code error;
  // Existence is checked before the list, so a folder deleted since the last refresh is not known
  // any more; a read error counts as not existing.
  if (!fs::is_directory(path, error)) return false;
  return isItem() ||
         std::any_of(allFolders().begin(), allFolders().end(), [&](const ProjectRef& f) { return f.path == path; });
}

// ---- Machines ----

std::vector<Machine> ProjectWork::machines() const {
  return murvo::machines(machineName_, context_.config().servers, hands_.remote());
}

bool ProjectWork::multipleMachines() const { return murvo::multipleMachines(context_.config().servers); }

std::string ProjectWork::machineName(const std::string& path) const {
  return murvo::machineName(path, machineName_, hands_.remote());
}

bool ProjectWork::showsMachineBadges() const {
  return murvo::showsMachineBadges(context_.config().servers, hands_.machineFilter(), machines());
}

std::string ProjectWork::displayPath(const std::string& path) const {
  return murvo::displayPath(path, hands_.remote());
}

// ---- Derived texts ----

std::string ProjectWork::summary() const { return summaryText(items()); }

int ProjectWork::attentionCount() const { return murvo::attentionCount(items()); }

std::string ProjectWork::userLabel() const {
  return murvo::userLabel(context_.config().userName, accountFullName_, accountLogin_);
}

std::optional<std::string> ProjectWork::userHint(const ProjectItem& item) const { return murvo::userHint(item); }

// ---- Notes, metrics and git ----

std::size_t ProjectWork::inboxCount(const ProjectItem& item) const {
  std::string key = inboxKey(item);
  if (auto remote = RemotePath::split(item.path)) {
    // A server counts its own notes and keys them by its own project key.
    const RemoteHub& hub = hands_.remote();
    auto state = hub.states().find(remote->server);
    if (state == hub.states().end()) return 0;
    auto count = state->second->inbox.find(key);
    // Clamped before the cast: a reported -1 would otherwise turn into a huge unsigned count.
    return count == state->second->inbox.end() ? 0 : static_cast<std::size_t>(std::max<std::int64_t>(count->second, 0));
  }
  auto count = inboxCounts_.find(key);
  return count == inboxCounts_.end() ? 0 : count->second;
}

// Reads the counts on the calling thread; a caller that already has them uses `setInboxCounts`.
void ProjectWork::reloadInboxCounts() { setInboxCounts(InboxStore::counts()); }

void ProjectWork::setInboxCounts(std::map<std::string, std::size_t> counts) {
  context_.publishIfChanged(inboxCounts_, std::move(counts), ModelValue::inboxCounts);
}

void ProjectWork::setMetrics(std::map<std::string, SessionMetrics> metrics) {
  context_.publishIfChanged(metrics_, std::move(metrics), ModelValue::metrics);
}

std::optional<double> ProjectWork::contextPercent(const SessionItem& session) const {
  auto entry = metrics_.find(session.id);
  if (entry == metrics_.end()) return std::nullopt;
  return entry->second.contextPercent;
}

void ProjectWork::loadGit(const std::string& path, bool force) {
  // A server project's id is no local folder; its git state comes with the server's feed.
  if (RemotePath::split(path)) return;
  // Forcing skips only the age check; the guard against a second load of the same path still
  // holds.
  if (!force) {
    auto known = git_.find(path);
    // A result loaded at 12:00:00 is kept at 12:00:59 and loaded again from 12:01:00 on, since 60
    // s is not below 60 s.
    if (known != git_.end() && context_.now() - toInstant(known->second.loadedAt) < gitFreshFor) return;
  }
  // The insert fails when the path is already loading, and that running load will deliver the
  // result for this call too.
  if (!gitLoading_.insert(path).second) return;
  context_.publish(ModelValue::gitLoading);
  // Shared by the two callbacks: the first fills it on the git queue, the second moves it into the
  // cache.
  auto info = std::make_shared<GitInfo>();
  hands_.onGitQueue([path, info] { *info = GitReader::load(path); },
                    [this, path, info](bool finished) {
                      // An unfinished load leaves the former entry in place.
                      if (finished) {
                        // Measured by the model's clock, as the 60-second rule is.
                        info->loadedAt = wholeSeconds(context_.now());
                        git_[path] = std::move(*info);
                        context_.publish(ModelValue::git);
                      }
                      // Done on both outcomes; a path left in the set would never be loaded again.
                      gitLoading_.erase(path);
                      context_.publish(ModelValue::gitLoading);
                    });
}

// ---- Actions ----

std::optional<std::string> ProjectWork::newProjectName(std::string_view typed) {
  std::string cleaned = Text::trimWhitespaceAndNewlines(typed);
  // Slashes are replaced before the checks, so " a/b " becomes "a-b" and a lone "/" becomes the
  // valid name "-", while ".." is refused.
  std::replace(cleaned.begin(), cleaned.end(), '/', '-');
  if (cleaned.empty() || cleaned == "." || cleaned == "..") return std::nullopt;
  return cleaned;
}

bool ProjectWork::createProject(const std::string& name, Outcome done) {
  // Each refusal reports false to `done` as well as to the caller. It must not be used once `done`
  // has been moved into `newSession`.
  auto refuse = [&](const std::optional<std::string>& problem) {
    if (problem) context_.toast(*problem);
    if (done) done(false);
    return false;
  };
  const WayfellConfig& config = context_.config();
  // A missing root and a blank name are refused without a toast.
  if (config.projectRoots.empty()) return refuse(std::nullopt);
  std::string typed = Text::trimWhitespaceAndNewlines(name);
  if (typed.empty()) return refuse(std::nullopt);
  auto cleaned = newProjectName(typed);
  // New projects go under the first configured root only.
  auto folder =
      cleaned ? newProjectFolder(ProjectResolver::normalize(config.projectRoots.front()), *cleaned) : std::nullopt;
  if (!folder) return refuse(L("Ungültiger Projektname: ", "Invalid project name: ") + typed);
  std::error_code error;
  // An existing folder is no error, so typing the name of an existing project starts a session in
  // it.
  fs::create_directories(*folder, error);
  if (error) return refuse(error.message());
  // From here on `newSession` holds `done`, so the outcome is not reported here a second time.
  bool started = hands_.newSession(folder->string(), std::move(done));
  hands_.refreshSlow();
  return started;
}

void ProjectWork::setHidden(bool hidden, const ProjectItem& project) {
  // The server changes its own status, so nothing is written here; only a failed send is told to
  // the user.
  if (auto remote = RemotePath::split(project.path)) {
    FeedCommand command(FeedCommand::Kind::murvo, std::nullopt, std::nullopt, std::nullopt,
                        std::vector<std::string>{"status", "--project", remote->path}, std::nullopt,
                        hidden ? R"({"phase": "done"})" : R"({"phase": "active"})");
    if (!hands_.remote().send(command, remote->server)) context_.toast(ActionTexts::serverNotConnected());
    return;
  }
  // Changed on the file as it is now: a session may have reported since the last refresh.
  auto at = wholeSeconds(context_.now());
  try {
    StatusStore::update(
        refOf(project),
        [&](ProjectStatus& status) {
          // Hiding is stored as a phase, not as a flag of its own: showing a project again makes
          // it active, whatever phase it had before.
          status.phase = hidden ? ProjectPhase::done : ProjectPhase::active;
          status.updatedAt = at;
        },
        at);
  } catch (const std::exception& error) {
    context_.log(std::string("dunmerrow Murvo \u2013 Status nicht gespeichert: ") + error.what());
  }
  // Also asked for after a failed save.
  hands_.refreshFast();
}

void ProjectWork::removeJob(const ProjectItem& project, const JobItem& job) {
  // Server projects are told by their id prefix here, not by splitting the path.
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
ProjectWork::TodoChange ProjectWork::changeTodos(const ProjectItem& project, const TodoStore::Change& edit) {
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
    // If the user saw tasks A and B and the list now holds only A, the edit stops here instead of
    // bringing B back.
    if (serverTodosChanged(project.id, todos)) {
      return refuseRemote(L("Die Aufgabenliste hat sich auf dem Server geändert – bitte noch einmal",
                            "The task list changed on the server – please try again"));
    }
    try {
      // Works on a local copy, so an edit that throws sends nothing.
      edit(todos);
    } catch (const std::exception&) {
      return {};
    }
    FeedCommand command(FeedCommand::Kind::todos, std::nullopt, std::nullopt, remote->path, std::nullopt, std::nullopt,
                        std::nullopt, std::move(todos));
    if (hands_.remote().send(command, remote->server)) return {true};
    return refuseRemote(ActionTexts::serverNotConnected());
  }
  TodoChange change{true};
  bool editRefused = false;  // the edit itself refused the list: the next refresh shows the list as it is
  // Notes that the exception came from the edit and passes it on, so the store still sees the
  // failure and the handler below can tell it from a failed save.
  auto guardedEdit = [&](std::vector<TodoItem>& todos) {
    try {
      edit(todos);
    } catch (...) {
      editRefused = true;
      throw;
    }
  };
  try {
    // Can block the caller for up to the one second of `statusLockPatience`.
    TodoStore::update(refOf(project), guardedEdit, wholeSeconds(context_.now()), statusLockPatience);
  } catch (const FileLockBusy&) {
    // Caught apart from other errors because trying again is likely to help.
    change = refuse(L("Die Todo-Liste ist gerade von einem anderen Programm gesperrt – bitte noch einmal",
                      "The todo list is locked by another program right now – please try again"));
  } catch (const std::exception& error) {
    // A refused edit stays silent here, while a failed save is shown with its reason.
    change = editRefused ? TodoChange{}
                         : refuse(L("Todo-Liste nicht gespeichert: ", "Todo list not saved: ") + error.what());
  }
  hands_.refreshFast();
  return change;
}

bool ProjectWork::serverTodosChanged(const std::string& projectId, const std::vector<TodoItem>& seen) const {
  auto current =
      std::find_if(items().begin(), items().end(), [&](const ProjectItem& item) { return item.id == projectId; });
  // With the project gone from the list there is nothing newer to compare with, so the edit goes
  // ahead.
  if (current == items().end()) return false;
  // A project without a status counts as having an empty list, the same as in `changeTodos`, so
  // the two sides compare equal.
  return (current->status ? current->status->todos : std::vector<TodoItem>{}) != seen;
}

}  // namespace murvo
