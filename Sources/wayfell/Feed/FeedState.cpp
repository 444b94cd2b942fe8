// The feed's state: the running sessions with their tmux panes, live records, statuses, usage and notes,
// around the slow parts that are computed at most once a minute.
#include <algorithm>
#include <set>

#include "Base/Tmux.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/Inbox.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProcessUtil.hpp"
#include "WayfellCore/ProjectResolver.hpp"
#include "WayfellCore/ProjectScanner.hpp"
#include "WayfellCore/Stores.hpp"
#include "WayfellCore/Usage.hpp"
#include "wayfell/Feed/Feed.hpp"

namespace murvo::Feed {

namespace {

// Upper bound on the plan steps read for one project; it is passed to the parser, so nothing is
// cut off afterwards.
constexpr std::size_t maxPlanSteps = 6;
constexpr int liveRecordDays = 30;
constexpr int metricsDays = 7;

// Floors to whole seconds, so 12:00:05.900 becomes 12:00:05 and a time is never moved into the
// future by rounding. The duration is a template parameter because the sources may keep finer
// ticks than the feed. An empty time stays empty.
template <class Duration>
std::optional<Date> wholeSeconds(const std::optional<std::chrono::sys_time<Duration>>& time) {
  if (!time) return std::nullopt;
  return std::chrono::floor<std::chrono::seconds>(*time);
}

// Joins one running session with its project and its tmux pane. The terminal is the link: panes
// are keyed by tty, so a session without one, or with one that no pane holds, keeps its tmux
// fields as constructed.
FeedSession feedSession(const ClaudeSession& entry, const std::vector<std::string>& roots,
                        const std::map<std::string, Tmux::Pane>& panes) {
  auto tty = ProcessUtil::tty(entry.pid);
  FeedSession session(entry.pid, entry.sessionId, entry.cwd, ProjectResolver::resolve(entry.cwd, roots), entry.isBusy(),
                      wholeSeconds(entry.statusDate()), wholeSeconds(entry.startDate()), entry.bridgeSessionId, tty,
                      entry.status.has_value());
  session.waitingFor = entry.currentWait();
  if (tty && !panes.empty()) {
    if (auto pane = panes.find(*tty); pane != panes.end()) {
      session.tmuxPane = pane->second.id;
      session.tmuxSession = pane->second.session;
      session.tmuxAttached = pane->second.attached;
    }
  }
  return session;
}

// Every record that has not ended, plus the latest ended record of each project (the first read on a tie).
std::vector<LiveRecord> currentLives() {
  std::vector<LiveRecord> lives;
  std::map<std::string, LiveRecord> lastEnded;
  // Taken by non-const reference so that the records can be moved out instead of copied.
  for (auto& record : LiveStore::loadAll()) {
    if (record.state != LiveState::ended) {
      lives.push_back(std::move(record));
      continue;
    }
    // Ended records of one project with update times 10, 30 and 20: the first is stored, 30
    // replaces it, and 20 fails the comparison and is dropped.
    auto held = lastEnded.find(record.projectPath);
    if (held == lastEnded.end()) {
      lastEnded.emplace(record.projectPath, std::move(record));
    } else if (held->second.updatedAt < record.updatedAt) {
      held->second = std::move(record);
    }
  }
  // Records that have not ended come first, in the order read, then the ended ones in the order of
  // their project paths.
  for (auto& [path, record] : lastEnded) lives.push_back(std::move(record));
  return lives;
}

}  // namespace

// Reads the quick sources afresh on each call and copies the slow parts in, so the caller can pass
// the same slow parts to many calls.
FeedState currentState(const SlowParts& slow) {
  // Fetched once before the loop; each session then costs a map lookup and not another question to
  // tmux.
  auto panes = Tmux::panes();
  auto config = WayfellConfig::load();
  FeedState state;
  for (const auto& entry : ClaudeSessionReader::running()) {
    state.sessions.push_back(feedSession(entry, config.projectRoots, panes));
  }
  state.lives = currentLives();
  state.statuses = StatusStore::loadAll();
  state.usage = UsageStore::load();
  for (const auto& [key, count] : InboxStore::counts()) state.inbox[key] = static_cast<std::int64_t>(count);
  state.folders = slow.folders;
  state.recent = slow.recent;
  state.planSteps = slow.planSteps;
  state.withHistory = slow.withHistory;
  // Has to follow the last assignment, since lists filled after it would stay unsorted.
  state.sortLists();
  return state;
}

// The candidate set grows in two stages, and the order matters. Projects with recent activity, a
// status or a live record have their plan read; the remaining folders join afterwards and are
// checked for history alone. The set also drops duplicates, so a project found by several sources
// is read once.
SlowParts slowParts() {
  auto config = WayfellConfig::load();
  auto folders = ProjectScanner::projectFolders(config.projectRoots);
  auto recent = ProjectScanner::recentActivity(folders, static_cast<int>(config.pausedDays));

  SlowParts slow;
  std::set<std::string> candidates;
  for (const auto& [path, time] : recent) {
    candidates.insert(path);
    slow.recent[path] = std::chrono::floor<std::chrono::seconds>(time);
  }
  for (const auto& status : StatusStore::loadAll()) candidates.insert(status.projectPath);
  for (const auto& record : LiveStore::loadAll()) candidates.insert(record.projectPath);

  for (const auto& path : candidates) {
    auto plan = ProjectScanner::docFiles(path).plan;
    if (!plan) continue;
    auto steps = PlanParser::nextStepsFromFile(*plan, maxPlanSteps);
    // A project without open steps gets no entry, just like one without a plan file.
    if (!steps.empty()) slow.planSteps[path] = std::move(steps);
  }

  for (const auto& folder : folders) candidates.insert(folder.path);
  for (const auto& path : candidates) {
    if (ProjectResolver::hasClaudeHistory(path)) slow.withHistory.push_back(path);
  }

  // Pruning comes after the stores were read, so a record that expires now still counted as a
  // candidate in this pass.
  LiveStore::prune(liveRecordDays);
  EventLog::prune();
  MetricsStore::prune(metricsDays);
  UsageHistory::prune();

  // The candidate set is ordered, so withHistory is already ascending.
  for (const auto& folder : folders) slow.folders.push_back(FeedFolder{folder.name, folder.path});
  // Stable, so folders with equal paths keep the scanner's order.
  std::stable_sort(slow.folders.begin(), slow.folders.end(),
                   [](const FeedFolder& a, const FeedFolder& b) { return a.path < b.path; });
  return slow;
}

}  // namespace murvo::Feed
