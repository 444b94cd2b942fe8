#pragma once
// The one document a machine publishes for the phone: its projects, the folders and start profiles
// offered for new sessions, the machines it covers, usage limits, today's activity, command results
// and what the phone may do there.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "MurvoModels/MobileCommand.hpp"
#include "MurvoModels/MobileDate.hpp"
#include "MurvoModels/MobileProject.hpp"

namespace murvo {

struct MobilePermissions {
  bool startStop;  // start, resume and end sessions
  bool replies;    // replies, compaction, status requests and todo changes

  bool operator==(const MobilePermissions&) const = default;
  json toJSON(DateEpoch = DateEpoch::since2001) const;
  static MobilePermissions fromJSON(const json& value, DateEpoch = DateEpoch::since2001);
};

struct MobileMachine {
  enum class Kind { mac, server };

  std::string id;
  std::string name;
  Kind kind;
  std::optional<std::string> via;  // the machine that relays this one's data; absent for the publisher
  bool connected;
  std::optional<bool> tmux;

  bool operator==(const MobileMachine&) const = default;
  json toJSON(DateEpoch = DateEpoch::since2001) const;
  static MobileMachine fromJSON(const json& value, DateEpoch = DateEpoch::since2001);
};
std::span<const std::string_view> wireNames(MobileMachine::Kind);

struct MobileFolder {
  std::string name;
  std::string path;  // for a server's folder "srv-", the server's configuration id, ":" and the path there
  std::optional<std::string> machine;

  bool operator==(const MobileFolder&) const = default;
  json toJSON(DateEpoch = DateEpoch::since2001) const;
  static MobileFolder fromJSON(const json& value, DateEpoch = DateEpoch::since2001);
};

// A start profile the phone may choose; the id "" starts Claude Code without a profile.
struct MobileProfile {
  std::string id;
  std::string title;

  bool operator==(const MobileProfile&) const = default;
  json toJSON(DateEpoch = DateEpoch::since2001) const;
  static MobileProfile fromJSON(const json& value, DateEpoch = DateEpoch::since2001);
};

struct MobileLimit {
  std::string key;
  std::string label;
  double usedPercent;
  std::optional<MobileDate> resetsAt;
  std::optional<MobileDate> fullAt;

  bool operator==(const MobileLimit&) const = default;
  json toJSON(DateEpoch epoch = DateEpoch::since2001) const;
  static MobileLimit fromJSON(const json& value, DateEpoch epoch = DateEpoch::since2001);
};

struct MobileDayProject {
  std::string name;
  std::int64_t minutes;
  std::int64_t tokens;
  std::int64_t prompts;

  bool operator==(const MobileDayProject&) const = default;
  json toJSON(DateEpoch = DateEpoch::since2001) const;
  static MobileDayProject fromJSON(const json& value, DateEpoch = DateEpoch::since2001);
};

struct MobileDay {
  std::string day;  // local "yyyy-MM-dd"
  std::int64_t minutes;
  std::int64_t tokens;

  bool operator==(const MobileDay&) const = default;
  json toJSON(DateEpoch = DateEpoch::since2001) const;
  static MobileDay fromJSON(const json& value, DateEpoch = DateEpoch::since2001);
};

struct MobileToday {
  std::int64_t minutes;
  std::int64_t tokens;
  std::vector<MobileDayProject> projects;
  std::vector<MobileDay> week;  // oldest first, today last

  bool operator==(const MobileToday&) const = default;
  json toJSON(DateEpoch = DateEpoch::since2001) const;
  static MobileToday fromJSON(const json& value, DateEpoch = DateEpoch::since2001);
};

struct MobileSnapshot {
  MobileSnapshot(std::string macId, std::string macName, std::string appVersion, MobileDate sentAt,
                 MobilePermissions permissions)
      : macId(std::move(macId)),
        macName(std::move(macName)),
        appVersion(std::move(appVersion)),
        sentAt(sentAt),
        permissions(permissions) {}

  std::int64_t version = 1;
  std::string macId;
  std::string macName;
  std::string appVersion;
  MobileDate sentAt;
  std::optional<std::string> userName;
  std::vector<MobileProject> projects;
  std::vector<MobileFolder> folders;
  std::vector<MobileProfile> profiles;
  std::string defaultProfile;
  std::vector<MobileLimit> usage;
  std::optional<MobileDate> usageUpdatedAt;
  std::optional<MobileToday> today;
  std::vector<MobileResult> results;  // oldest first
  MobilePermissions permissions;
  std::optional<std::vector<MobileMachine>> machines;  // the publisher first, then the machines it relays

  bool operator==(const MobileSnapshot&) const = default;
  // Equal in every field but `sentAt`: whether a new snapshot needs uploading.
  bool sameContent(const MobileSnapshot& other) const;

  json toJSON(DateEpoch epoch = DateEpoch::since2001) const;
  static MobileSnapshot fromJSON(const json& value, DateEpoch epoch = DateEpoch::since2001);
};

}  // namespace murvo

template <>
struct std::hash<murvo::MobileMachine> {
  std::size_t operator()(const murvo::MobileMachine& machine) const {
    return murvo::hashFields(machine.id, machine.name, machine.kind, machine.via, machine.connected, machine.tmux);
  }
};

template <>
struct std::hash<murvo::MobileFolder> {
  std::size_t operator()(const murvo::MobileFolder& folder) const {
    return murvo::hashFields(folder.name, folder.path, folder.machine);
  }
};

template <>
struct std::hash<murvo::MobileProfile> {
  std::size_t operator()(const murvo::MobileProfile& profile) const {
    return murvo::hashFields(profile.id, profile.title);
  }
};
