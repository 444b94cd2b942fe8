#pragma once
// The phone's half of pairing: from the machine's pairing link, leave a sealed request at the relay, wait for
// the machine's answer and return what the phone needs for the paired channel.
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>

#include "MurvoModels/RelayLink.hpp"
#include "WayfellCore/JSONIO.hpp"

namespace murvo::RelayDevicePairing {

// The phone's whole stored state for one machine. It holds the phone's private key and relay token: secrets.
struct Result {
  std::string relay;
  std::string channel;
  std::string machineKey;  // the machine's public key, base64url
  std::string deviceKey;   // the phone's private key, base64url
  std::string deviceId;
  std::string deviceToken;
  std::string machineId;
  std::string machineName;

  bool operator==(const Result&) const = default;
  Json toJSON() const;
  static Result fromJSON(const Json& value);
};

// The waiting was cancelled through the stop token.
class Cancelled : public std::runtime_error {
 public:
  Cancelled() : std::runtime_error("cancelled") {}
};

struct Options {
  std::stop_token stop;
  // Seconds a request may go without data on top of its wait.
  std::chrono::seconds grace{20};
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::steady_clock::duration)> pause = [](auto d) { std::this_thread::sleep_for(d); };
};

// `onWaiting` is called once the relay holds the request, before the first wait for the answer.
// Throws RelayError (expired, declined, http, badPackage, badLink), DecodingError, RelayTransportError,
// CryptoError or Cancelled.
Result pair(const RelayLink& link, const std::string& deviceName, const std::string& platform,
            const std::optional<std::string>& appVersion, const std::function<void()>& onWaiting,
            const Options& options = {});

}  // namespace murvo::RelayDevicePairing
