#pragma once
// Activity insights: per-session context metrics from the status line, the event log of sessions and
// projects, a project's git state, and the last tool actions at the end of a session's transcript.
// None of these reports a failure: reading gives nothing, a failed write drops the update.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Dates.hpp"
#include "WayfellCore/JSONIO.hpp"
#include "WayfellCore/ProjectResolver.hpp"

namespace murvo {

// ---- Session metrics ----

struct SessionMetrics {
  std::string sessionId;
  std::optional<std::string> model;         // display name
  std::optional<double> contextPercent;     // may exceed 100
  std::optional<std::int64_t> totalTokens;  // absent when not above 0
  std::chrono::sys_seconds updatedAt{};

  Json toJSON() const;
  static SessionMetrics fromJSON(const Json& value);
  bool operator==(const SessionMetrics&) const = default;
};

namespace MetricsStore {

std::filesystem::path dir();
std::filesystem::path url(std::string_view sessionId);
// The record of a status-line input object; nothing when it has no string "session_id".
std::optional<SessionMetrics> parse(const Json& statusLine, std::chrono::sys_seconds now = currentTime());
// Stores the record unless the stored one has the same values and is younger than 60 seconds; atomically, but not
// synced to disk.
void save(const SessionMetrics& metrics, std::chrono::sys_seconds now = currentTime());
// Every decodable record of the folder, by the session id it holds.
std::map<std::string, SessionMetrics> loadAll();
// Deletes the records last updated more than `olderThanDays` days ago.
void prune(int olderThanDays, std::chrono::sys_seconds now = currentTime());

}  // namespace MetricsStore

// ---- Event log ----

struct WayfellEvent {
  enum class Kind { started, permission, waiting, working, others, ended };

  std::chrono::sys_seconds time{};
  Kind kind = Kind::started;
  std::string project;
  std::string projectPath;
  std::string text;  // already in the writer's interface language
  std::optional<std::string> sessionId;

  WayfellEvent() = default;
  WayfellEvent(Kind kind, const ProjectRef& project, std::string text, std::optional<std::string> sessionId,
               std::chrono::sys_seconds time = currentTime());

  // Seconds since 1970 with a fraction ("1741079702.0"), "-", project name, "-", kind.
  std::string id() const;

  static std::string_view rawValue(Kind kind);
  static std::optional<Kind> kindFromRaw(std::string_view raw);

  Json toJSON() const;
  static WayfellEvent fromJSON(const Json& value);
  bool operator==(const WayfellEvent&) const = default;
};

namespace EventLog {

std::filesystem::path url();
// Adds the event as one line with one write.
void append(const WayfellEvent& event);
// The decodable events of the last 3000 lines at or after `since`, newest first (ties in file order).
std::vector<WayfellEvent> load(std::chrono::sys_seconds since);
// The same events in the order they were written, oldest first, whatever their times say.
std::vector<WayfellEvent> loadAsWritten(std::chrono::sys_seconds since);
// When the file is larger than 400000 bytes, replaces it atomically by its events of the last 14 days,
// oldest first, under the appenders' lock (an event appended meanwhile is kept). A file that cannot be read or
// holds no decodable event is left alone.
void prune(std::chrono::sys_seconds now = currentTime());

}  // namespace EventLog

// ---- Git reader ----

struct GitFile {
  std::string status;  // "?" untracked, else git's first code letter; empty from the recent-files scan
  std::string path;    // relative to the project folder; the new name of a rename
  std::optional<Dates::Milliseconds> modified;

  bool operator==(const GitFile&) const = default;
};

struct GitInfo {
  bool isRepo = false;
  std::optional<std::string> branch;
  std::vector<GitFile> files;  // newest first
  std::chrono::sys_seconds loadedAt{};

  bool operator==(const GitInfo&) const = default;
};

namespace GitReader {

// The branch and changed files of a working tree, else the 8 most recently changed files of the folder.
GitInfo load(const std::string& projectPath);
// git's standard output when it exits with 0 within the time-out and prints valid UTF-8.
std::optional<std::string> run(const std::vector<std::string>& arguments, std::chrono::seconds timeout);
// The `limit` newest files of a folder (at most 5 levels deep, build and dependency folders skipped).
std::vector<GitFile> recentFiles(const std::string& folder, std::size_t limit);
// The branch and files of `git status --porcelain=v1 -b` output; dates read below `projectPath`.
GitInfo parseStatus(std::string_view output, const std::string& projectPath);

}  // namespace GitReader

// ---- Transcript tail reader ----

namespace TranscriptReader {

struct ReadOnlyStreak {
  Dates::Milliseconds since{};  // oldest tool use of the trailing read-only run
  Dates::Milliseconds last{};   // newest tool use in the tail
  int count = 0;

  bool operator==(const ReadOnlyStreak&) const = default;
};

// Tools that only read.
bool isReadOnlyTool(std::string_view name);
// The transcript of a session; nothing when the session id is not already a file-safe name.
std::optional<std::filesystem::path> transcriptPath(std::string_view sessionId, std::string_view cwd);
// "Bash: npm test": the newest tool use in the last 96000 bytes of the session's transcript.
std::optional<std::string> lastAction(std::string_view sessionId, std::string_view cwd);
// The trailing run of read-only tool uses in the last 400000 bytes; nothing when the newest is not one.
std::optional<ReadOnlyStreak> readOnlyStreak(std::string_view sessionId, std::string_view cwd);
// One line for a tool use: the name and its command, file, pattern, address or description.
std::string describe(std::string_view name, const Json& input, std::string_view cwd);

}  // namespace TranscriptReader

}  // namespace murvo
