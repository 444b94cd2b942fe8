/*
 * Builds, checks and converts the phone's commands and their results. The public constructor
 * stamps a new command with an id and the current time; toJSON and fromJSON carry both along
 * unchanged, so isExpired on the receiving side measures from the moment of creation. Writer and
 * reader must use the same DateEpoch, or the age is off by decades.
 */
#include "MurvoModels/MobileCommand.hpp"

#include <array>
#include <cmath>

#include "Base/Uuid.hpp"

namespace murvo {

using wire::optional;
using wire::put;
using wire::putOptional;
using wire::required;

// The names stand in the order of the enumerators, so a new kind goes to the same place in both
// lists. The argument only selects the overload, and the static array keeps the returned span
// valid.
std::span<const std::string_view> wireNames(MobileCommand::Kind) {
  static constexpr std::array<std::string_view, 12> names{"start",   "resume",     "end",           "endNow",
                                                          "reply",   "compact",    "status",        "todoToggle",
                                                          "todoAdd", "todoRemove", "todoImportant", "hello"};
  return names;
}

MobileCommand::MobileCommand(Kind kind, std::string macId, std::string project, std::optional<std::string> session,
                             std::optional<std::string> text, std::optional<std::string> profile,
                             std::optional<std::int64_t> todo, std::string device)
    : id(Uuid::generate()),
      kind(kind),
      macId(std::move(macId)),
      project(std::move(project)),
      session(std::move(session)),
      text(std::move(text)),
      profile(std::move(profile)),
      todo(todo),
      createdAt(MobileDate::now()),
      device(std::move(device)) {}

bool MobileCommand::isExpired(MobileDate now) const {
  // The age is negative for a command from the future, hence the absolute value below. Made at
  // second 1000, a command is valid from 880 to 1120 and expired at 1120.5.
  const double age = now.secondsSinceReference() - createdAt.secondsSinceReference();
  // A non-finite age (a date that is not a number) can never be trusted either.
  return !(std::fabs(age) <= std::chrono::duration<double>(lifetime).count());
}

json MobileCommand::toJSON(DateEpoch epoch) const {
  json object = json::object();
  put(object, "id", id);
  put(object, "kind", kind);
  put(object, "macId", macId);
  put(object, "project", project);
  putOptional(object, "session", session);
  putOptional(object, "text", text);
  putOptional(object, "profile", profile);
  putOptional(object, "todo", todo);
  put(object, "createdAt", createdAt, epoch);
  put(object, "device", device);
  return object;
}

MobileCommand MobileCommand::fromJSON(const json& value, DateEpoch epoch) {
  wire::expectObject(value, "MobileCommand");
  // The private default constructor sets neither id nor kind, so both have to come from the
  // document.
  MobileCommand command;
  command.id = required<std::string>(value, "id");
  command.kind = required<Kind>(value, "kind");
  command.macId = required<std::string>(value, "macId");
  command.project = required<std::string>(value, "project");
  command.session = optional<std::string>(value, "session");
  command.text = optional<std::string>(value, "text");
  command.profile = optional<std::string>(value, "profile");
  command.todo = optional<std::int64_t>(value, "todo");
  command.createdAt = required<MobileDate>(value, "createdAt", epoch);
  command.device = required<std::string>(value, "device");
  return command;
}

json MobileResult::toJSON(DateEpoch epoch) const {
  json object = json::object();
  put(object, "id", id);
  put(object, "ok", ok);
  put(object, "message", message);
  put(object, "at", at, epoch);
  return object;
}

MobileResult MobileResult::fromJSON(const json& value, DateEpoch epoch) {
  wire::expectObject(value, "MobileResult");
  // The braces fill the members by position, so this order must match the declaration.
  return {required<std::string>(value, "id"), required<bool>(value, "ok"), required<std::string>(value, "message"),
          required<MobileDate>(value, "at", epoch)};
}

namespace MobilePath {

std::string local(std::string_view identifier) {
  // "srv-a1:/home/x:y" gives "/home/x:y", as only the first colon separates. Without the prefix a
  // colon belongs to the path, and "srv-a1" without any colon comes back whole.
  if (!identifier.starts_with("srv-")) return std::string(identifier);
  const auto colon = identifier.find(':');
  if (colon == std::string_view::npos) return std::string(identifier);
  return std::string(identifier.substr(colon + 1));
}

}  // namespace MobilePath

}  // namespace murvo
