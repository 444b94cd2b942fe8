#include "WayfellCore/Models.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <utility>

#include "Base/Dates.hpp"
#include "Base/Text.hpp"

namespace murvo {

using namespace JSONIO;

// Midnight UTC on the first day of year 1. It stands in for a missing updatedAt, so such a record
// counts as older than any with a real date.
Date distantPast() {
  using namespace std::chrono;
  return sys_seconds{sys_days{year{1} / January / 1}};
}

namespace {

template <class E, std::size_t N>
std::optional<E> fromNames(const std::array<std::string_view, N>& names, std::string_view raw) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == raw) return static_cast<E>(i);
  return std::nullopt;
}

// These tables must list their words in the order of the enumerators, which have to count up from
// 0 without gaps. Reordering an enum without its table changes the meaning of data already
// written.
constexpr std::array<std::string_view, 4> liveStateNames{"working", "waiting", "permission", "ended"};
constexpr std::array<std::string_view, 3> todoStateNames{"open", "active", "done"};
constexpr std::array<std::string_view, 3> todoStateSymbols{"○", "▶", "✓"};
constexpr std::array<std::string_view, 3> jobStateNames{"running", "done", "failed"};
constexpr std::array<std::string_view, 3> phaseNames{"active", "waiting", "done"};

// The reverse of fromNames. The index is not checked, so the value has to be one of the declared
// enumerators.
template <class E, std::size_t N>
std::string_view nameOf(const std::array<std::string_view, N>& names, E value) {
  return names[static_cast<std::size_t>(value)];
}

}  // namespace

template <>
std::optional<LiveState> parseRaw<LiveState>(std::string_view raw) {
  return fromNames<LiveState>(liveStateNames, raw);
}
template <>
std::optional<TodoState> parseRaw<TodoState>(std::string_view raw) {
  return fromNames<TodoState>(todoStateNames, raw);
}
template <>
std::optional<JobState> parseRaw<JobState>(std::string_view raw) {
  return fromNames<JobState>(jobStateNames, raw);
}
// Takes only the exact words of phaseNames; the German words and other synonyms are known to
// looseProjectPhase alone.
template <>
std::optional<ProjectPhase> parseRaw<ProjectPhase>(std::string_view raw) {
  return fromNames<ProjectPhase>(phaseNames, raw);
}

std::string_view rawValue(LiveState state) { return nameOf(liveStateNames, state); }
std::string_view rawValue(TodoState state) { return nameOf(todoStateNames, state); }
std::string_view symbol(TodoState state) { return nameOf(todoStateSymbols, state); }
std::string_view rawValue(JobState state) { return nameOf(jobStateNames, state); }
std::string_view rawValue(ProjectPhase phase) { return nameOf(phaseNames, phase); }

// Brings a word typed by hand into one comparable form: " Done " becomes "done".
std::string looseWordKey(std::string_view word) { return Text::trimWhitespace(Text::lowercased(word)); }

// The order of the keys is their priority: the first one present wins. A key whose value is null
// counts as present. The pointer leads into the object itself, so it holds only while the object
// lives and is not changed.
const Json* firstPresent(const Json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    auto it = object.find(key);
    if (it != object.end()) return &*it;
  }
  return nullptr;
}

// The text is kept in text_ because the caller gets a bare pointer; it is built anew at each call,
// so a pointer from an earlier call should not be used after the next one. An exception from
// description must not leave this noexcept function, as that would end the program, hence the
// fixed word instead.
const char* LocalizedError::what() const noexcept {
  try {
    text_ = description();
  } catch (...) {
    return "error";
  }
  return text_.c_str();
}

// Maps German and English words to a phase, several to each: "blocked" and "wartet" both mean
// waiting. "läuft" is also listed as "laeuft" for texts written without umlauts.
std::optional<ProjectPhase> looseProjectPhase(std::string_view word) {
  // The count has to follow the list: too small does not compile, too large fills up with blank
  // entries that carry the enum's value 0.
  static constexpr std::array<std::pair<std::string_view, ProjectPhase>, 14> words{{
      {"active", ProjectPhase::active},
      {"aktiv", ProjectPhase::active},
      {"läuft", ProjectPhase::active},
      {"laeuft", ProjectPhase::active},
      {"in arbeit", ProjectPhase::active},
      {"waiting", ProjectPhase::waiting},
      {"wartet", ProjectPhase::waiting},
      {"warten", ProjectPhase::waiting},
      {"blocked", ProjectPhase::waiting},
      {"blockiert", ProjectPhase::waiting},
      {"done", ProjectPhase::done},
      {"erledigt", ProjectPhase::done},
      {"abgeschlossen", ProjectPhase::done},
      {"fertig", ProjectPhase::done},
  }};
  return lookUpLooseWord(words, word);
}

// ---- LiveRecord ----

LiveRecord::LiveRecord(std::string sessionId, std::string cwd, const ProjectRef& project, LiveState state, Date now)
    : sessionId(std::move(sessionId)),
      cwd(std::move(cwd)),
      projectPath(project.path),
      projectName(project.name),
      state(state),
      updatedAt(now) {}

// Compares seven fields only. Records that differ just in cwd, projectName, claudePid, tty,
// startedAt or workingSince count as equal, so a change to one of these alone goes unnoticed by a
// caller that relies on this comparison.
bool operator==(const LiveRecord& a, const LiveRecord& b) {
  return a.sessionId == b.sessionId && a.state == b.state && a.updatedAt == b.updatedAt && a.message == b.message &&
         a.projectPath == b.projectPath && a.endedAt == b.endedAt && a.wrapUpDoneAt == b.wrapUpDoneAt;
}

// A key renamed or added here has to be renamed or added in fromJSON as well, or the value is lost
// on the way back.
Json LiveRecord::toJSON() const {
  Json j = Json::object();
  put(j, "sessionId", sessionId);
  put(j, "cwd", cwd);
  put(j, "projectPath", projectPath);
  put(j, "projectName", projectName);
  put(j, "state", state);
  put(j, "message", message);
  put(j, "claudePid", claudePid);
  put(j, "tty", tty);
  put(j, "startedAt", startedAt);
  put(j, "updatedAt", updatedAt);
  put(j, "endedAt", endedAt);
  put(j, "wrapUpDoneAt", wrapUpDoneAt);
  put(j, "workingSince", workingSince);
  return j;
}

// Session, folder, project, state and updatedAt are required; the remaining fields may be missing,
// as in a session that has not ended and so has no endedAt.
LiveRecord LiveRecord::fromJSON(const Json& json) {
  LiveRecord r;
  r.sessionId = requiredField<std::string>(json, "sessionId");
  r.cwd = requiredField<std::string>(json, "cwd");
  r.projectPath = requiredField<std::string>(json, "projectPath");
  r.projectName = requiredField<std::string>(json, "projectName");
  r.state = requiredField<LiveState>(json, "state");
  r.message = optionalField<std::string>(json, "message");
  r.claudePid = optionalField<std::int32_t>(json, "claudePid");
  r.tty = optionalField<std::string>(json, "tty");
  r.startedAt = optionalField<Date>(json, "startedAt");
  r.updatedAt = requiredField<Date>(json, "updatedAt");
  r.endedAt = optionalField<Date>(json, "endedAt");
  r.wrapUpDoneAt = optionalField<Date>(json, "wrapUpDoneAt");
  r.workingSince = optionalField<Date>(json, "workingSince");
  return r;
}

// ---- Work items ----

TodoItem::TodoItem(std::int64_t id, std::string_view text, TodoState state, bool important, Date updatedAt)
    : id(id), state(state), important(important), updatedAt(updatedAt) {
  std::string trimmed = Text::trimWhitespaceAndNewlines(text);
  // A leading "!" marks the item as important and is taken off the text: "! call back" becomes
  // "call back". It wins over an argument of false, whereas a text without it leaves the argument
  // as given. Only one is removed, so "!!a" becomes "!a".
  if (trimmed.starts_with('!')) {
    // Without this-> the name would mean the parameter, not the member.
    this->text = Text::trimWhitespace(std::string_view(trimmed).substr(1));
    this->important = true;
  } else {
    this->text = std::move(trimmed);
  }
}

Json TodoItem::toJSON() const {
  Json j = Json::object();
  put(j, "id", id);
  put(j, "text", text);
  put(j, "state", state);
  put(j, "important", important);
  put(j, "updatedAt", updatedAt);
  return j;
}

// Fills the members directly instead of using the constructor with the "!" rule, so a stored text
// that begins with "!" is kept as it is and does not change importance.
TodoItem TodoItem::fromJSON(const Json& json) {
  TodoItem item;
  item.id = requiredField<std::int64_t>(json, "id");
  item.text = requiredField<std::string>(json, "text");
  // A state that is not one of the three words, of whatever type, reads as open.
  auto state = json.find("state");
  if (state != json.end() && state->is_string())
    item.state = parseRaw<TodoState>(state->get_ref<const std::string&>()).value_or(TodoState::open);
  item.important = fieldOr(json, "important", false);
  item.updatedAt = fieldOr(json, "updatedAt", distantPast());
  return item;
}

Json JobItem::toJSON() const {
  Json j = Json::object();
  put(j, "id", id);
  put(j, "name", name);
  put(j, "state", state);
  put(j, "current", current);
  put(j, "total", total);
  put(j, "label", label);
  put(j, "startedAt", startedAt);
  put(j, "updatedAt", updatedAt);
  put(j, "finishedAt", finishedAt);
  return j;
}

JobItem JobItem::fromJSON(const Json& json) {
  JobItem job;
  job.id = requiredField<std::string>(json, "id");
  job.name = requiredField<std::string>(json, "name");
  job.state = requiredField<JobState>(json, "state");
  job.current = optionalField<double>(json, "current");
  job.total = optionalField<double>(json, "total");
  job.label = optionalField<std::string>(json, "label");
  job.startedAt = requiredField<Date>(json, "startedAt");
  job.updatedAt = requiredField<Date>(json, "updatedAt");
  job.finishedAt = optionalField<Date>(json, "finishedAt");
  return job;
}

Json ReportRef::toJSON() const {
  Json j = Json::object();
  put(j, "title", title);
  put(j, "date", date);
  put(j, "file", file);
  return j;
}

ReportRef ReportRef::fromJSON(const Json& json) {
  // The values fill the members by position. Title and file are both strings, so swapping them
  // would still compile and mix them up unnoticed.
  return {requiredField<std::string>(json, "title"), requiredField<Date>(json, "date"),
          requiredField<std::string>(json, "file")};
}

// ---- Project status ----

Json DoneEntry::toJSON() const {
  Json j = Json::object();
  put(j, "text", text);
  put(j, "date", date);
  return j;
}

DoneEntry DoneEntry::fromJSON(const Json& json) {
  return {requiredField<std::string>(json, "text"), requiredField<Date>(json, "date")};
}

// A new status knows just its project and the time; everything else keeps the member defaults
// until it is set.
ProjectStatus::ProjectStatus(const ProjectRef& project, Date now)
    : projectName(project.name), projectPath(project.path), updatedAt(now) {}

// Puts together again the reference that the constructor took apart, name first and path second.
ProjectRef ProjectStatus::ref() const { return ProjectRef{projectName, projectPath}; }

Json ProjectStatus::toJSON() const {
  Json j = Json::object();
  put(j, "projectName", projectName);
  put(j, "projectPath", projectPath);
  put(j, "title", title);
  put(j, "phase", phase);
  put(j, "progress", progress);
  put(j, "nextSteps", nextSteps);
  put(j, "done", done);
  put(j, "waitingFor", waitingFor);
  put(j, "userAction", userAction);
  put(j, "note", note);
  put(j, "todos", todos);
  put(j, "jobs", jobs);
  put(j, "reports", reports);
  put(j, "updatedAt", updatedAt);
  return j;
}

// Only the project's name and path are required, so a status with little else in it can still be
// read.
ProjectStatus ProjectStatus::fromJSON(const Json& json) {
  ProjectStatus s;
  s.projectName = requiredField<std::string>(json, "projectName");
  s.projectPath = requiredField<std::string>(json, "projectPath");
  s.title = optionalField<std::string>(json, "title");
  auto phase = json.find("phase");
  // The type is checked first because get_ref throws for a value that is not a string. An unknown
  // word leaves the phase without a value instead of choosing one.
  if (phase != json.end() && phase->is_string()) s.phase = parseRaw<ProjectPhase>(phase->get_ref<const std::string&>());
  s.progress = optionalField<std::int64_t>(json, "progress");
  s.nextSteps = fieldOr(json, "nextSteps", std::vector<std::string>{});
  s.done = fieldOr(json, "done", std::vector<DoneEntry>{});
  s.waitingFor = optionalField<std::string>(json, "waitingFor");
  s.userAction = optionalField<std::string>(json, "userAction");
  s.note = optionalField<std::string>(json, "note");
  // These three lists are read through forgiving and not fieldOr, each with an empty list as its
  // fallback.
  s.todos = forgiving(json, "todos", std::vector<TodoItem>{});
  s.jobs = forgiving(json, "jobs", std::vector<JobItem>{});
  s.reports = forgiving(json, "reports", std::vector<ReportRef>{});
  s.updatedAt = fieldOr(json, "updatedAt", distantPast());
  return s;
}

// ---- Claude Code's session registry ----

namespace {

// Milliseconds since 1970 as a date, clamped in floating point to years 1...9999 before conversion.
Dates::Milliseconds fromEpochMilliseconds(double ms) {
  constexpr double lowest = -62135596800000.0, highest = 253402300799000.0;
  // The clamp has to come before the cast, since converting a double outside the integer's range
  // is undefined. Rounding down keeps times before 1970 in order: -0.5 becomes -1, where the cast
  // alone would give 0.
  return Dates::fromMilliseconds(static_cast<std::int64_t>(std::clamp(std::floor(ms), lowest, highest)));
}

}  // namespace

// A session without a status compares unequal to the word and so is not busy.
bool ClaudeSession::isBusy() const { return status == "busy"; }

// waitingFor counts only while the status is "waiting"; a reason left over under another status is
// ignored. The result is also empty when a waiting session names no reason.
std::optional<std::string> ClaudeSession::currentWait() const {
  if (status != "waiting") return std::nullopt;
  return waitingFor;
}

// Needs exactly this text; no wait at all gives false.
bool waitsForPermission(const std::optional<std::string>& wait) { return wait == "permission prompt"; }

// Passes on a wait that is something other than a permission prompt: "permission prompt", an empty
// text and no wait all give nothing, while any other text comes back unchanged.
std::optional<std::string> openQuestion(const std::optional<std::string>& wait) {
  if (!wait || wait->empty() || waitsForPermission(wait)) return std::nullopt;
  return wait;
}

// The time of the last status change is preferred; the general update time stands in when it is
// missing.
std::optional<Dates::Milliseconds> ClaudeSession::statusDate() const {
  if (statusUpdatedAt) return fromEpochMilliseconds(*statusUpdatedAt);
  if (updatedAt) return fromEpochMilliseconds(*updatedAt);
  return std::nullopt;
}

std::optional<Dates::Milliseconds> ClaudeSession::startDate() const {
  if (!startedAt) return std::nullopt;
  return fromEpochMilliseconds(*startedAt);
}

std::optional<std::string> ClaudeSession::remoteURL() const { return claudeRemoteURL(bridgeSessionId); }

// Only pid, sessionId and cwd are required. The three times stay raw milliseconds here and are
// clamped and converted when statusDate or startDate is called.
ClaudeSession ClaudeSession::fromJSON(const Json& json) {
  ClaudeSession s;
  s.pid = requiredField<std::int32_t>(json, "pid");
  s.sessionId = requiredField<std::string>(json, "sessionId");
  s.cwd = requiredField<std::string>(json, "cwd");
  s.status = optionalField<std::string>(json, "status");
  s.statusUpdatedAt = optionalField<double>(json, "statusUpdatedAt");
  s.updatedAt = optionalField<double>(json, "updatedAt");
  s.startedAt = optionalField<double>(json, "startedAt");
  s.name = optionalField<std::string>(json, "name");
  s.kind = optionalField<std::string>(json, "kind");
  s.bridgeSessionId = optionalField<std::string>(json, "bridgeSessionId");
  s.waitingFor = optionalField<std::string>(json, "waitingFor");
  return s;
}

namespace {

// The characters a URL may hold literally (RFC 3986), with "%" only before two hex digits.
bool isValidURLText(std::string_view text) {
  static constexpr std::string_view allowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=";
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits have to lie inside the text: in "a%4" the sign is at 1 and 1 + 2 reaches the
      // size 3, so it is refused, while "a%41" passes. The casts are needed because isxdigit is
      // undefined for negative char values.
      if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        return false;
      // Together with the loop's own step this moves past both digits.
      i += 2;
    } else if (allowed.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> claudeRemoteURL(const std::optional<std::string>& bridgeSessionId) {
  if (!bridgeSessionId || bridgeSessionId->empty()) return std::nullopt;
  std::string url = "https://claude.ai/code/" + *bridgeSessionId;
  // The identifier is not percent-encoded: one with a blank or an umlaut gives no link at all
  // instead of an altered one.
  if (!isValidURLText(url)) return std::nullopt;
  return url;
}

}  // namespace murvo
