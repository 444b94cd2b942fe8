#pragma once
// The records both programs share in the data directory: live records of sessions, project statuses with
// their todo items, jobs and reports, and Claude Code's own session registry entries as we read them.
#include <array>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Base/Dates.hpp"
#include "WayfellCore/JSONIO.hpp"
#include "WayfellCore/ProjectResolver.hpp"

namespace murvo {

using Date = std::chrono::sys_seconds;

// The raw text of an enumeration case, and the case of a raw text (exact, case-sensitive).
template <class E>
std::optional<E> parseRaw(std::string_view raw);

// Looks a free word up in a table: the word is lower-cased and trimmed of blanks and tabs, then compared exactly.
std::string looseWordKey(std::string_view word);
template <class E, std::size_t N>
std::optional<E> lookUpLooseWord(const std::array<std::pair<std::string_view, E>, N>& table, std::string_view word) {
  std::string key = looseWordKey(word);
  for (const auto& [text, value] : table)
    if (key == text) return value;
  return std::nullopt;
}

// The value of the first of the keys that the object holds (a null counts as held), or nullptr.
const Json* firstPresent(const Json& object, std::initializer_list<const char*> keys);

// An error whose message is chosen in the interface language at the moment it is read.
class LocalizedError : public std::exception {
 public:
  virtual std::string description() const = 0;
  const char* what() const noexcept override;

 private:
  mutable std::string text_;
};

// The first instant of year 1: the date of a status that never said when it changed.
Date distantPast();

// ---- Live records ----

enum class LiveState { working, waiting, permission, ended };
std::string_view rawValue(LiveState state);

struct LiveRecord {
  std::string sessionId;
  std::string cwd;
  std::string projectPath;
  std::string projectName;
  LiveState state = LiveState::waiting;
  std::optional<std::string> message;
  std::optional<std::int32_t> claudePid;
  std::optional<std::string> tty;
  std::optional<Date> startedAt;
  Date updatedAt{};
  std::optional<Date> endedAt;
  std::optional<Date> wrapUpDoneAt;
  std::optional<Date> workingSince;

  LiveRecord() = default;
  LiveRecord(std::string sessionId, std::string cwd, const ProjectRef& project, LiveState state,
             Date now = currentTime());

  // Compares only the fields that matter for the feed: sessionId, state, updatedAt, message,
  // projectPath, endedAt and wrapUpDoneAt.
  friend bool operator==(const LiveRecord& a, const LiveRecord& b);

  Json toJSON() const;
  static LiveRecord fromJSON(const Json& json);  // throws JSONIO::DecodeError
};

// ---- Work items ----

enum class TodoState { open, active, done };
std::string_view rawValue(TodoState state);
std::string_view symbol(TodoState state);

struct TodoItem {
  std::int64_t id = 0;
  std::string text;
  TodoState state = TodoState::open;
  bool important = false;
  Date updatedAt{};

  TodoItem() = default;
  // Normalises the text: trimmed, and a leading "!" marks the item important.
  TodoItem(std::int64_t id, std::string_view text, TodoState state, bool important, Date updatedAt);

  friend bool operator==(const TodoItem&, const TodoItem&) = default;
  Json toJSON() const;
  static TodoItem fromJSON(const Json& json);
};

enum class JobState { running, done, failed };
std::string_view rawValue(JobState state);

struct JobItem {
  std::string id;
  std::string name;
  JobState state = JobState::running;
  std::optional<double> current;
  std::optional<double> total;
  std::optional<std::string> label;
  Date startedAt{};
  Date updatedAt{};
  std::optional<Date> finishedAt;

  // "3", "2.5/10"; nothing without a current count.
  std::optional<std::string> countText() const;
  // current / total in 0...1 when both are known and total is positive.
  std::optional<double> fraction() const;

  friend bool operator==(const JobItem&, const JobItem&) = default;
  Json toJSON() const;
  static JobItem fromJSON(const Json& json);
};

struct ReportRef {
  std::string title;
  Date date{};
  std::string file;

  friend bool operator==(const ReportRef&, const ReportRef&) = default;
  Json toJSON() const;
  static ReportRef fromJSON(const Json& json);
};

// ---- Project status ----

enum class ProjectPhase { active, waiting, done };
std::string_view rawValue(ProjectPhase phase);
// The forgiving German/English phase word of the status input.
std::optional<ProjectPhase> looseProjectPhase(std::string_view word);

struct DoneEntry {
  std::string text;
  Date date{};

  friend bool operator==(const DoneEntry&, const DoneEntry&) = default;
  Json toJSON() const;
  static DoneEntry fromJSON(const Json& json);
};

struct ProjectStatus {
  std::string projectName;
  std::string projectPath;
  std::optional<std::string> title;
  std::optional<ProjectPhase> phase;
  std::optional<std::int64_t> progress;
  std::vector<std::string> nextSteps;
  std::vector<DoneEntry> done;
  std::optional<std::string> waitingFor;
  std::optional<std::string> userAction;
  std::optional<std::string> note;
  std::vector<TodoItem> todos;
  std::vector<JobItem> jobs;
  std::vector<ReportRef> reports;
  Date updatedAt = distantPast();

  ProjectStatus() = default;
  // An empty status of the project: no texts, empty lists, updated now.
  explicit ProjectStatus(const ProjectRef& project, Date now = currentTime());

  ProjectRef ref() const;

  // Derived from the todo list.
  std::int64_t todosDone() const;
  bool hasOpenTodos() const;
  std::optional<TodoItem> currentTodo() const;
  std::optional<int> todoPercent() const;

  friend bool operator==(const ProjectStatus&, const ProjectStatus&) = default;
  Json toJSON() const;
  // Forgiving in part: a bad phase or a bad todo, job or report list falls back to none or empty;
  // a wrongly typed text, progress, step or done entry throws for the whole status.
  static ProjectStatus fromJSON(const Json& json);
};

// ---- Claude Code's session registry ----

struct ClaudeSession {
  std::int32_t pid = 0;
  std::string sessionId;
  std::string cwd;
  std::optional<std::string> status;
  std::optional<double> statusUpdatedAt;  // milliseconds since 1970
  std::optional<double> updatedAt;
  std::optional<double> startedAt;
  std::optional<std::string> name;
  std::optional<std::string> kind;
  std::optional<std::string> bridgeSessionId;
  std::optional<std::string> waitingFor;  // what a "waiting" session waits for, such as "permission prompt"

  bool isBusy() const;
  // What the session waits for while its status says it waits; none in any other status.
  std::optional<std::string> currentWait() const;
  // The status time (else the update time) and the start time, to the millisecond.
  std::optional<Dates::Milliseconds> statusDate() const;
  std::optional<Dates::Milliseconds> startDate() const;
  std::optional<std::string> remoteURL() const;

  static ClaudeSession fromJSON(const Json& json);
};

// What Claude Code holds open, by what a waiting session waits for in its registry entry: a permission prompt, or
// another question (a dialog) that takes the keys typed into its terminal, named in Claude Code's own words.
bool waitsForPermission(const std::optional<std::string>& wait);
std::optional<std::string> openQuestion(const std::optional<std::string>& wait);

// The address of a session in Claude's web app for a bridge session id, when it forms a valid address.
std::optional<std::string> claudeRemoteURL(const std::optional<std::string>& bridgeSessionId);

}  // namespace murvo

// The enumerations are coded as their raw values; any other text does not decode.
namespace murvo::JSONIO {
template <class E>
requires(std::is_same_v<E, LiveState> || std::is_same_v<E, TodoState> || std::is_same_v<E, JobState> ||
         std::is_same_v<E, ProjectPhase>) struct Coder<E> {
  static E decode(const Json& value) {
    auto e = parseRaw<E>(Coder<std::string>::decode(value));
    if (!e) throw DecodeError("unknown value");
    return *e;
  }
  static Json encode(E value) { return std::string(rawValue(value)); }
};
}  // namespace murvo::JSONIO
