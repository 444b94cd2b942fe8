#pragma once
// The two sealed JSON messages of pairing: the phone's request and the machine's answer.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace murvo {

struct RelayPairRequest {
  std::string deviceKey;  // the phone's X25519 public key as base64url
  std::string name;
  std::string platform;
  std::optional<std::string> appVersion;

  bool operator==(const RelayPairRequest&) const = default;
  nlohmann::json toJSON() const;
  // Throws DecodingError.
  static RelayPairRequest fromJSON(const nlohmann::json& value);
};

struct RelayPairAnswer {
  std::string deviceId;
  std::string deviceToken;
  std::string machineId;
  std::string machineName;

  bool operator==(const RelayPairAnswer&) const = default;
  nlohmann::json toJSON() const;
  // Throws DecodingError.
  static RelayPairAnswer fromJSON(const nlohmann::json& value);
};

}  // namespace murvo
