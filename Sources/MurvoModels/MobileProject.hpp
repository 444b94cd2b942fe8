#pragma once
// One project as the phone sees it: the project, its sessions, todo items, jobs and links, and the
// six-valued state that projects and sessions carry.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "MurvoModels/MobileDate.hpp"
#include "RelayAPI/WireJSON.hpp"

namespace murvo {

using nlohmann::json;

// Ordered by urgency: `permission` is the most urgent, so the most urgent of several states is the minimum.
enum class MobileState { permission, waitingUser, working, waitingExternal, paused, done };
std::span<const std::string_view> wireNames(MobileState);
inline constexpr std::array<MobileState, 6> mobileStateAllCases{MobileState::permission, MobileState::waitingUser,
                                                                MobileState::working,    MobileState::waitingExternal,
                                                                MobileState::paused,     MobileState::done};

// Reads a state from JSON; a name the phone does not know yet reads as `paused`, a non-string fails.
MobileState readMobileState(const json& object, std::string_view key);

struct MobileLink {
  std::string label;
  std::string url;

  bool operator==(const MobileLink&) const = default;
  json toJSON(DateEpoch = DateEpoch::since2001) const;
  static MobileLink fromJSON(const json& value, DateEpoch = DateEpoch::since2001);
};

struct MobileTodo {
  enum class State { open, active, done };

  std::int64_t id;
  std::string text;
  State state;
  bool important;

  bool operator==(const MobileTodo&) const = default;
  json toJSON(DateEpoch = DateEpoch::since2001) const;
  static MobileTodo fromJSON(const json& value, DateEpoch = DateEpoch::since2001);
};
std::span<const std::string_view> wireNames(MobileTodo::State);

struct MobileJob {
  enum class State { running, done, failed };

  std::string id;
  std::string name;
  State state;
  std::optional<double> fraction;
  std::optional<std::string> count;
  std::optional<std::string> label;
  MobileDate updatedAt;

  bool operator==(const MobileJob&) const = default;
  json toJSON(DateEpoch epoch = DateEpoch::since2001) const;
  static MobileJob fromJSON(const json& value, DateEpoch epoch = DateEpoch::since2001);
};
std::span<const std::string_view> wireNames(MobileJob::State);

struct MobileSession {
  MobileSession(std::string id, MobileState state) : id(std::move(id)), state(state) {}

  std::string id;
  MobileState state;
  std::optional<MobileDate> since;
  std::optional<MobileDate> started;
  std::optional<double> contextPercent;
  std::optional<std::string> model;
  std::optional<std::string> remoteURL;
  std::optional<std::string> message;
  // Phase of a documented wrap-up under way: "documenting", "exiting" or "failed".
  std::optional<std::string> ending;
  std::optional<bool> compactQueued;

  bool operator==(const MobileSession&) const = default;
  json toJSON(DateEpoch epoch = DateEpoch::since2001) const;
  static MobileSession fromJSON(const json& value, DateEpoch epoch = DateEpoch::since2001);
};

struct MobileProject {
  MobileProject(std::string id, std::string name, MobileState state)
      : id(std::move(id)), name(std::move(name)), state(state) {}

  // The folder path, or "srv-", the server's configuration id, ":" and the path there.
  std::string id;
  std::string name;
  MobileState state;
  std::optional<std::string> title;
  std::optional<std::string> hint;
  std::optional<std::string> waitingFor;
  std::vector<std::string> nextSteps;
  std::vector<MobileLink> links;
  std::vector<MobileTodo> todos;
  std::vector<MobileJob> jobs;
  std::optional<std::int64_t> progress;
  std::optional<MobileDate> lastActivity;
  std::vector<MobileSession> sessions;
  std::optional<std::string> profile;
  std::optional<bool> hasHistory;
  std::optional<bool> needsStatus;
  std::optional<std::string> machine;

  bool operator==(const MobileProject&) const = default;
  json toJSON(DateEpoch epoch = DateEpoch::since2001) const;
  static MobileProject fromJSON(const json& value, DateEpoch epoch = DateEpoch::since2001);
};

// Combines the hashes of several fields, for records that are hashed over all their fields.
template <class... Fields>
std::size_t hashFields(const Fields&... fields) {
  std::size_t seed = 0;
  ((seed ^= std::hash<Fields>{}(fields) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)), ...);
  return seed;
}

}  // namespace murvo

template <>
struct std::hash<murvo::MobileLink> {
  std::size_t operator()(const murvo::MobileLink& link) const { return murvo::hashFields(link.label, link.url); }
};
