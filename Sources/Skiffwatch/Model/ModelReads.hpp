#pragma once
// The file reads of the model's refreshes, made off the main thread: the fast data of every tick
// (running sessions, live records, statuses, local usage, and on their ticks metrics, note counts and the
// integration's parts), with this machine's projects built from it, and the slow data (project folders, recent
// activity, plan steps and documents, with store pruning).
#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/SettingsState.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/ProjectScanner.hpp"
#include "WayfellCore/Usage.hpp"

namespace murvo {

struct FastRead {
  bool metrics = false;      // also load every session's metrics
  bool inbox = false;        // also count the notes waiting per project
  bool integration = false;  // also read which parts of the Claude Code integration are installed, and the
                             // configuration file's stamp
};

// What the slow refresh found about the folders of this machine's projects, as the project list reads it.
struct FolderFacts {
  std::map<std::string, Instant> recent;                     // newest transcript activity by folder path
  std::map<std::string, std::vector<std::string>> fallback;  // plan steps by project path
  std::map<std::string, ProjectScanner::DocFiles> docs;      // plan and changelog by project path
};

// What this machine's projects are built from besides the fast data; the model compares it with its own when the
// built projects come back.
struct LocalSources {
  std::shared_ptr<const FolderFacts> facts;
  std::vector<std::string> projectRoots;
};

struct FastData {
  std::vector<ClaudeSession> sessions;
  std::map<std::int32_t, std::string> ttys;  // the terminal device of each running registry process
  std::map<std::string, LiveRecord> lives;
  std::map<std::string, ProjectStatus> statuses;
  std::optional<UsageSnapshot> localUsage;
  std::optional<std::map<std::string, SessionMetrics>> metrics;
  std::optional<std::map<std::string, std::size_t>> inboxCounts;
  std::optional<IntegrationParts> integration;
  std::optional<FileStamp> configStamp;  // read with the integration's parts; none when the file is missing
  // Every project of this machine, built from the reads above and `builtFrom`, by id; none when not asked for.
  std::optional<std::vector<ProjectItem>> localProjects;
  LocalSources builtFrom;
};

FastData readFastData(const FastRead& what, Instant now);
// A model's first fast read, which takes every session's metrics too: the first alert check then already knows
// which contexts are full.
inline constexpr FastRead firstFastRead{.metrics = true};
// The first fast read at the system clock's now, begun on a thread of its own: the application starts it before
// Qt, so that reading the records and connecting to the display go on at once.
std::future<FastData> startFirstFastRead();
// The same, and this machine's projects built from it and `sources` (whose facts must be set).
FastData readFastDataWithProjects(const FastRead& what, Instant now, LocalSources sources);

// Live records by session id and statuses by project path; of two with one key the later update stays,
// and on equal times the one later in the list.
std::map<std::string, LiveRecord> livesById(std::vector<LiveRecord> records);
std::map<std::string, ProjectStatus> statusesByPath(std::vector<ProjectStatus> statuses);

struct SlowData {
  std::vector<ProjectRef> folders;
  FolderFacts facts;
};

// Scans the configured roots, finds recent activity and the documents and plan steps of every known
// project, then prunes the stores.
SlowData readSlowData(const WayfellConfig& config, std::set<std::string> knownPaths, Instant now);

}  // namespace murvo
