/*
 * Turns the snapshot and the structs nested in it into JSON and back. The work goes through the
 * wire helpers: toJSON fills an object key by key, and fromJSON first checks for an object, then
 * reads the same keys by name. MobileSnapshot sits at the top and hands its lists to the
 * converters of their element types. The date epoch travels down as a parameter, so writer and
 * reader must use the same one. A key or its optionality has to change in both directions
 * together.
 */
#include "MurvoModels/MobileSnapshot.hpp"

namespace murvo {

using wire::optional;
using wire::put;
using wire::putOptional;
using wire::required;

// The parameter only selects the overload for this enum; its value is ignored. The names stand in
// the order of the enumerators, mac then server, so a new Kind needs its name at the same
// position. The array is static, which keeps the returned span valid after the call.
std::span<const std::string_view> wireNames(MobileMachine::Kind) {
  static constexpr std::array<std::string_view, 2> names{"mac", "server"};
  return names;
}

json MobilePermissions::toJSON(DateEpoch) const {
  json object = json::object();
  put(object, "startStop", startStop);
  put(object, "replies", replies);
  return object;
}

// Braced initialisation fills the fields in the order the header declares them, not by key. Both
// are bool here, so swapping the two reads would still compile and would exchange the permissions.
MobilePermissions MobilePermissions::fromJSON(const json& value, DateEpoch) {
  wire::expectObject(value, "MobilePermissions");
  return {required<bool>(value, "startStop"), required<bool>(value, "replies")};
}

json MobileMachine::toJSON(DateEpoch) const {
  json object = json::object();
  put(object, "id", id);
  put(object, "name", name);
  put(object, "kind", kind);
  putOptional(object, "via", via);
  put(object, "connected", connected);
  putOptional(object, "tmux", tmux);
  return object;
}

// The reads follow the field order of the struct. `via` and `tmux` use the optional reader,
// matching putOptional in toJSON, so a missing value stays distinct from an empty string or false.
MobileMachine MobileMachine::fromJSON(const json& value, DateEpoch) {
  wire::expectObject(value, "MobileMachine");
  return {required<std::string>(value, "id"),  required<std::string>(value, "name"), required<Kind>(value, "kind"),
          optional<std::string>(value, "via"), required<bool>(value, "connected"),   optional<bool>(value, "tmux")};
}

json MobileFolder::toJSON(DateEpoch) const {
  json object = json::object();
  put(object, "name", name);
  put(object, "path", path);
  putOptional(object, "machine", machine);
  return object;
}

// `machine` is the one optional field. `path` is taken as it stands; the server form described in
// the header is not taken apart here.
MobileFolder MobileFolder::fromJSON(const json& value, DateEpoch) {
  wire::expectObject(value, "MobileFolder");
  return {required<std::string>(value, "name"), required<std::string>(value, "path"),
          optional<std::string>(value, "machine")};
}

json MobileProfile::toJSON(DateEpoch) const {
  json object = json::object();
  put(object, "id", id);
  put(object, "title", title);
  return object;
}

MobileProfile MobileProfile::fromJSON(const json& value, DateEpoch) {
  wire::expectObject(value, "MobileProfile");
  return {required<std::string>(value, "id"), required<std::string>(value, "title")};
}

// The two dates are the only values that depend on the epoch, so it is passed on for them alone.
// Both are optional, independently of each other.
json MobileLimit::toJSON(DateEpoch epoch) const {
  json object = json::object();
  put(object, "key", key);
  put(object, "label", label);
  put(object, "usedPercent", usedPercent);
  putOptional(object, "resetsAt", resetsAt, epoch);
  putOptional(object, "fullAt", fullAt, epoch);
  return object;
}

// Needs the epoch toJSON was called with, otherwise both dates would be read against a different
// reference point. `usedPercent` is not checked against a range.
MobileLimit MobileLimit::fromJSON(const json& value, DateEpoch epoch) {
  wire::expectObject(value, "MobileLimit");
  return {required<std::string>(value, "key"), required<std::string>(value, "label"),
          required<double>(value, "usedPercent"), optional<MobileDate>(value, "resetsAt", epoch),
          optional<MobileDate>(value, "fullAt", epoch)};
}

json MobileDayProject::toJSON(DateEpoch) const {
  json object = json::object();
  put(object, "name", name);
  put(object, "minutes", minutes);
  put(object, "tokens", tokens);
  put(object, "prompts", prompts);
  return object;
}

// The three counters share one type, so the compiler cannot notice a changed order: minutes,
// tokens, prompts must match the declaration in the header.
MobileDayProject MobileDayProject::fromJSON(const json& value, DateEpoch) {
  wire::expectObject(value, "MobileDayProject");
  return {required<std::string>(value, "name"), required<std::int64_t>(value, "minutes"),
          required<std::int64_t>(value, "tokens"), required<std::int64_t>(value, "prompts")};
}

json MobileDay::toJSON(DateEpoch) const {
  json object = json::object();
  put(object, "day", day);
  put(object, "minutes", minutes);
  put(object, "tokens", tokens);
  return object;
}

// `day` remains plain text and is not checked for its date form. That is also why this type has no
// use for the epoch.
MobileDay MobileDay::fromJSON(const json& value, DateEpoch) {
  wire::expectObject(value, "MobileDay");
  return {required<std::string>(value, "day"), required<std::int64_t>(value, "minutes"),
          required<std::int64_t>(value, "tokens")};
}

json MobileToday::toJSON(DateEpoch) const {
  json object = json::object();
  put(object, "minutes", minutes);
  put(object, "tokens", tokens);
  put(object, "projects", projects);
  put(object, "week", week);
  return object;
}

// Both lists must be present, though they may be empty. They are read in array order, which the
// "today last" rule of `week` relies on. No epoch is passed on because neither element type holds
// a date.
MobileToday MobileToday::fromJSON(const json& value, DateEpoch) {
  wire::expectObject(value, "MobileToday");
  return {required<std::int64_t>(value, "minutes"), required<std::int64_t>(value, "tokens"),
          required<std::vector<MobileDayProject>>(value, "projects"), required<std::vector<MobileDay>>(value, "week")};
}

// Compares copies whose send times were set to the same default value, so the defaulted equality
// sees no difference there. Fields added later are therefore compared without a change here. Other
// dates still count: two snapshots that differ only in `usageUpdatedAt` are not the same content.
// The price is a full copy of both snapshots per call.
bool MobileSnapshot::sameContent(const MobileSnapshot& other) const {
  MobileSnapshot mine = *this;
  MobileSnapshot theirs = other;
  mine.sentAt = MobileDate();
  theirs.sentAt = MobileDate();
  return mine == theirs;
}

// Passes the epoch to the nested lists and structs as well, because projects, usage and results
// are also read back with it. Types without dates ignore it.
json MobileSnapshot::toJSON(DateEpoch epoch) const {
  json object = json::object();
  put(object, "version", version);
  put(object, "macId", macId);
  put(object, "macName", macName);
  put(object, "appVersion", appVersion);
  put(object, "sentAt", sentAt, epoch);
  putOptional(object, "userName", userName);
  put(object, "projects", projects, epoch);
  put(object, "folders", folders, epoch);
  put(object, "profiles", profiles, epoch);
  put(object, "defaultProfile", defaultProfile);
  put(object, "usage", usage, epoch);
  putOptional(object, "usageUpdatedAt", usageUpdatedAt, epoch);
  putOptional(object, "today", today, epoch);
  put(object, "results", results, epoch);
  put(object, "permissions", permissions, epoch);
  putOptional(object, "machines", machines, epoch);
  return object;
}

MobileSnapshot MobileSnapshot::fromJSON(const json& value, DateEpoch epoch) {
  wire::expectObject(value, "MobileSnapshot");
  // Read in a statement of its own, so it comes before the other fields. The number is stored as
  // found and not compared with a supported version.
  const auto version = required<std::int64_t>(value, "version");
  // The constructor takes the fields that must be known from the start; the rest are assigned
  // below. C++ does not fix the order in which these five arguments are evaluated, so do not rely
  // on which one is read first.
  MobileSnapshot snapshot(required<std::string>(value, "macId"), required<std::string>(value, "macName"),
                          required<std::string>(value, "appVersion"), required<MobileDate>(value, "sentAt", epoch),
                          required<MobilePermissions>(value, "permissions"));
  snapshot.version = version;
  snapshot.userName = optional<std::string>(value, "userName");
  snapshot.projects = required<std::vector<MobileProject>>(value, "projects", epoch);
  // Folders, profiles, today and machines are read without the epoch, since their converters
  // ignore it. A date added to one of these types would need it passed here.
  snapshot.folders = required<std::vector<MobileFolder>>(value, "folders");
  snapshot.profiles = required<std::vector<MobileProfile>>(value, "profiles");
  snapshot.defaultProfile = required<std::string>(value, "defaultProfile");
  snapshot.usage = required<std::vector<MobileLimit>>(value, "usage", epoch);
  snapshot.usageUpdatedAt = optional<MobileDate>(value, "usageUpdatedAt", epoch);
  snapshot.today = optional<MobileToday>(value, "today");
  snapshot.results = required<std::vector<MobileResult>>(value, "results", epoch);
  snapshot.machines = optional<std::vector<MobileMachine>>(value, "machines");
  return snapshot;
}

}  // namespace murvo
