#pragma once
// What the phone asks a machine to do, the machine's answer, and the content of one push alert.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "MurvoModels/MobileDate.hpp"
#include "RelayAPI/WireJSON.hpp"

namespace murvo {

using nlohmann::json;

struct MobileCommand {
  enum class Kind {
    start,
    resume,
    end,
    endNow,
    reply,
    compact,
    status,
    todoToggle,
    todoAdd,
    todoRemove,
    todoImportant,
    hello,
  };

  // How long a command may be carried out after it was made.
  static constexpr std::chrono::seconds lifetime{120};

  // A new command with a fresh upper-case UUID as id, made now.
  MobileCommand(Kind kind, std::string macId, std::string project, std::optional<std::string> session,
                std::optional<std::string> text, std::optional<std::string> profile, std::optional<std::int64_t> todo,
                std::string device);

  std::string id;
  Kind kind;
  std::string macId;
  std::string project;  // a MobileProject id, or for a start a MobileFolder path
  std::optional<std::string> session;
  std::optional<std::string> text;
  std::optional<std::string> profile;
  std::optional<std::int64_t> todo;
  MobileDate createdAt;
  std::string device;

  // More than `lifetime` old, or made more than `lifetime` in the future (a replayed or forged command
  // must not stay valid); exactly `lifetime` either way is still valid.
  bool isExpired(MobileDate now = MobileDate::now()) const;

  bool operator==(const MobileCommand&) const = default;
  json toJSON(DateEpoch epoch = DateEpoch::since2001) const;
  static MobileCommand fromJSON(const json& value, DateEpoch epoch = DateEpoch::since2001);

 private:
  MobileCommand() = default;
};
std::span<const std::string_view> wireNames(MobileCommand::Kind);

struct MobileResult {
  std::string id;  // the id of the command it answers
  bool ok;
  std::string message;
  MobileDate at;

  bool operator==(const MobileResult&) const = default;
  json toJSON(DateEpoch epoch = DateEpoch::since2001) const;
  static MobileResult fromJSON(const json& value, DateEpoch epoch = DateEpoch::since2001);
};

// One push alert on the cloud store's channel; the record store writes its three values itself.
struct MobileAlert {
  std::string title;
  std::string body;
  std::optional<std::string> project;

  bool operator==(const MobileAlert&) const = default;
};

namespace MobilePath {
// The path on the project's own machine: for "srv-<server id>:<path>" everything after the first ":",
// any other text unchanged.
std::string local(std::string_view identifier);
}  // namespace MobilePath

}  // namespace murvo
