#pragma once
// The file reads of the model's refreshes, made off the main thread: the fast data of every tick
// (running sessions, live records, statuses, local usage, and on their ticks metrics, note counts and the
// integration's parts) and the slow data (project folders, recent activity, plan steps and documents, with store
// pruning).
#include <cstddef>
#include <cstdint>
#include <map>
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
};

FastData readFastData(const FastRead& what, Instant now);

// Live records by session id and statuses by project path; of two with one key the later update stays,
// and on equal times the one later in the list.
std::map<std::string, LiveRecord> livesById(std::vector<LiveRecord> records);
std::map<std::string, ProjectStatus> statusesByPath(std::vector<ProjectStatus> statuses);

struct SlowData {
  std::vector<ProjectRef> folders;
  std::map<std::string, Instant> recent;
  std::map<std::string, ProjectScanner::DocFiles> docs;
  std::map<std::string, std::vector<std::string>> fallback;
};

// Scans the configured roots, finds recent activity and the documents and plan steps of every known
// project, then prunes the stores.
SlowData readSlowData(const WayfellConfig& config, std::set<std::string> knownPaths, Instant now);

}  // namespace murvo
