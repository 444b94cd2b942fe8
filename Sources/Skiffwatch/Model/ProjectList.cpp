#include "Skiffwatch/Model/ProjectList.hpp"

#include <algorithm>
#include <unordered_map>

#include "WayfellCore/OnePerSession.hpp"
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

// The registry tells a permission prompt the moment it opens, seconds before the hook's notification does.
LiveState registryState(bool busy, const std::optional<std::string>& wait) {
  if (busy) return LiveState::working;
  return waitsForPermission(wait) ? LiveState::permission : LiveState::waiting;
}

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
  static void touch(ProjectItem& item, std::optional<Instant> time) {
    item.lastActivity = later(item.lastActivity, time);
  }
  std::map<std::string, ProjectItem>& all() { return items_; }

 private:
  std::map<std::string, ProjectItem> items_;
};

SessionItem localSession(const ClaudeSession& entry, const ProjectListInputs& in) {
  auto liveIt = in.lives.find(entry.sessionId);
  const LiveRecord* live = liveIt == in.lives.end() ? nullptr : &liveIt->second;
  SessionItem session;
  session.id = entry.sessionId;
  session.pid = entry.pid;
  if (auto tty = in.ttys.find(entry.pid); tty != in.ttys.end()) session.tty = tty->second;
  else if (live) session.tty = live->tty;
  session.state = localSessionState(entry, live);
  session.question = openQuestion(entry.currentWait());
  session.since = entry.statusDate();
  if (!session.since && live) session.since = toInstant(live->updatedAt);
  if (live) session.message = live->message;
  session.started = entry.startDate();
  if (!session.started && live) session.started = instant(live->startedAt);
  session.cwd = entry.cwd;
  session.remoteURL = entry.remoteURL();
  return session;
}

// Each other process goes to the project of the process that stands for its session.
template <class Entry, class Id, class Make>
void addOtherProcesses(const SessionEntries<Entry>& split,
                       const std::unordered_map<std::string_view, ProjectItem*>& itemOf, Id id, Make make) {
  for (const Entry* other : split.others) itemOf.at(id(*other))->otherProcesses.push_back(make(*other));
}

void addLocalSessions(Projects& projects, const ProjectListInputs& in) {
  // Sessions often share a folder: each folder is resolved once.
  std::unordered_map<std::string_view, ProjectRef> resolved;
  auto id = [](const ClaudeSession& e) -> std::string_view { return e.sessionId; };
  auto split = onePerSession(in.sessions, id, [](const ClaudeSession& e) { return e.statusDate(); });
  std::unordered_map<std::string_view, ProjectItem*> itemOf;
  for (const ClaudeSession* found : split.chosen) {
    const ClaudeSession& entry = *found;
    auto [known, added] = resolved.try_emplace(entry.cwd);
    if (added) known->second = ProjectResolver::resolve(entry.cwd, in.projectRoots);
    const ProjectRef& ref = known->second;
    ProjectItem& item = projects.item(ref.path, ref.name);
    item.sessions.push_back(localSession(entry, in));
    itemOf[id(entry)] = &item;
    Projects::touch(item, entry.statusDate());
  }
  addOtherProcesses(split, itemOf, id, [&](const ClaudeSession& entry) { return localSession(entry, in); });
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
  session.question = openQuestion(f.waitingFor);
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
  auto sessionId = [](const FeedSession& f) -> std::string_view { return f.sessionId; };
  auto split = onePerSession(state.sessions, sessionId, [](const FeedSession& f) { return f.statusDate; });
  auto session = [&](const FeedSession& f) {
    auto live = lives.find(f.sessionId);
    return serverSession(f, server, live == lives.end() ? nullptr : live->second);
  };
  std::unordered_map<std::string_view, ProjectItem*> itemOf;
  for (const FeedSession* each : split.chosen) {
    const FeedSession& f = *each;
    ProjectItem& item = projects.item(id(f.projectPath), f.projectName);
    item.sessions.push_back(session(f));
    itemOf[sessionId(f)] = &item;
    Projects::touch(item, instant(f.statusDate));
  }
  addOtherProcesses(split, itemOf, sessionId, session);
  for (const LiveRecord& live : state.lives)
    Projects::touch(projects.item(id(live.projectPath), live.projectName), liveActivity(live));
  for (const ProjectStatus& status : state.statuses) {
    ProjectItem& item = projects.item(id(status.projectPath), status.projectName);
    item.status = status;
    Projects::touch(item, toInstant(status.updatedAt));
  }
  for (const auto& [path, date] : state.recent)
    Projects::touch(projects.item(id(path), lastComponent(path)), toInstant(date));
  for (const auto& [path, steps] : state.planSteps) planSteps[id(path)] = steps;
}

void sortSessions(ProjectItem& item) {
  std::stable_sort(item.sessions.begin(), item.sessions.end(), sessionComesFirst);
}

void completeLocal(ProjectItem& item, const ProjectListInputs& in) {
  if (auto steps = in.fallback.find(item.id); steps != in.fallback.end()) item.fallbackSteps = steps->second;
  if (auto docs = in.docs.find(item.id); docs != in.docs.end()) {
    item.planFile = docs->second.plan;
    item.changelogFile = docs->second.changelog;
  }
  sortSessions(item);
}

// The shared item of `previous` (sorted by id) with this id, if any.
const std::shared_ptr<const ProjectItem>* previousItem(const ServerItems& previous, const std::string& id) {
  auto found = std::lower_bound(
      previous.begin(), previous.end(), id,
      [](const std::shared_ptr<const ProjectItem>& item, const std::string& key) { return item->id < key; });
  return found != previous.end() && (*found)->id == id ? &*found : nullptr;
}

// One entry of the merge: a local project or a server's, with its place in the order.
struct MergeEntry {
  ProjectOrder order;
  ProjectItem* local;                                // a local project, else
  const std::shared_ptr<const ProjectItem>* server;  // a server's
  std::uint64_t idKey = 0;  // orders like the id among the entries of the merge, where `IdKeys` can tell
  const ProjectItem& item() const { return local ? *local : **server; }
};

// Whole numbers that order the ids of a merge like the ids themselves, so that the merge never compares long ids.
// A server's ids all begin with "srv-", its id and ":", so ids of two servers compare like these prefixes, and
// within a server like their place in its part (by id). A local id (a folder path) that does not begin with
// "srv-" compares with every server's id like with "srv-" itself. Where that does not hold (a local id beginning
// with "srv-", two servers with the same prefix) the ids are compared.
class IdKeys {
 public:
  IdKeys(const std::vector<ProjectItem>& local, const std::vector<const RankedItems*>& servers) {
    for (const ProjectItem& item : local) exact_ = exact_ && !item.id.starts_with(serverMark);
    std::vector<std::pair<std::string_view, std::size_t>> prefixes;  // of each server with items
    for (std::size_t s = 0; s < servers.size(); ++s) {
      if (servers[s]->empty()) continue;
      std::string_view id = servers[s]->front().item->id;
      auto split = RemotePath::split(id);
      exact_ = exact_ && split;
      prefixes.emplace_back(split ? id.substr(0, serverMark.size() + split->server.size() + 1) : id, s);
    }
    std::sort(prefixes.begin(), prefixes.end());
    serverGroup_.resize(servers.size());
    for (std::size_t rank = 0; rank < prefixes.size(); ++rank) {
      serverGroup_[prefixes[rank].second] = rank + 1;
      if (rank > 0 && prefixes[rank].first == prefixes[rank - 1].first) exact_ = false;
    }
    afterServers_ = prefixes.size() + 1;
  }
  bool exact() const { return exact_; }
  std::uint64_t local(const ProjectItem& item, std::size_t place) const {
    return key(item.id < serverMark ? 0 : afterServers_, place);
  }
  std::uint64_t server(std::size_t server, std::size_t place) const { return key(serverGroup_[server], place); }

 private:
  static constexpr std::string_view serverMark = "srv-";
  static std::uint64_t key(std::size_t group, std::size_t place) { return std::uint64_t{group} << 32 | place; }

  bool exact_ = true;
  std::vector<std::size_t> serverGroup_;
  std::size_t afterServers_ = 1;
};

// Whether an old entry can stay for a new one: it came from the same server item, or it is equal.
bool keeps(const MergeEntry& entry, const ProjectItem& old, const std::shared_ptr<const ProjectItem>& oldSource) {
  return (entry.server && oldSource == *entry.server) || old == entry.item();
}

// The shown entries of the local projects and of every server in display order. Each server's part is in that
// order already, so only the local projects are sorted, and the parts are interleaved by their heads.
std::vector<MergeEntry> orderedEntries(std::vector<ProjectItem>& local, const std::vector<const RankedItems*>& servers,
                                       const ShowFilter& filter) {
  IdKeys keys(local, servers);
  auto comesFirst = [byKey = keys.exact()](const MergeEntry& a, const MergeEntry& b) {
    if (a.order.state != b.order.state || a.order.activity != b.order.activity || !byKey) return a.order < b.order;
    return a.idKey < b.idKey;
  };
  std::vector<MergeEntry> all;
  using Run = std::pair<std::size_t, std::size_t>;  // a stretch of `all` in display order
  std::vector<Run> runs;
  for (std::size_t i = 0; i < local.size(); ++i)
    if (isShown(local[i], filter)) all.push_back({projectOrder(local[i]), &local[i], nullptr, keys.local(local[i], i)});
  std::sort(all.begin(), all.end(), comesFirst);
  runs.emplace_back(0, all.size());
  for (std::size_t s = 0; s < servers.size(); ++s) {
    std::size_t begin = all.size();
    for (const RankedItem& ranked : *servers[s])
      if (isShown(*ranked.item, filter))
        all.push_back({ranked.order, nullptr, &ranked.item, keys.server(s, ranked.placeById)});
    runs.emplace_back(begin, all.size());
  }
  std::erase_if(runs, [](const Run& run) { return run.first == run.second; });
  auto headComesLater = [&](const Run& a, const Run& b) { return comesFirst(all[b.first], all[a.first]); };
  std::make_heap(runs.begin(), runs.end(), headComesLater);
  std::vector<MergeEntry> merged;
  merged.reserve(all.size());
  while (!runs.empty()) {
    std::pop_heap(runs.begin(), runs.end(), headComesLater);
    Run& run = runs.back();
    merged.push_back(all[run.first++]);
    if (run.first == run.second) runs.pop_back();
    else std::push_heap(runs.begin(), runs.end(), headComesLater);
  }
  return merged;
}

// For each new entry the shown entry it keeps, if any. Most entries stay where they were, so only the others are
// looked up by id.
std::vector<std::optional<std::size_t>> keptEntries(const std::vector<MergeEntry>& entries,
                                                    const std::vector<ProjectItem>& shown, const ServerItems& sources) {
  auto source = [&](std::size_t i) { return i < sources.size() ? sources[i] : nullptr; };
  std::vector<std::optional<std::size_t>> kept(entries.size());
  std::vector<bool> taken(shown.size());
  std::vector<std::size_t> moved;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i < shown.size() && entries[i].server && source(i) == *entries[i].server) {
      taken[i] = true;  // the same server item in the same place: the common case, told apart without a comparison
      kept[i] = i;
    } else if (i < shown.size() && shown[i].id == entries[i].item().id) {
      taken[i] = true;
      if (keeps(entries[i], shown[i], source(i))) kept[i] = i;
    } else {
      moved.push_back(i);
    }
  }
  if (moved.empty()) return kept;
  std::unordered_map<std::string_view, std::size_t> before;
  for (std::size_t j = 0; j < shown.size(); ++j)
    if (!taken[j]) before.emplace(shown[j].id, j);
  for (std::size_t i : moved) {
    auto old = before.find(entries[i].item().id);
    if (old == before.end()) continue;
    if (keeps(entries[i], shown[old->second], source(old->second))) kept[i] = old->second;
    before.erase(old);  // an entry is kept once, even should two projects share an id
  }
  return kept;
}

// Where each of `size` slots goes: a kept entry to its new place, every other slot to one of the places left.
std::vector<std::size_t> placement(const std::vector<std::optional<std::size_t>>& kept, std::size_t size) {
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> target(size, none);
  std::vector<bool> filled(size);
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (kept[i]) {
      target[*kept[i]] = i;
      filled[i] = true;
    }
  std::size_t place = 0;
  for (std::size_t j = 0; j < size; ++j) {
    if (target[j] != none) continue;
    while (filled[place]) ++place;
    target[j] = place++;
  }
  return target;
}

}  // namespace

std::optional<Instant> later(const std::optional<Instant>& a, const std::optional<Instant>& b) {
  if (!a) return b;
  if (!b) return a;
  return *b >= *a ? b : a;
}

LiveState localSessionState(const ClaudeSession& entry, const LiveRecord* live) {
  LiveState base = LiveState::waiting;
  if (entry.status) base = registryState(entry.isBusy(), entry.currentWait());
  else if (live && live->state != LiveState::ended) base = live->state;
  return withPermission(base, live, entry.statusDate());
}

LiveState serverSessionState(const FeedSession& session, const LiveRecord* live) {
  LiveState base = registryState(session.busy, session.waitingFor);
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

bool projectComesFirst(const ProjectItem& a, const ProjectItem& b) { return projectOrder(a) < projectOrder(b); }

ProjectOrder projectOrder(const ProjectItem& item) {
  return {item.displayState(), item.lastActivity.value_or(distantPastInstant()), item.id};
}

bool operator<(const ProjectOrder& a, const ProjectOrder& b) {
  if (a.state != b.state) return a.state < b.state;
  if (a.activity != b.activity) return a.activity > b.activity;
  return a.id < b.id;
}

bool sessionComesFirst(const SessionItem& a, const SessionItem& b) {
  DisplayState stateA = displayState(a.state), stateB = displayState(b.state);
  if (stateA != stateB) return stateA < stateB;
  return a.since.value_or(distantPastInstant()) > b.since.value_or(distantPastInstant());
}

ShowFilter showFilter(const ProjectListInputs& in) {
  // A hand-edited day count far beyond any real window must not overflow the cut-off.
  std::int64_t days = std::clamp<std::int64_t>(in.pausedDays, 0, 1'000'000);
  return {in.onlyActive, in.showAll, in.now - std::chrono::seconds(86400) * days};
}

std::vector<ProjectItem> buildLocalProjects(const ProjectListInputs& in) {
  Projects projects;
  addLocalSessions(projects, in);
  addLocalRecords(projects, in);
  std::vector<ProjectItem> items;
  items.reserve(projects.all().size());
  for (auto& [id, item] : projects.all()) {
    completeLocal(item, in);
    items.push_back(std::move(item));
  }
  return items;
}

ServerItems buildServerProjects(const std::string& server, const FeedState& state, const ServerItems& previous) {
  Projects projects;
  std::map<std::string, std::vector<std::string>> steps;
  addServer(projects, server, state, steps);
  ServerItems items;
  items.reserve(projects.all().size());
  for (auto& [id, item] : projects.all()) {
    if (auto planned = steps.find(id); planned != steps.end()) item.fallbackSteps = planned->second;
    sortSessions(item);
    const auto* before = previousItem(previous, id);
    items.push_back(before && **before == item ? *before : std::make_shared<const ProjectItem>(std::move(item)));
  }
  return items;
}

RankedItems rankServerProjects(const ServerItems& items) {
  RankedItems ranked;
  ranked.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) ranked.push_back({projectOrder(*items[i]), items[i], i});
  std::sort(ranked.begin(), ranked.end(), [](const RankedItem& a, const RankedItem& b) { return a.order < b.order; });
  return ranked;
}

bool mergeProjectList(std::vector<ProjectItem> local, const std::vector<const RankedItems*>& servers,
                      const ShowFilter& filter, std::vector<ProjectItem>& shown, ServerItems& sources) {
  std::vector<MergeEntry> entries = orderedEntries(local, servers, filter);

  std::vector<std::optional<std::size_t>> kept = keptEntries(entries, shown, sources);
  bool changed = entries.size() != shown.size();
  for (std::size_t i = 0; i < entries.size() && !changed; ++i) changed = kept[i] != i;
  // Set in place where it differs: most entries keep their source, and copying each would cost two atomic counts.
  sources.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::shared_ptr<const ProjectItem>* source = entries[i].server;
    if (!source) sources[i].reset();
    else if (sources[i] != *source) sources[i] = *source;
  }
  if (!changed) return false;

  // The kept entries are put in place by swapping, so that the list keeps its storage: a new one of this size would
  // cost the main thread fresh pages on every change.
  std::size_t size = std::max(entries.size(), shown.size());
  shown.resize(size);
  std::vector<std::size_t> target = placement(kept, size);
  for (std::size_t i = 0; i < size; ++i)
    while (target[i] != i) {
      std::size_t j = target[i];
      std::swap(shown[i], shown[j]);
      std::swap(target[i], target[j]);
    }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (kept[i]) continue;
    if (entries[i].local) shown[i] = std::move(*entries[i].local);
    else shown[i] = **entries[i].server;
  }
  shown.resize(entries.size());
  return true;
}

std::vector<ProjectItem> buildProjectList(const ProjectListInputs& in) {
  std::vector<RankedItems> built;
  for (const auto& [server, state] : in.remoteStates)
    built.push_back(rankServerProjects(buildServerProjects(server, *state, {})));
  std::vector<const RankedItems*> servers;
  for (const RankedItems& items : built) servers.push_back(&items);
  std::vector<ProjectItem> shown;
  ServerItems sources;
  mergeProjectList(buildLocalProjects(in), servers, showFilter(in), shown, sources);
  return shown;
}

}  // namespace murvo
