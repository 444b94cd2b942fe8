/*
 * Holds the machine's relay state as one value that is loaded, changed and written back whole. The
 * JSON functions map it to relay.json, `keys` and `wrappedKeys` turn its stored text into usable
 * key material, and registerChannel rebuilds the channel at the relay from it. `keysPending` links
 * file and relay: it stays set until the keys of the current epoch are published, and publishKeys
 * then clears it in the file.
 */
#include "RelayHost/RelaySetup.hpp"

#include "Base/AtomicFile.hpp"
#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "RelayHost/RelayClient.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProcessUtil.hpp"

namespace murvo {
namespace fs = std::filesystem;

namespace {

// Turns text that is not base64url into an exception, so `keys` does not go on with a missing key.
Bytes decodedKey(const std::string& text) {
  auto bytes = RelayCrypto::unb64(text);
  if (!bytes) throw RelayError::badPackage();
  return *bytes;
}

// The file's path once the data folder exists, so that the lock file beside it has a place.
fs::path withDataFolder(const fs::path& file) {
  Paths::ensureDirs();
  return file;
}

}  // namespace

RelaySetupLock::RelaySetupLock() : FileLock(withDataFolder(RelaySetup::url())) {}

Json RelaySetup::Device::toJSON() const {
  Json out = Json::object();
  JSONIO::put(out, "id", id);
  JSONIO::put(out, "name", name);
  JSONIO::put(out, "platform", platform);
  JSONIO::put(out, "publicKey", publicKey);
  JSONIO::put(out, "tokenHash", tokenHash);
  JSONIO::put(out, "pairedAt", pairedAt);
  return out;
}

RelaySetup::Device RelaySetup::Device::fromJSON(const Json& value) {
  return {JSONIO::requiredField<std::string>(value, "id"),
          JSONIO::requiredField<std::string>(value, "name"),
          JSONIO::requiredField<std::string>(value, "platform"),
          JSONIO::requiredField<std::string>(value, "publicKey"),
          JSONIO::requiredField<std::string>(value, "tokenHash"),
          JSONIO::requiredField<std::chrono::sys_seconds>(value, "pairedAt")};
}

Json RelaySetup::toJSON() const {
  Json out = Json::object();
  JSONIO::put(out, "relay", relay);
  JSONIO::put(out, "channel", channel);
  JSONIO::put(out, "machineToken", machineToken);
  JSONIO::put(out, "machineKey", machineKey);
  JSONIO::put(out, "channelKey", channelKey);
  JSONIO::put(out, "epoch", epoch);
  JSONIO::put(out, "devices", devices);
  JSONIO::put(out, "allowStartStop", allowStartStop);
  JSONIO::put(out, "allowReplies", allowReplies);
  JSONIO::put(out, "name", name);
  JSONIO::put(out, "push", push);
  JSONIO::put(out, "pushDetails", pushDetails);
  JSONIO::put(out, "machineId", machineId);
  // Written only when set; fromJSON reads a missing field as false, so both forms come back the
  // same.
  if (keysPending) JSONIO::put(out, "keysPending", keysPending);
  return out;
}

RelaySetup RelaySetup::fromJSON(const Json& value) {
  RelaySetup setup;
  setup.relay = JSONIO::requiredField<std::string>(value, "relay");
  setup.channel = JSONIO::requiredField<std::string>(value, "channel");
  setup.machineToken = JSONIO::requiredField<std::string>(value, "machineToken");
  setup.machineKey = JSONIO::requiredField<std::string>(value, "machineKey");
  setup.channelKey = JSONIO::requiredField<std::string>(value, "channelKey");
  setup.epoch = JSONIO::requiredField<std::uint32_t>(value, "epoch");
  setup.devices = JSONIO::requiredField<std::vector<Device>>(value, "devices");
  setup.allowStartStop = JSONIO::requiredField<bool>(value, "allowStartStop");
  setup.allowReplies = JSONIO::requiredField<bool>(value, "allowReplies");
  setup.name = JSONIO::optionalField<std::string>(value, "name");
  setup.push = JSONIO::optionalField<bool>(value, "push");
  setup.pushDetails = JSONIO::optionalField<bool>(value, "pushDetails");
  setup.machineId = JSONIO::optionalField<std::string>(value, "machineId");
  setup.keysPending = JSONIO::optionalField<bool>(value, "keysPending").value_or(false);
  return setup;
}

// Epoch, permissions and the empty phone list keep the defaults of the struct. Each call makes a
// new identity, so phones of an earlier setup do not belong to this one.
RelaySetup RelaySetup::create(std::string relay, std::optional<std::string> name,
                              std::optional<std::string> machineId) {
  auto [machine, channelKey] = RelayMachineKeys::generate();
  RelaySetup setup;
  setup.relay = std::move(relay);
  setup.channel = RelayCrypto::newID();
  setup.machineToken = RelayCrypto::newToken();
  setup.machineKey = RelayCrypto::b64(machine);
  setup.channelKey = RelayCrypto::b64(channelKey);
  setup.name = std::move(name);
  setup.machineId = std::move(machineId);
  return setup;
}

fs::path RelaySetup::url() { return Paths::base() / "relay.json"; }

std::optional<RelaySetup> RelaySetup::load() { return JSONIO::read<RelaySetup>(url()); }

// Replaces the whole file with this object. A caller that changes a loaded copy must hold
// RelaySetupLock from the load to this call; the lock taken here covers just the write and would
// not keep a change made in between.
void RelaySetup::save() const {
  Paths::ensureDirs();
  std::string text = JSONIO::encode(toJSON());
  RelaySetupLock lock;
  AtomicFile::write(url(), text, 0600);
}

std::optional<fs::file_time_type> RelaySetup::modified() {
  std::error_code error;
  // The overload with an error code makes a missing file give none instead of an exception.
  auto time = fs::last_write_time(url(), error);
  if (error) return std::nullopt;
  return time;
}

std::string RelaySetup::path() const { return "/v1/ch/" + channel; }

std::string RelaySetup::displayName() const {
  if (name && !name->empty()) return *name;
  std::string host = ProcessUtil::hostName();
  // Takes the first label of the host name and skips leading dots: "box.lan" gives "box", and
  // ".box.lan" starts at 1, ends at the dot at 4 and gives "box" too. A name without a dot is kept
  // whole; an empty one or one of dots alone gives "Server".
  std::size_t start = host.find_first_not_of('.');
  if (start == std::string::npos) return "Server";
  return host.substr(start, host.find('.', start) - start);
}

// The last resort is built from the channel, so it stays the same for as long as the channel does.
std::string RelaySetup::pairingMachineId(const std::optional<std::string>& fallback) const {
  if (machineId) return *machineId;
  if (fallback) return *fallback;
  return "srv-" + channel;
}

RelayMachineKeys RelaySetup::keys() const {
  return RelayMachineKeys(decodedKey(machineKey), decodedKey(channelKey), epoch, channel);
}

RelayAPI::Keys RelaySetup::wrappedKeys() const {
  RelayMachineKeys machine = keys();
  RelayAPI::Keys out{epoch, {}};
  for (const auto& device : devices) {
    auto publicKey = RelayCrypto::unb64(device.publicKey);
    // One unreadable key leaves out that phone alone; the others still get theirs.
    if (!publicKey) continue;
    out.keys[device.id] = RelayCrypto::b64(machine.wrapChannelKey(*publicKey));
  }
  return out;
}

void RelaySetup::registerChannel(const RelayClient& client) const {
  // Sent without a token: this request gives the relay the token's hash, and the later ones carry
  // the token itself.
  client.checked(
      {.method = "PUT", .path = path(), .json = RelayAPI::CreateChannel{RelayCrypto::hash(machineToken)}.toJSON()});
  // With no phones there is nobody to wrap the key for. A pending rotation is still published,
  // even with an empty list, so that its flag can be cleared.
  if (devices.empty() && !keysPending) return;
  for (const auto& device : devices)
    client.checked({.method = "PUT",
                    .path = path() + "/devices/" + device.id,
                    .token = machineToken,
                    .json = RelayAPI::RegisterDevice{device.tokenHash}.toJSON()});
  publishKeys(client);
}

// Sends the keys first and clears the flag afterwards; if the request throws, the stored flag
// stays set and a later registration tries again. This object is const and keeps its own
// `keysPending`, so a caller that goes on to save must load the setup again.
void RelaySetup::publishKeys(const RelayClient& client) const {
  client.checked({.method = "PUT", .path = path() + "/keys", .token = machineToken, .json = wrappedKeys().toJSON()});
  if (!keysPending) return;
  // The rotation's keys are out now: the stored setup no longer needs to publish them.
  RelaySetupLock lock;
  auto stored = load();
  // The file may have changed during the request. If epoch 4 was published while the other program
  // rotated to 5, the stored 5 differs from 4 and its flag stays, because the keys of 5 are not
  // covered by this request.
  if (!stored || stored->channel != channel || stored->epoch != epoch || !stored->keysPending) return;
  stored->keysPending = false;
  stored->save();
}

}  // namespace murvo
