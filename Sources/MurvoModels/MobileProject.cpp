#include "MurvoModels/MobileProject.hpp"

namespace murvo {

using wire::optional;
using wire::put;
using wire::putOptional;
using wire::required;

// The names follow the order of the enumerators, here and in the two overloads below; a value
// added or moved in an enum needs the same change in its list. The unnamed parameter only picks
// the overload, and the static array outlives the returned span.
std::span<const std::string_view> wireNames(MobileState) {
  static constexpr std::array<std::string_view, 6> names{"permission",      "waitingUser", "working",
                                                         "waitingExternal", "paused",      "done"};
  return names;
}

std::span<const std::string_view> wireNames(MobileTodo::State) {
  static constexpr std::array<std::string_view, 3> names{"open", "active", "done"};
  return names;
}

std::span<const std::string_view> wireNames(MobileJob::State) {
  static constexpr std::array<std::string_view, 3> names{"running", "done", "failed"};
  return names;
}

MobileState readMobileState(const json& object, std::string_view key) {
  // Two steps with different outcomes: `required` insists on a string under the key, and only the
  // lookup of its name may fall back. So "sleeping" reads as paused, and the unknown name is not
  // kept for a later toJSON.
  return fromRawValue<MobileState>(required<std::string>(object, key)).value_or(MobileState::paused);
}

// A link holds no date, so the epoch goes unused; the parameter gives it the same signature as the
// types that do.
json MobileLink::toJSON(DateEpoch) const {
  json object = json::object();
  put(object, "label", label);
  put(object, "url", url);
  return object;
}

MobileLink MobileLink::fromJSON(const json& value, DateEpoch) {
  wire::expectObject(value, "MobileLink");
  return {required<std::string>(value, "label"), required<std::string>(value, "url")};
}

json MobileTodo::toJSON(DateEpoch) const {
  json object = json::object();
  put(object, "id", id);
  put(object, "text", text);
  put(object, "state", state);
  put(object, "important", important);
  return object;
}

MobileTodo MobileTodo::fromJSON(const json& value, DateEpoch) {
  wire::expectObject(value, "MobileTodo");
  // Members are filled by position, in the order they are declared. The state is read with
  // `required<State>`, without the fallback to paused.
  return {required<std::int64_t>(value, "id"), required<std::string>(value, "text"), required<State>(value, "state"),
          required<bool>(value, "important")};
}

json MobileJob::toJSON(DateEpoch epoch) const {
  json object = json::object();
  put(object, "id", id);
  put(object, "name", name);
  put(object, "state", state);
  putOptional(object, "fraction", fraction);
  putOptional(object, "count", count);
  putOptional(object, "label", label);
  put(object, "updatedAt", updatedAt, epoch);
  return object;
}

MobileJob MobileJob::fromJSON(const json& value, DateEpoch epoch) {
  wire::expectObject(value, "MobileJob");
  // Again filled by position: `count` and `label` are both optional strings, so swapping these
  // lines would still compile and exchange their values.
  return {required<std::string>(value, "id"),
          required<std::string>(value, "name"),
          required<State>(value, "state"),
          optional<double>(value, "fraction"),
          optional<std::string>(value, "count"),
          optional<std::string>(value, "label"),
          required<MobileDate>(value, "updatedAt", epoch)};
}

json MobileSession::toJSON(DateEpoch epoch) const {
  json object = json::object();
  put(object, "id", id);
  put(object, "state", state);
  // The optional dates need the epoch as well; left out here, they would no longer match what
  // fromJSON reads with it.
  putOptional(object, "since", since, epoch);
  putOptional(object, "started", started, epoch);
  putOptional(object, "contextPercent", contextPercent);
  putOptional(object, "model", model);
  putOptional(object, "remoteURL", remoteURL);
  putOptional(object, "message", message);
  putOptional(object, "ending", ending);
  putOptional(object, "compactQueued", compactQueued);
  return object;
}

MobileSession MobileSession::fromJSON(const json& value, DateEpoch epoch) {
  wire::expectObject(value, "MobileSession");
  // Id and state go through the constructor because a session cannot exist without them. The
  // remaining fields are optional and are assigned afterwards by name, so their order here is
  // free.
  MobileSession session(required<std::string>(value, "id"), readMobileState(value, "state"));
  session.since = optional<MobileDate>(value, "since", epoch);
  session.started = optional<MobileDate>(value, "started", epoch);
  session.contextPercent = optional<double>(value, "contextPercent");
  session.model = optional<std::string>(value, "model");
  session.remoteURL = optional<std::string>(value, "remoteURL");
  session.message = optional<std::string>(value, "message");
  session.ending = optional<std::string>(value, "ending");
  session.compactQueued = optional<bool>(value, "compactQueued");
  return session;
}

json MobileProject::toJSON(DateEpoch epoch) const {
  json object = json::object();
  put(object, "id", id);
  put(object, "name", name);
  put(object, "state", state);
  putOptional(object, "title", title);
  putOptional(object, "hint", hint);
  putOptional(object, "waitingFor", waitingFor);
  // The lists use `put`, not `putOptional`, because fromJSON requires their keys: a project
  // without jobs still has a list, an empty one.
  put(object, "nextSteps", nextSteps);
  put(object, "links", links, epoch);
  put(object, "todos", todos, epoch);
  put(object, "jobs", jobs, epoch);
  putOptional(object, "progress", progress);
  putOptional(object, "lastActivity", lastActivity, epoch);
  put(object, "sessions", sessions, epoch);
  putOptional(object, "profile", profile);
  putOptional(object, "hasHistory", hasHistory);
  putOptional(object, "needsStatus", needsStatus);
  putOptional(object, "machine", machine);
  return object;
}

MobileProject MobileProject::fromJSON(const json& value, DateEpoch epoch) {
  wire::expectObject(value, "MobileProject");
  // As in MobileSession, the constructor takes what a project cannot lack, and the rest is
  // assigned by name.
  MobileProject project(required<std::string>(value, "id"), required<std::string>(value, "name"),
                        readMobileState(value, "state"));
  project.title = optional<std::string>(value, "title");
  project.hint = optional<std::string>(value, "hint");
  project.waitingFor = optional<std::string>(value, "waitingFor");
  project.nextSteps = required<std::vector<std::string>>(value, "nextSteps");
  project.links = required<std::vector<MobileLink>>(value, "links", epoch);
  project.todos = required<std::vector<MobileTodo>>(value, "todos", epoch);
  // The epoch passed here reaches MobileJob::fromJSON for `updatedAt`, just as it does for the
  // dates of the sessions below.
  project.jobs = required<std::vector<MobileJob>>(value, "jobs", epoch);
  project.progress = optional<std::int64_t>(value, "progress");
  project.lastActivity = optional<MobileDate>(value, "lastActivity", epoch);
  project.sessions = required<std::vector<MobileSession>>(value, "sessions", epoch);
  project.profile = optional<std::string>(value, "profile");
  // An optional flag keeps three cases apart: true, false and not stated. Reading it as a plain
  // bool would lose the last one.
  project.hasHistory = optional<bool>(value, "hasHistory");
  project.needsStatus = optional<bool>(value, "needsStatus");
  project.machine = optional<std::string>(value, "machine");
  return project;
}

}  // namespace murvo
