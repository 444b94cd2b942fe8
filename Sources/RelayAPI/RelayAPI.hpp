#pragma once
// The relay service's wire contract: the JSON bodies of its requests and replies and the limits it publishes.
// Times are fractional seconds since 1970; no record carries a date of its own.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "RelayAPI/WireJSON.hpp"

namespace murvo::RelayAPI {

using nlohmann::json;

inline constexpr int version = 1;
inline constexpr std::string_view versionHeader = "Murvo-Version";
inline constexpr std::int64_t maxState = 2000000;
inline constexpr std::int64_t maxCommand = 64000;
inline constexpr std::int64_t maxJSON = 256000;
inline constexpr int maxWait = 30;
inline constexpr std::int64_t maxNotify = 2400;
inline constexpr int notifyPerHour = 30;

// The push service a phone's token belongs to.
enum class PushService { apns, apnsSandbox, fcm };
std::span<const std::string_view> wireNames(PushService);

struct PushToken {
  PushService service;
  std::string token;

  bool operator==(const PushToken&) const = default;
  json toJSON() const;
  static PushToken fromJSON(const json& value);
};

// A notification a machine asks the relay to push to its channel's phones; `body` is sealed.
struct Notify {
  std::string body;
  std::optional<std::string> collapse;

  bool operator==(const Notify&) const = default;
  json toJSON() const;
  static Notify fromJSON(const json& value);
};

struct NotifyResult {
  std::int64_t devices;

  bool operator==(const NotifyResult&) const = default;
  json toJSON() const;
  static NotifyResult fromJSON(const json& value);
};

// The plain content inside `Notify::body`.
struct NotifyContent {
  std::string title;
  std::string body;
  std::optional<std::string> project;
  std::optional<std::string> machine;
  double time;

  bool operator==(const NotifyContent&) const = default;
  json toJSON() const;
  static NotifyContent fromJSON(const json& value);
};

struct CreateChannel {
  std::string machine;

  bool operator==(const CreateChannel&) const = default;
  json toJSON() const;
  static CreateChannel fromJSON(const json& value);
};

struct StateVersion {
  std::int64_t version;

  bool operator==(const StateVersion&) const = default;
  json toJSON() const;
  static StateVersion fromJSON(const json& value);
};

// The channel key of one epoch, sealed for every paired device (device id -> sealed key).
struct Keys {
  std::uint32_t epoch;
  std::map<std::string, std::string> keys;

  bool operator==(const Keys&) const = default;
  json toJSON() const;
  static Keys fromJSON(const json& value);
};

struct DeviceKey {
  std::uint32_t epoch;
  std::string key;

  bool operator==(const DeviceKey&) const = default;
  json toJSON() const;
  static DeviceKey fromJSON(const json& value);
};

struct RegisterDevice {
  std::string token;

  bool operator==(const RegisterDevice&) const = default;
  json toJSON() const;
  static RegisterDevice fromJSON(const json& value);
};

struct DeviceInfo {
  std::string id;
  std::optional<double> lastSeen;

  bool operator==(const DeviceInfo&) const = default;
  json toJSON() const;
  static DeviceInfo fromJSON(const json& value);
};

struct OpenPairing {
  std::string code;
  std::int64_t ttl;

  bool operator==(const OpenPairing&) const = default;
  json toJSON() const;
  static OpenPairing fromJSON(const json& value);
};

struct PairRequest {
  std::string request;

  bool operator==(const PairRequest&) const = default;
  json toJSON() const;
  static PairRequest fromJSON(const json& value);
};

struct PairRequestID {
  std::string id;

  bool operator==(const PairRequestID&) const = default;
  json toJSON() const;
  static PairRequestID fromJSON(const json& value);
};

struct PendingPairings {
  struct Pending {
    std::string id;
    std::string request;

    bool operator==(const Pending&) const = default;
    json toJSON() const;
    static Pending fromJSON(const json& value);
  };

  std::vector<Pending> requests;

  bool operator==(const PendingPairings&) const = default;
  json toJSON() const;
  static PendingPairings fromJSON(const json& value);
};

// The machine's answer to one pair request: `answer` on acceptance, `declined` true on refusal.
struct PairAnswer {
  std::optional<std::string> answer;
  std::optional<bool> declined;

  bool operator==(const PairAnswer&) const = default;
  json toJSON() const;
  static PairAnswer fromJSON(const json& value);
};

struct Inbox {
  struct Item {
    std::int64_t seq;
    std::string device;
    std::string body;

    bool operator==(const Item&) const = default;
    json toJSON() const;
    static Item fromJSON(const json& value);
  };

  std::vector<Item> items;

  bool operator==(const Inbox&) const = default;
  json toJSON() const;
  static Inbox fromJSON(const json& value);
};

// The error body of a refused request.
struct Problem {
  std::string error;

  bool operator==(const Problem&) const = default;
  json toJSON() const;
  static Problem fromJSON(const json& value);
};

}  // namespace murvo::RelayAPI
