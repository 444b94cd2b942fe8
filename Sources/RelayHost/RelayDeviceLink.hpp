#pragma once
// The phone's connection to one paired machine: reads its sealed snapshots, sends sealed commands, manages the
// push token, opens notifications. Keeps the channel key of the last epoch it fetched. Safe to share between threads.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "MurvoModels/Crypto.hpp"
#include "MurvoModels/MobileCommand.hpp"
#include "MurvoModels/MobileSnapshot.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "RelayAPI/RelayAPI.hpp"
#include "RelayHost/RelayClient.hpp"
#include "RelayHost/RelayDevicePairing.hpp"

namespace murvo {

class RelayDeviceLink {
 public:
  struct State {
    std::int64_t version;
    MobileSnapshot snapshot;
  };

  // Throws RelayError::badPackage for stored keys that are not base64url, CryptoError for keys of the wrong size.
  explicit RelayDeviceLink(RelayDevicePairing::Result pairing, std::chrono::seconds grace = std::chrono::seconds(20));

  const RelayDevicePairing::Result& pairing() const { return pairing_; }

  // The machine's snapshot newer than `since`, waiting up to `wait` seconds; none when nothing newer came.
  std::optional<State> state(std::int64_t since, int wait);
  void send(const MobileCommand& command);
  // Removes this phone from the channel; every failure is ignored.
  void unpair();
  // Registers the push token, or removes it when none is given.
  void setPush(const std::optional<RelayAPI::PushToken>& token);
  RelayAPI::NotifyContent openNotify(const std::string& body);

 private:
  Bytes channelKey(std::uint32_t epoch);
  Bytes openWithChannelKey(const Bytes& package, RelayCrypto::Purpose purpose);
  std::string path(const std::string& suffix) const { return "/v1/ch/" + pairing_.channel + suffix; }

  RelayDevicePairing::Result pairing_;
  RelayClient client_;
  Crypto::X25519PrivateKey device_;
  Crypto::X25519PublicKey machine_;
  std::mutex lock_;
  std::map<std::uint32_t, Bytes> keys_;
};

}  // namespace murvo
