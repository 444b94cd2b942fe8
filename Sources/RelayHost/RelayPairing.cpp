/*
 * Runs the machine's side of a pairing from link to paired phone. `open` settles on a setup,
 * registers its channel, saves it and announces a code derived from a fresh secret; the link
 * carries the secret itself to the phone. `waitForRequests` then uses that secret to open what
 * phones left at the relay, and each request it returns goes to `accept` or `decline`. The stored
 * setup is shared with another program, so it is loaded again under the file's lock before it is
 * changed.
 */
#include "RelayHost/RelayPairing.hpp"

#include <cstdlib>

#include "Base/Text.hpp"
#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "MurvoModels/RelayMessages.hpp"
#include "WayfellCore/Config.hpp"

namespace murvo {
namespace {

// Sent to the relay as the `wait` query and given to the client as the request's own wait, so that
// both reckon with the same time.
constexpr int longPollWait = 25;
constexpr std::size_t shownNameLength = 64;

// A name a phone sent, fit to be shown: no control or direction-changing characters, at most 64 characters.
std::string displayable(std::string_view text) { return Text::prefix(Text::withoutControls(text), shownNameLength); }

// The stored setup to pair on, and the number of phones left behind by a move to another relay.
std::pair<RelaySetup, int> chosenSetup(const std::optional<std::string>& relay, const std::optional<std::string>& name,
                                       const std::optional<std::string>& machineId) {
  // A different relay means a new channel with new keys, so the paired phones cannot come along
  // and are only counted; the name and machine id carry over unless the caller gives others. The
  // same relay, or none given, keeps the stored setup with 0 phones dropped.
  auto stored = RelaySetup::load();
  if (!stored) return {RelaySetup::create(relay.value_or(std::string(Relay::defaultURL)), name, machineId), 0};
  if (relay && *relay != stored->relay)
    return {RelaySetup::create(*relay, name ? name : stored->name, machineId ? machineId : stored->machineId),
            static_cast<int>(stored->devices.size())};
  return {*stored, 0};
}

}  // namespace

std::optional<std::string> RelayPairing::configuredRelay() {
  // An empty value names no relay, so the next source is asked.
  const char* env = std::getenv("MURVO_RELAY");
  if (env && *env) return std::string(env);
  auto configured = WayfellConfig::load().relay;
  if (configured && !configured->empty()) return configured;
  return std::nullopt;
}

std::string RelayPairing::relayFor(const std::optional<std::string>& relay) {
  if (relay) return *relay;
  if (auto stored = RelaySetup::load()) return stored->relay;
  return std::string(Relay::defaultURL);
}

// Private, because the parts belong together: `open` builds the link from this very setup and
// secret.
RelayPairing::RelayPairing(RelaySetup setup, RelayLink link, Clock::time_point expires, int dropped, Bytes secret,
                           std::unique_ptr<RelayClient> client)
    : setup_(std::move(setup)),
      link_(std::move(link)),
      expires_(expires),
      droppedDevices_(dropped),
      secret_(std::move(secret)),
      client_(std::move(client)) {}

std::unique_ptr<RelayPairing> RelayPairing::open(const std::optional<std::string>& relay,
                                                 const std::optional<std::string>& name,
                                                 const std::optional<std::string>& machineId,
                                                 std::chrono::seconds grace) {
  auto [setup, dropped] = chosenSetup(relay, name, machineId);
  if (name) setup.name = name;
  // A missing machine id is filled in only while no phone is paired. Phones were told an id in
  // their pair answer, perhaps the "srv-" one made from the channel, and a later change would no
  // longer match it.
  if (!setup.machineId && machineId && setup.devices.empty()) setup.machineId = machineId;
  auto client = std::make_unique<RelayClient>(setup.relay, grace);
  // Registration comes before the save, so when it throws, the setup chosen here is not written.
  // It also runs outside the lock, which keeps the other program from waiting on the network.
  setup.registerChannel(*client);
  {
    // Phones the other program paired meanwhile on this channel stay in the file.
    RelaySetupLock lock;
    // The stored copy wins for all but the name and the machine id. That also keeps a
    // `keysPending` which registerChannel has just cleared in the file, while `setup` still holds
    // the old value.
    auto stored = RelaySetup::load();
    if (stored && stored->channel == setup.channel) {
      RelaySetup current = *stored;
      current.name = setup.name;
      current.machineId = setup.machineId;
      setup = std::move(current);
    }
    setup.save();
  }
  Bytes secret = RelayCrypto::random(16);
  // The relay is sent the derived code, not the secret.
  client->checked({.method = "POST",
                   .path = setup.path() + "/pairing",
                   .token = setup.machineToken,
                   .json = RelayAPI::OpenPairing{RelayCrypto::pairingCode(secret), Relay::pairingTTL}.toJSON()});
  // Built while `setup` is still whole; the constructor call below moves it away.
  RelayLink link{setup.relay, setup.channel, setup.keys().publicKey(), secret, setup.displayName()};
  auto expires = Clock::now() + std::chrono::seconds(Relay::pairingTTL);
  return std::unique_ptr<RelayPairing>(
      new RelayPairing(std::move(setup), std::move(link), expires, dropped, std::move(secret), std::move(client)));
}

// Returns none when the request is not base64url, does not open with this pairing's secret, does
// not decode, or holds a key of the wrong length. The caller declines such a request. Other
// exceptions pass through.
std::optional<RelayPairing::Request> RelayPairing::opened(const RelayAPI::PendingPairings::Pending& pending) const {
  auto package = RelayCrypto::unb64(pending.request);
  if (!package) return std::nullopt;
  try {
    Bytes plain = RelayMachineKeys::openPairRequest(*package, secret_, setup_.channel);
    auto request = decode<RelayPairRequest>(toText(plain));
    auto key = RelayCrypto::unb64(request.deviceKey);
    // Checked here so that `accept` can seal its answer to the key without testing its length
    // again.
    if (!key || key->size() != Crypto::keySize) return std::nullopt;
    // A name that is empty once cleaned shows the platform, as one the phone left empty.
    std::string name = displayable(request.name);
    std::string platform = displayable(request.platform);
    return Request{pending.id, name.empty() ? platform : name, platform, request.deviceKey, *key};
  } catch (const RelayError&) {
    return std::nullopt;
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

std::vector<RelayPairing::Request> RelayPairing::waitForRequests() {
  RelayClient::Reply reply = client_->checked({.method = "GET",
                                               .path = setup_.path() + "/pairing",
                                               .token = setup_.machineToken,
                                               .query = {{"wait", std::to_string(longPollWait)}},
                                               .wait = longPollWait});
  auto pending = RelayClient::decode<RelayAPI::PendingPairings>(reply);
  std::vector<Request> requests;
  for (const auto& entry : pending.requests) {
    // Declining at once tells the phone the outcome instead of leaving it to wait.
    if (auto request = opened(entry)) requests.push_back(std::move(*request));
    else answer(entry.id, RelayAPI::PairAnswer{std::nullopt, true});
  }
  return requests;
}

void RelayPairing::answer(const std::string& requestId, const RelayAPI::PairAnswer& answer) {
  client_->checked({.method = "PUT",
                    .path = setup_.path() + "/pairing/" + requestId,
                    .token = setup_.machineToken,
                    .json = answer.toJSON()});
}

// The phone's answer goes out last, once the relay knows its token hash, the wrapped keys are
// published and relay.json lists it. Sent earlier, it could give the phone credentials that a
// failure further on leaves without a stored device.
RelaySetup::Device RelayPairing::accept(const Request& request, const std::optional<std::string>& fallbackMachineId) {
  // The whole acceptance holds the file's lock, so a change the other program makes meanwhile is neither lost
  // nor overwritten.
  RelaySetupLock lock;
  // Takes up changes made since `open`, such as another phone paired on this channel. With no
  // stored file, the setup held here is used and written again.
  auto stored = RelaySetup::load();
  if (stored && stored->channel == setup_.channel) setup_ = *stored;
  else if (stored) throw RelayError::expired();  // the machine moved to another channel since the pairing opened
  std::string deviceId = RelayCrypto::newID();
  std::string deviceToken = RelayCrypto::newToken();
  // The setup and the relay get the token's hash; the token itself leaves only inside the sealed
  // answer.
  RelaySetup::Device device{deviceId,
                            request.deviceName,
                            request.platform,
                            request.deviceKey,
                            RelayCrypto::hash(deviceToken),
                            std::chrono::floor<std::chrono::seconds>(Clock::now())};
  // A phone that pairs again with the same key replaces its old entry instead of being listed
  // twice.
  std::erase_if(setup_.devices, [&](const RelaySetup::Device& d) { return d.publicKey == request.deviceKey; });
  setup_.devices.push_back(device);
  RelayPairAnswer answerRecord{deviceId, deviceToken, setup_.pairingMachineId(fallbackMachineId), setup_.displayName()};
  // Sealed before the first request, so stored keys that do not decode throw while the relay is
  // still unchanged.
  Bytes sealed = setup_.keys().sealPairAnswer(toBytes(encode(answerRecord)), request.devicePublicKey);
  client_->checked({.method = "PUT",
                    .path = setup_.path() + "/devices/" + deviceId,
                    .token = setup_.machineToken,
                    .json = RelayAPI::RegisterDevice{device.tokenHash}.toJSON()});
  // The new phone is already in `setup_.devices`, so wrappedKeys includes a key for it.
  client_->checked({.method = "PUT",
                    .path = setup_.path() + "/keys",
                    .token = setup_.machineToken,
                    .json = setup_.wrappedKeys().toJSON()});
  setup_.keysPending = false;  // the current key is out for every phone now
  // Takes RelaySetupLock a second time, which works because the lock is re-entrant within a
  // thread.
  setup_.save();
  answer(request.id, RelayAPI::PairAnswer{RelayCrypto::b64(sealed), std::nullopt});
  return device;
}

void RelayPairing::decline(const Request& request) { answer(request.id, RelayAPI::PairAnswer{std::nullopt, true}); }

}  // namespace murvo
