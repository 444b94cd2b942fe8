#pragma once
// The machine's stored side of the relay link, `relay.json` in the data directory: relay, channel, the secrets
// only this machine holds, the current key epoch, the paired phones and their permissions. Both programs read
// and write it; every load-modify-save runs under the file's lock (RelaySetupLock).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Base/FileLock.hpp"
#include "MurvoModels/MobileCommand.hpp"
#include "MurvoModels/MobileSnapshot.hpp"
#include "MurvoModels/RelayMachineKeys.hpp"
#include "RelayAPI/RelayAPI.hpp"
#include "WayfellCore/JSONIO.hpp"

namespace murvo {

class RelayClient;

// One alert for the phones; `collapse` groups alerts that replace each other and never leaves the machine.
struct RelayAlert {
  std::string title;
  std::string body;
  std::string project;
  std::string collapse;

  bool operator==(const RelayAlert&) const = default;
};

struct RelaySetup {
  struct Device {
    std::string id;
    std::string name;
    std::string platform;
    std::string publicKey;  // base64url, as the phone sent it
    std::string tokenHash;
    std::chrono::sys_seconds pairedAt;

    bool operator==(const Device&) const = default;
    Json toJSON() const;
    static Device fromJSON(const Json& value);
  };

  std::string relay;
  std::string channel;
  std::string machineToken;
  std::string machineKey;  // X25519 private key, base64url
  std::string channelKey;  // base64url
  std::uint32_t epoch = 1;
  std::vector<Device> devices;
  bool allowStartStop = true;
  bool allowReplies = true;
  std::optional<std::string> name;
  std::optional<bool> push;
  std::optional<bool> pushDetails;
  std::optional<std::string> machineId;
  // The channel key of `epoch` still has to be published (a rotation whose publication failed).
  bool keysPending = false;

  bool operator==(const RelaySetup&) const = default;
  Json toJSON() const;
  static RelaySetup fromJSON(const Json& value);

  // A new setup with fresh channel, token and keys; nothing is written or sent.
  static RelaySetup create(std::string relay, std::optional<std::string> name, std::optional<std::string> machineId);
  // The stored setup; none when missing or undecodable.
  static std::optional<RelaySetup> load();
  // Writes relay.json (0600, through a fresh temporary file and a rename) under the file's lock.
  void save() const;
  static std::filesystem::path url();
  static std::optional<std::filesystem::file_time_type> modified();

  // "/v1/ch/" and the channel.
  std::string path() const;
  // The machine name for the phones; never empty.
  std::string displayName() const;
  std::string pairingMachineId(const std::optional<std::string>& fallback) const;
  // Throws RelayError::badPackage when stored keys are not base64url.
  RelayMachineKeys keys() const;
  // The channel key wrapped for every phone whose key decodes.
  RelayAPI::Keys wrappedKeys() const;
  // Creates (or creates again) the channel on the relay with every phone and, when needed, the wrapped keys.
  void registerChannel(const RelayClient& client) const;

  // Operations of a paired machine on its channel.

  // Publishes the sealed snapshot; true when the relay had lost the channel and it was registered again.
  bool upload(const MobileSnapshot& snapshot, const RelayClient& client) const;
  // The paired phone that sent an inbox item, with its command; none when anything does not fit.
  std::optional<std::pair<Device, MobileCommand>> openCommand(const RelayAPI::Inbox::Item& item) const;
  // Pushes an alert; the number of phones the relay reached.
  std::int64_t notify(const RelayAlert& alert, const RelayClient& client, const std::string& machineName,
                      std::optional<bool> details = std::nullopt) const;
  std::map<std::string, std::chrono::system_clock::time_point> lastSeen(const RelayClient& client) const;
  // Removes a phone and rotates the channel key; returns the new setup, already saved.
  RelaySetup removingDevice(const std::string& deviceId, const RelayClient& client) const;
  // Gives up the relay link: deletes the channel (failures ignored) and relay.json.
  void reset(const RelayClient& client) const;

 private:
  void publishKeys(const RelayClient& client) const;
};

// Holds the advisory lock of relay.json for one load-modify-save. Re-entrant within a thread.
class RelaySetupLock : FileLock {
 public:
  RelaySetupLock();
};

}  // namespace murvo
