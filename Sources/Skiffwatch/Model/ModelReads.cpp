/*
 * Collects what the refreshes need from the stores, the running processes and the project folders
 * into plain values that the caller takes over. The fast read loads the optional parts only when
 * asked and can go on to build the local projects; the slow read scans folders and then prunes the
 * stores.
 */
#include "Skiffwatch/Model/ModelReads.hpp"

#include "Skiffwatch/Model/ProjectList.hpp"

#include "WayfellCore/Inbox.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProcessUtil.hpp"
#include "WayfellCore/Stores.hpp"

namespace murvo {

namespace {

constexpr std::size_t maxPlanSteps = 6;
constexpr int liveRecordDays = 30;
constexpr int metricsDays = 7;

// Keeps one record per key. With updates at 10, 30, 20 for one key the one at 30 stays; with 30
// and 30 the second replaces the first, because of `>=`.
template <class Record, class Key>
std::map<std::string, Record> keyedByLatest(std::vector<Record> records, Key key) {
  std::map<std::string, Record> out;
  for (Record& record : records) {
    // Inserts a copy, since `record` is still compared on the next line.
    auto [it, added] = out.try_emplace(key(record), record);
    if (!added && record.updatedAt >= it->second.updatedAt) it->second = std::move(record);
  }
  return out;
}

}  // namespace

std::map<std::string, LiveRecord> livesById(std::vector<LiveRecord> records) {
  return keyedByLatest(std::move(records), [](const LiveRecord& r) { return r.sessionId; });
}

std::map<std::string, ProjectStatus> statusesByPath(std::vector<ProjectStatus> statuses) {
  return keyedByLatest(std::move(statuses), [](const ProjectStatus& s) { return s.projectPath; });
}

FastData readFastData(const FastRead& what, Instant now) {
  FastData data;
  for (auto& [session, process] : ClaudeSessionReader::runningWithProcesses()) {
    if (process)
      if (auto tty = ProcessUtil::tty(*process)) data.ttys[session.pid] = *tty;
    data.sessions.push_back(std::move(session));
  }
  data.lives = livesById(LiveStore::loadAll());
  data.statuses = statusesByPath(StatusStore::loadAll());
  data.localUsage = UsageStore::load(wholeSeconds(now));
  // Parts not asked for stay unset, which differs from a part that was read and found empty.
  if (what.metrics) data.metrics = MetricsStore::loadAll();
  if (what.inbox) data.inboxCounts = InboxStore::counts();
  if (what.integration) {
    data.integration = IntegrationParts::read();
    data.configStamp = fileStamp(Paths::config());
  }
  return data;
}

std::future<FastData> startFirstFastRead() {
  Instant now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
  // The launch policy forces a thread of its own; without it the read could be put off until the
  // future is asked for its result.
  return std::async(std::launch::async, [now] { return readFastData(firstFastRead, now); });
}

FastData readFastDataWithProjects(const FastRead& what, Instant now, LocalSources sources) {
  FastData data = readFastData(what, now);
  static const std::map<std::string, std::shared_ptr<const FeedState>> noServers;
  const FolderFacts& facts = *sources.facts;
  // Reads through `sources`, so it must come before the move below.
  data.localProjects = buildLocalProjects({data.sessions, data.ttys, data.lives, data.statuses, facts.recent,
                                           facts.fallback, facts.docs, noServers, sources.projectRoots});
  data.builtFrom = std::move(sources);
  return data;
}

SlowData readSlowData(const WayfellConfig& config, std::set<std::string> knownPaths, Instant now) {
  SlowData data;
  data.folders = ProjectScanner::projectFolders(config.projectRoots);
  // Clamped before narrowing, so that the value fits an int: -3 becomes 0 and 5,000,000,000
  // becomes 1,000,000.
  auto days = static_cast<int>(std::clamp<std::int64_t>(config.pausedDays, 0, 1'000'000));
  for (const auto& [path, time] : ProjectScanner::recentActivity(data.folders, days, now)) {
    data.facts.recent[path] = std::chrono::floor<std::chrono::milliseconds>(time);
    // Adds the folders with recent activity to the caller's paths, so the loop below looks up
    // documents for both.
    knownPaths.insert(path);
  }
  for (const std::string& path : knownPaths) {
    auto docs = ProjectScanner::docFiles(path);
    // The plan's path is read before `docs` is moved away.
    if (docs.plan) data.facts.fallback[path] = PlanParser::nextStepsFromFile(*docs.plan, maxPlanSteps);
    data.facts.docs[path] = std::move(docs);
  }
  LiveStore::prune(liveRecordDays, wholeSeconds(now));
  MetricsStore::prune(metricsDays, wholeSeconds(now));
  EventLog::prune(wholeSeconds(now));
  UsageHistory::prune(wholeSeconds(now));
  return data;
}

}  // namespace murvo
