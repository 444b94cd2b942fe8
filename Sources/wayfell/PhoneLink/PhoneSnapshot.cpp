/*
 * Builds the document a phone shows from the feed's state and the agent's additions. Sessions,
 * live records, project statuses and recent folders are first merged into one item per path; items
 * with nothing running, pending or recent are dropped, the rest sorted by urgency and mapped to
 * projects. Unlisted folders, usage and recent results follow. The lookups by project use the same
 * rules for state and order, so they agree with what the snapshot lists. Items and lookups hold
 * pointers into the feed's state, which must outlive them.
 */
#include "wayfell/PhoneLink/PhoneSnapshot.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <unordered_map>

#include "Base/Text.hpp"
#include "PhoneBuild/MobileMapping.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/OnePerSession.hpp"

namespace murvo::MobileBuild {
namespace {

// Milliseconds, so that the distant past of the records stays representable.
using Time = std::chrono::sys_time<std::chrono::milliseconds>;
using std::chrono::seconds;

constexpr seconds doneGrace{120};

// The usage history lives for the whole process; only the state loop builds, so it needs no lock.
MobileMapping::UsageForecasts forecasts;

// One project while its sources are merged; `last` is the newest date that any of them gave.
struct Item {
  std::string path;
  std::string name;
  std::vector<MobileSession> sessions;
  const ProjectStatus* status = nullptr;
  std::optional<Date> last;
  std::vector<std::string> steps;

  // Running sessions outrank the stored status. The smallest enum value is taken, so MobileState
  // has to be declared from most to least urgent. Without sessions, a set `waitingFor` counts as
  // waiting in the phases other than done.
  MobileState state() const {
    if (!sessions.empty()) {
      return std::min_element(sessions.begin(), sessions.end(),
                              [](const auto& a, const auto& b) { return a.state < b.state; })
          ->state;
    }
    if (!status) return MobileState::paused;
    if (status->phase == ProjectPhase::waiting) return MobileState::waitingExternal;
    if (status->phase == ProjectPhase::done) return MobileState::done;
    return status->waitingFor ? MobileState::waitingExternal : MobileState::paused;
  }

  Date lastOrPast() const { return last.value_or(distantPast()); }

  void see(std::optional<Date> date) {
    if (date && (!last || *date > *last)) last = date;
  }
};

// A configured name is used unless it is empty; otherwise the login name gets a capital first
// letter, `anna` becoming `Anna`. The rest is cut by the size of the original prefix, as the
// uppercased one may take a different number of bytes.
std::optional<std::string> userName(const WayfellConfig& config) {
  if (config.userName && !config.userName->empty()) return config.userName;
  const char* user = std::getenv("USER");
  if (!user) return std::nullopt;
  std::string name = user;
  return Text::uppercased(Text::prefix(name, 1)) + name.substr(Text::prefix(name, 1).size());
}

// The session's own dates go first; the live record fills in when they are missing.
MobileSession phoneSession(const FeedSession& session, const LiveRecord* live, const Extras& extras) {
  MobileSession out(session.sessionId, sessionState(session, live));
  if (session.statusDate) {
    out.since = *session.statusDate;
  } else if (live) {
    out.since = live->updatedAt;
  }
  if (session.started) {
    out.started = *session.started;
  } else if (live && live->startedAt) {
    out.started = *live->startedAt;
  }
  out.remoteURL = session.remoteURL();
  if (live) out.message = live->message;
  if (auto it = extras.ending.find(session.sessionId); it != extras.ending.end()) out.ending = it->second;
  if (extras.compactQueued.contains(session.sessionId)) out.compactQueued = true;
  return out;
}

// The most urgent first, as the project's state takes it, so that its first session is the one it shows; the
// newest first within one state.
bool shownBefore(const MobileSession& a, const MobileSession& b) {
  if (a.state != b.state) return a.state < b.state;
  // A session without a date counts as extremely old and comes last within its state.
  return a.since.value_or(MobileDate::sinceUnix(-1e18)) > b.since.value_or(MobileDate::sinceUnix(-1e18));
}

// When two records share an id, the first is kept.
std::unordered_map<std::string, const LiveRecord*> livesById(const FeedState& state) {
  std::unordered_map<std::string, const LiveRecord*> lives;
  for (const auto& live : state.lives) lives.try_emplace(live.sessionId, &live);
  return lives;
}

const LiveRecord* liveOf(const FeedSession& session, const std::unordered_map<std::string, const LiveRecord*>& lives) {
  auto found = lives.find(session.sessionId);
  return found == lives.end() ? nullptr : found->second;
}

// Collects the items of every project the state mentions, keyed by path, in the order they first appear.
std::vector<Item> collectItems(const FeedState& state, const Extras& extras) {
  std::vector<Item> items;
  std::unordered_map<std::string, std::size_t> index;
  // The reference is good until the next call that adds a project, because growing the vector may
  // move its items; the index holds positions for the same reason. The name given first for a path
  // stays.
  auto item = [&](const std::string& path, const std::string& name) -> Item& {
    auto [it, added] = index.try_emplace(path, items.size());
    if (added) items.push_back(Item{path, name, {}, nullptr, std::nullopt, {}});
    return items[it->second];
  };

  auto lives = livesById(state);
  for (const FeedSession* session : shownSessions(state)) {
    Item& target = item(session->projectPath, session->projectName);
    target.sessions.push_back(phoneSession(*session, liveOf(*session, lives), extras));
    target.see(session->statusDate);
  }
  // Live records add a project and a date but no session; those come from the loop above alone.
  for (const auto& live : state.lives)
    item(live.projectPath, live.projectName).see(live.endedAt.value_or(live.updatedAt));
  for (const auto& status : state.statuses) {
    Item& target = item(status.projectPath, status.projectName);
    target.status = &status;
    target.see(status.updatedAt);
  }
  for (const auto& [path, date] : state.recent) {
    item(path, std::filesystem::path(path).filename().string()).see(date);
  }

  for (auto& entry : items) {
    if (auto steps = state.planSteps.find(entry.path); steps != state.planSteps.end()) entry.steps = steps->second;
    std::stable_sort(entry.sessions.begin(), entry.sessions.end(), shownBefore);
  }
  return items;
}

// Decides whether a project is listed: with a running session in every case, else by its status,
// its age and its open steps.
bool isKept(const Item& item, Time cutoff) {
  if (!item.sessions.empty()) return true;
  Time last = item.lastOrPast();
  const ProjectStatus* status = item.status;
  // A finished project is listed again when something happened more than 120 seconds after its
  // status. With a status at 12:00:00, activity at 12:01:30 leaves it hidden, while activity at
  // 12:05:00 lists it if that is also newer than the cutoff.
  if (status && status->phase == ProjectPhase::done) return last > status->updatedAt + doneGrace && last > cutoff;
  // Pending work is kept however old it is; the projects left after this need both recent activity
  // and plan steps.
  if (status && (status->phase == ProjectPhase::waiting || status->waitingFor || !status->nextSteps.empty())) {
    return true;
  }
  return last > cutoff && !item.steps.empty();
}

MobileProject project(const Item& item, const std::string& machine) {
  MobileMapping::ProjectInput input{item.path,   item.name,    item.state(),
                                    item.status, &item.steps,  item.status ? item.status->userAction : std::nullopt,
                                    item.last,   item.sessions};
  // An empty hint counts as none, so a project at a permission prompt still shows what to do.
  if ((!input.hint || input.hint->empty()) && input.state == MobileState::permission) {
    input.hint = L("Freigabe im Terminal erteilen", "Grant the approval in the terminal");
  }
  MobileProject out = MobileMapping::project(input);
  out.machine = machine;
  return out;
}

}  // namespace

MobileState sessionState(const FeedSession& session, const LiveRecord* live) {
  Time statusDate = session.statusDate.value_or(distantPast());
  // A permission record may be up to half a second older than the status and still count: for a
  // status at 10:00:00.400 the limit is 09:59:59.900, so a record from 10:00:00.000 passes. Any
  // older one has been overtaken by the status. Without a status date the limit lies in the
  // distant past.
  if (live && live->state == LiveState::permission &&
      Time(live->updatedAt) >= statusDate - std::chrono::milliseconds(500)) {
    return MobileState::permission;
  }
  // The registry tells a permission prompt the moment it opens, seconds before the hook's notification does.
  LiveState base = session.busy                             ? LiveState::working
                   : waitsForPermission(session.waitingFor) ? LiveState::permission
                                                            : LiveState::waiting;
  // A session that has no status takes the live record's state; `ended` is passed over, and the
  // state worked out above stays.
  if (!session.hasStatus && live && live->state != LiveState::ended) base = live->state;
  return MobileMapping::sessionState(base);
}

// Empty Extras are enough, since they affect neither the state nor the date.
std::optional<MobileDate> approvalAskedSince(const FeedState& state, const FeedSession& session) {
  MobileSession shown = phoneSession(session, liveOf(session, livesById(state)), Extras{});
  if (shown.state != MobileState::permission) return std::nullopt;
  return shown.since;
}

std::vector<const FeedSession*> shownSessions(const FeedState& state) {
  auto id = [](const FeedSession& session) -> std::string_view { return session.sessionId; };
  return onePerSession(state.sessions, id, [](const FeedSession& session) { return session.statusDate; }).chosen;
}

const FeedSession* shownSession(const FeedState& state, const std::string& projectPath, const std::string& id) {
  for (const FeedSession* session : shownSessions(state))
    if (session->projectPath == projectPath && session->sessionId == id) return session;
  return nullptr;
}

const FeedSession* firstSession(const FeedState& state, const std::string& projectPath) {
  auto lives = livesById(state);
  const FeedSession* first = nullptr;
  std::optional<MobileSession> shown;
  for (const FeedSession* session : shownSessions(state)) {
    if (session->projectPath != projectPath) continue;
    MobileSession candidate = phoneSession(*session, liveOf(*session, lives), Extras{});
    // Replaced just when the candidate sorts strictly before it, so the earliest of equals stays,
    // as with the stable sort in collectItems.
    if (!shown || shownBefore(candidate, *shown)) {
      first = session;
      shown = std::move(candidate);
    }
  }
  return first;
}

MobileSnapshot snapshot(const FeedState& state, const Extras& extras, std::chrono::system_clock::time_point at) {
  Time now = std::chrono::floor<std::chrono::milliseconds>(at);
  WayfellConfig config = WayfellConfig::load();
  MobileSnapshot out(extras.machineId, extras.name, std::string(Brand::version), now, extras.permissions);
  out.userName = userName(config);
  out.machines = std::vector<MobileMachine>{
      MobileMachine{extras.machineId, extras.name, MobileMachine::Kind::server, std::nullopt, true, extras.tmux}};

  // With 7 days configured this lies 7 * 86400 = 604800 seconds before now.
  Time cutoff = now - seconds(config.pausedDays * 86400);
  std::vector<Item> items = collectItems(state, extras);
  std::erase_if(items, [&](const Item& item) { return !isKept(item, cutoff); });
  // The same order as among a project's sessions: urgency, then the newest; projects without a
  // date come last in their state.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    MobileState sa = a.state(), sb = b.state();
    if (sa != sb) return sa < sb;
    return a.lastOrPast() > b.lastOrPast();
  });
  for (const auto& item : items) out.projects.push_back(project(item, extras.machineId));

  for (const auto& folder : state.folders) {
    // Compared with the projects really listed, so the folder of a project dropped above still
    // appears here.
    bool isProject =
        std::any_of(out.projects.begin(), out.projects.end(), [&](const auto& p) { return p.id == folder.path; });
    if (!isProject) out.folders.push_back(MobileFolder{folder.name, folder.path, extras.machineId});
  }
  std::string locale = L10n::locale();
  std::stable_sort(out.folders.begin(), out.folders.end(), [&](const auto& a, const auto& b) {
    return Text::localizedCaseInsensitiveCompare(a.name, b.name, locale) < 0;
  });
  out.profiles.push_back(MobileMapping::plainStart());

  if (state.usage) {
    out.usage = forecasts.limits(*state.usage, now);
    out.usageUpdatedAt = state.usage->updatedAt;
  }
  out.results = MobileMapping::recentResults(extras.results, now);
  return out;
}

}  // namespace murvo::MobileBuild
