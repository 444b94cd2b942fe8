#include "Skiffwatch/Model/ProjectList.hpp"

#include <algorithm>

#include "WayfellCore/ProjectResolver.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

constexpr auto permissionGrace = 500ms;  // a permission record this much older than the registry still counts
constexpr auto hiddenGrace = std::chrono::seconds(120);  // activity this long after hiding shows a project again

std::string lastComponent(const std::string& path) {
  if (path == "/") return path;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<Instant> instant(const std::optional<Date>& date) {
  if (!date) return std::nullopt;
  return toInstant(*date);
}

// When a live record stopped being current: its end, else its last update.
Instant liveActivity(const LiveRecord& live) { return toInstant(live.endedAt.value_or(live.updatedAt)); }

LiveState withPermission(LiveState base, const LiveRecord* live, std::optional<Instant> statusTime) {
  if (live && live->state == LiveState::permission &&
      toInstant(live->updatedAt) >= statusTime.value_or(distantPastInstant()) - permissionGrace)
    return LiveState::permission;
  return base;
}

// The working map of one rebuild: project id to item, each created by the first source that names it.
class Projects {
 public:
  ProjectItem& item(const std::string& id, const std::string& name) {
    auto [it, added] = items_.try_emplace(id);
    if (added) {
      it->second.id = id;
      it->second.path = id;
      it->second.name = name;
    }
    return it->second;
  }
  static void touch(ProjectItem& item, std::optional<Instant> time) { item.lastActivity = later(item.lastActivity, time); }
  std::map<std::string, ProjectItem>& all() { return items_; }

 private:
  std::map<std::string, ProjectItem> items_;
};

void addLocalSessions(Projects& projects, const ProjectListInputs& in) {
  for (const ClaudeSession& entry : in.sessions) {
    ProjectRef ref = ProjectResolver::resolve(entry.cwd, in.projectRoots);
    auto liveIt = in.lives.find(entry.sessionId);
    const LiveRecord* live = liveIt == in.lives.end() ? nullptr : &liveIt->second;
    SessionItem session;
    session.id = entry.sessionId;
    session.pid = entry.pid;
    if (auto tty = in.ttys.find(entry.pid); tty != in.ttys.end()) session.tty = tty->second;
    else if (live) session.tty = live->tty;
    session.state = localSessionState(entry, live);
    session.since = entry.statusDate();
    if (!session.since && live) session.since = toInstant(live->updatedAt);
    if (live) session.message = live->message;
    session.started = entry.startDate();
    if (!session.started && live) session.started = instant(live->startedAt);
    session.cwd = entry.cwd;
    session.remoteURL = entry.remoteURL();
    ProjectItem& item = projects.item(ref.path, ref.name);
    item.sessions.push_back(std::move(session));
    Projects::touch(item, entry.statusDate());
  }
}

void addLocalRecords(Projects& projects, const ProjectListInputs& in) {
  for (const auto& [id, live] : in.lives)
    Projects::touch(projects.item(live.projectPath, live.projectName), liveActivity(live));
  for (const auto& [path, status] : in.statuses) {
    ProjectItem& item = projects.item(status.projectPath, status.projectName);
    item.status = status;
    Projects::touch(item, toInstant(status.updatedAt));
  }
  for (const auto& [path, date] : in.recent) Projects::touch(projects.item(path, lastComponent(path)), date);
}

SessionItem serverSession(const FeedSession& f, const std::string& server, const LiveRecord* live) {
  SessionItem session;
  session.id = f.sessionId;
  session.pid = f.pid;
  if (f.tmuxPane) session.tty = RemotePath::join(server, *f.tmuxPane);
  session.state = serverSessionState(f, live);
  session.since = instant(f.statusDate);
  if (!session.since && live) session.since = toInstant(live->updatedAt);
  if (live) session.message = live->message;
  session.started = instant(f.started);
  if (!session.started && live) session.started = instant(live->startedAt);
  session.cwd = f.cwd;
  session.remoteURL = f.remoteURL();
  session.server = server;
  session.tmuxSession = f.tmuxSession;
  return session;
}

void addServer(Projects& projects, const std::string& server, const FeedState& state,
               std::map<std::string, std::vector<std::string>>& planSteps) {
  std::map<std::string, const LiveRecord*> lives;
  for (const LiveRecord& live : state.lives) lives.try_emplace(live.sessionId, &live);
  auto id = [&](const std::string& path) { return RemotePath::join(server, path); };
  for (const FeedSession& f : state.sessions) {
    auto live = lives.find(f.sessionId);
    ProjectItem& item = projects.item(id(f.projectPath), f.projectName);
    item.sessions.push_back(serverSession(f, server, live == lives.end() ? nullptr : live->second));
    Projects::touch(item, instant(f.statusDate));
  }
  for (const LiveRecord& live : state.lives)
    Projects::touch(projects.item(id(live.projectPath), live.projectName), liveActivity(live));
  for (const ProjectStatus& status : state.statuses) {
    ProjectItem& item = projects.item(id(status.projectPath), status.projectName);
    item.status = status;
    Projects::touch(item, toInstant(status.updatedAt));
  }
  for (const auto& [path, date] : state.recent) Projects::touch(projects.item(id(path), lastComponent(path)), toInstant(date));
  for (const auto& [path, steps] : state.planSteps) planSteps[id(path)] = steps;
}

void complete(ProjectItem& item, const ProjectListInputs& in, const std::map<std::string, std::vector<std::string>>& serverSteps) {
  if (auto steps = in.fallback.find(item.id); steps != in.fallback.end()) item.fallbackSteps = steps->second;
  else if (auto remote = serverSteps.find(item.id); remote != serverSteps.end()) item.fallbackSteps = remote->second;
  if (auto docs = in.docs.find(item.id); docs != in.docs.end()) {
    item.planFile = docs->second.plan;
    item.changelogFile = docs->second.changelog;
  }
  std::stable_sort(item.sessions.begin(), item.sessions.end(), sessionComesFirst);
}

}  // namespace

std::optional<Instant> later(const std::optional<Instant>& a, const std::optional<Instant>& b) {
  if (!a) return b;
  if (!b) return a;
  return *b >= *a ? b : a;
}

LiveState localSessionState(const ClaudeSession& entry, const LiveRecord* live) {
  LiveState base = LiveState::waiting;
  if (entry.status) base = entry.isBusy() ? LiveState::working : LiveState::waiting;
  else if (live && live->state != LiveState::ended) base = live->state;
  return withPermission(base, live, entry.statusDate());
}

LiveState serverSessionState(const FeedSession& session, const LiveRecord* live) {
  LiveState base = session.busy ? LiveState::working : LiveState::waiting;
  if (!session.hasStatus && live && live->state != LiveState::ended) base = live->state;
  return withPermission(base, live, instant(session.statusDate));
}

bool isShown(const ProjectItem& item, const ShowFilter& filter) {
  if (!item.sessions.empty()) return true;
  if (filter.onlyActive) return false;
  if (filter.showAll) return true;
  Instant activity = item.lastActivity.value_or(distantPastInstant());
  const auto& status = item.status;
  if (status && status->phase == ProjectPhase::waiting) return true;
  if (status && status->phase == ProjectPhase::done)
    return activity > toInstant(status->updatedAt) + hiddenGrace && activity > filter.cutoff;
  if (status && (status->waitingFor || !status->nextSteps.empty())) return true;
  return activity > filter.cutoff && !item.fallbackSteps.empty();
}

bool projectComesFirst(const ProjectItem& a, const ProjectItem& b) {
  DisplayState sa = a.displayState(), sb = b.displayState();
  if (sa != sb) return sa < sb;
  Instant la = a.lastActivity.value_or(distantPastInstant()), lb = b.lastActivity.value_or(distantPastInstant());
  if (la != lb) return la > lb;
  return a.id < b.id;
}

bool sessionComesFirst(const SessionItem& a, const SessionItem& b) {
  Instant sa = a.since.value_or(distantPastInstant()), sb = b.since.value_or(distantPastInstant());
  if (sa != sb) return sa > sb;
  return a.id < b.id;
}

std::vector<ProjectItem> buildProjectList(const ProjectListInputs& in) {
  Projects projects;
  addLocalSessions(projects, in);
  addLocalRecords(projects, in);
  std::map<std::string, std::vector<std::string>> serverSteps;
  for (const auto& [server, state] : in.remoteStates) addServer(projects, server, state, serverSteps);

  // A hand-edited day count far beyond any real window must not overflow the cut-off.
  std::int64_t days = std::clamp<std::int64_t>(in.pausedDays, 0, 1'000'000);
  ShowFilter filter{in.onlyActive, in.showAll, in.now - std::chrono::seconds(86400) * days};
  std::vector<ProjectItem> list;
  list.reserve(projects.all().size());
  for (auto& [id, item] : projects.all()) {
    complete(item, in, serverSteps);
    if (isShown(item, filter)) list.push_back(std::move(item));
  }
  std::stable_sort(list.begin(), list.end(), projectComesFirst);
  return list;
}

}  // namespace murvo
