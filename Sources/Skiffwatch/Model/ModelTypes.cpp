/*
 * Converts the model's states, times and keys between their typed form and the text or numbers
 * that are shown or stored. It also derives a project's state from its sessions, or from its
 * status when no session is there. Session and project keys share one form, "srv-<server>:<rest>",
 * which `keyOf` and `join` write and `split` reads, so the three must change together.
 */
#include "Skiffwatch/Model/ModelTypes.hpp"

#include <algorithm>

#include "WayfellCore/L10n.hpp"

namespace murvo {

Instant distantPastInstant() { return toInstant(distantPast()); }

Instant toInstant(std::chrono::sys_seconds date) {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(date);
}

// Rounds down, not towards zero, so the result is never later than `time`, even before the epoch.
std::chrono::sys_seconds wholeSeconds(Instant time) { return std::chrono::floor<std::chrono::seconds>(time); }

std::optional<DisplayState> displayStateFromRaw(int raw) {
  // Guards the cast below: numbers outside 0 to 5 give nothing. A state added to the enum needs a
  // wider bound here.
  if (raw < 0 || raw > 5) return std::nullopt;
  return static_cast<DisplayState>(raw);
}

std::string label(DisplayState state) {
  switch (state) {
    case DisplayState::permission:
      return L("braucht Freigabe", "needs approval");
    case DisplayState::waitingUser:
      return L("wartet auf dich", "waiting for you");
    case DisplayState::working:
      return L("arbeitet", "working");
    case DisplayState::waitingExternal:
      return L("wartet", "waiting");
    case DisplayState::paused:
      return L("pausiert", "paused");
    case DisplayState::done:
      return L("abgeschlossen", "completed");
  }
  return {};
}

DisplayState displayState(LiveState state) {
  switch (state) {
    case LiveState::permission:
      return DisplayState::permission;
    case LiveState::working:
      return DisplayState::working;
    case LiveState::waiting:
    // An ended turn shows as waiting for the user, just as a waiting one does.
    case LiveState::ended:
      return DisplayState::waitingUser;
  }
  return DisplayState::waitingUser;
}

std::string_view rawValue(PanelMode mode) { return mode == PanelMode::narrow ? "narrow" : "wide"; }

std::optional<PanelMode> panelModeFromRaw(std::string_view raw) {
  if (raw == "wide") return PanelMode::wide;
  if (raw == "narrow") return PanelMode::narrow;
  return std::nullopt;
}

std::string_view rawValue(Sheet sheet) {
  switch (sheet) {
    case Sheet::projects:
      return "projects";
    case Sheet::terminals:
      return "terminals";
    case Sheet::today:
      return "today";
    case Sheet::calendar:
      return "calendar";
    case Sheet::usage:
      return "usage";
  }
  return "projects";
}

std::optional<Sheet> sheetFromRaw(std::string_view raw) {
  // Searches through `rawValue`, so each name is spelled in one place; a sheet missing from
  // `allSheets` could not be read back.
  for (Sheet sheet : allSheets)
    if (rawValue(sheet) == raw) return sheet;
  return std::nullopt;
}

std::string label(Sheet sheet) {
  switch (sheet) {
    case Sheet::projects:
      return L("Projekte", "Projects");
    case Sheet::terminals:
      return "Terminals";
    case Sheet::today:
      return L("Heute", "Today");
    case Sheet::calendar:
      return L("Kalender", "Calendar");
    case Sheet::usage:
      return L("Verbrauch", "Usage");
  }
  return {};
}

std::string WrapUp::Phase::description() const {
  auto at = [](Instant time) { return Dates::toISO8601(std::chrono::floor<std::chrono::seconds>(time)); };
  switch (kind) {
    case Kind::confirming:
      return "confirming(until: " + at(time) + ")";
    case Kind::documenting:
      return "documenting(since: " + at(time) + ")";
    case Kind::exiting:
      return "exiting(since: " + at(time) + ")";
    case Kind::failed:
      return "failed(" + text + ")";
  }
  return {};
}

// Compares only what the kind uses: two failures with the same text are equal whatever their
// times, while the other kinds compare times and ignore the text.
bool operator==(const WrapUp::Phase& a, const WrapUp::Phase& b) {
  if (a.kind != b.kind) return false;
  return a.kind == WrapUp::Phase::Kind::failed ? a.text == b.text : a.time == b.time;
}

// With sessions, the state with the lowest enum value wins, so the order of the enumerators
// decides which session speaks for the project. Without any, the status decides: a waiting or done
// phase first, then whether it names something waited for; no status at all means paused.
DisplayState ProjectItem::displayState() const {
  if (!sessions.empty()) {
    DisplayState best = DisplayState::done;
    for (const SessionItem& session : sessions) best = std::min(best, murvo::displayState(session.state));
    return best;
  }
  if (!status) return DisplayState::paused;
  if (status->phase == ProjectPhase::waiting) return DisplayState::waitingExternal;
  if (status->phase == ProjectPhase::done) return DisplayState::done;
  return status->waitingFor ? DisplayState::waitingExternal : DisplayState::paused;
}

namespace {

// A local session keeps its bare id, "abc"; the same id on server "box" becomes "srv-box:abc", so
// sessions of two machines do not collide.
std::string keyOf(const std::optional<std::string>& server, const std::string& id) {
  return server ? "srv-" + *server + ":" + id : id;
}

}  // namespace

std::string sessionKey(const SessionItem& session) { return keyOf(session.server, session.id); }

std::string sessionKey(const WrapUp& wrapUp) { return keyOf(wrapUp.server, wrapUp.sessionId); }

// Adds the process id, so the same session run by another process gets another key: "abc#4242".
std::string processKey(const SessionItem& session) { return sessionKey(session) + "#" + std::to_string(session.pid); }

// Cuts at the last '#', the one `processKey` added, so an earlier one in the id survives. Text
// without '#' comes back whole.
std::string sessionKeyOfProcess(const std::string& processKey) { return processKey.substr(0, processKey.rfind('#')); }

ProjectItem withOnlySession(const ProjectItem& item, const SessionItem& session) {
  ProjectItem one = item;
  one.sessions = {session};
  return one;
}

bool ProjectItem::isServerProject() const { return RemotePath::split(id).has_value(); }

// Splits at the first colon, so the path may hold more of them: "srv-box:/home/a:b" gives "box"
// and "/home/a:b". Text without the prefix or without a colon gives nothing, which is how
// `isServerProject` tells local ids apart.
std::optional<RemotePath> RemotePath::split(std::string_view text) {
  if (!text.starts_with("srv-")) return std::nullopt;
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return RemotePath{std::string(text.substr(4, colon - 4)), std::string(text.substr(colon + 1))};
}

// Undone by `split` as long as the server name holds no colon; with one, the rest of the name
// would end up in the path.
std::string RemotePath::join(std::string_view server, std::string_view path) {
  return "srv-" + std::string(server) + ":" + std::string(path);
}

}  // namespace murvo
