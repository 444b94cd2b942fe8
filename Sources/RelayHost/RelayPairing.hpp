#pragma once
// One pairing on the machine: opens it on the relay, builds the link the phone scans, collects the phones'
// requests and accepts or declines each. Used by one thread at a time.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MurvoModels/Crypto.hpp"
#include "MurvoModels/RelayLink.hpp"
#include "RelayHost/RelayClient.hpp"
#include "RelayHost/RelaySetup.hpp"

namespace murvo {

class RelayPairing final {
 public:
  struct Request {
    std::string id;
    std::string deviceName;  // shown to the user: control characters removed, length limited
    std::string platform;    // as deviceName
    std::string deviceKey;   // base64url, as sent
    Bytes devicePublicKey;   // 32 bytes

    bool operator==(const Request&) const = default;
  };

  using Clock = std::chrono::system_clock;

  // The relay a pairing is asked to use: MURVO_RELAY when it names one, else the relay address of the
  // configuration; none leaves the choice to `open`.
  static std::optional<std::string> configuredRelay();
  // The relay `open` pairs through when asked for `relay`: that one, else the saved setup's, else the default.
  static std::string relayFor(const std::optional<std::string>& relay);

  // Makes sure a setup exists, is registered and saved, and opens a pairing for it on the relay.
  static std::unique_ptr<RelayPairing> open(const std::optional<std::string>& relay,
                                            const std::optional<std::string>& name,
                                            const std::optional<std::string>& machineId,
                                            std::chrono::seconds grace = std::chrono::seconds(20));

  // One long poll: the pending requests that could be opened; the others are declined on the relay.
  std::vector<Request> waitForRequests();
  // Adds the phone to the setup, registers it, publishes the keys, saves relay.json and answers the phone.
  RelaySetup::Device accept(const Request& request, const std::optional<std::string>& fallbackMachineId = std::nullopt);
  void decline(const Request& request);
  // Ends a long poll under way (it throws) and every later request of this pairing.
  void cancel() { client_->cancel(); }

  bool isExpired(Clock::time_point now = Clock::now()) const { return now >= expires_; }

  const RelaySetup& setup() const { return setup_; }
  const RelayLink& link() const { return link_; }
  Clock::time_point expires() const { return expires_; }
  int droppedDevices() const { return droppedDevices_; }

 private:
  RelayPairing(RelaySetup setup, RelayLink link, Clock::time_point expires, int dropped, Bytes secret,
               std::unique_ptr<RelayClient> client);
  void answer(const std::string& requestId, const RelayAPI::PairAnswer& answer);
  std::optional<Request> opened(const RelayAPI::PendingPairings::Pending& pending) const;

  RelaySetup setup_;
  RelayLink link_;
  Clock::time_point expires_;
  int droppedDevices_;
  Bytes secret_;
  std::unique_ptr<RelayClient> client_;
};

}  // namespace murvo
