/*
 * Talks to one paired machine through the relay, with the contents of snapshots, commands and
 * notifications encrypted end to end. Incoming snapshots and notifications name an epoch, whose
 * channel key is taken from a small cache or fetched from the relay and unwrapped with a key
 * derived from both sides' key pairs. Outgoing commands are sealed with such a derived key
 * directly and need no channel key. A lock guards only the cache and is not held during a request.
 */
#include "RelayHost/RelayDeviceLink.hpp"

#include <charconv>

#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"

namespace murvo {
namespace {

using RelayCrypto::Purpose;

Bytes decodedKey(const std::string& text) {
  auto bytes = RelayCrypto::unb64(text);
  if (!bytes) throw RelayError::badPackage();
  return *bytes;
}

// The state version from the reply header: a decimal integer with an optional sign, else `since`.
std::int64_t versionOf(const RelayClient::Reply& reply, std::int64_t since) {
  std::string text = reply.header(RelayAPI::versionHeader).value_or("");
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t version = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), version);
  // std::from_chars reads a minus sign but no plus, so the plus was removed above: "+7" gives 7.
  // "+-7" would then pass as -7 and is refused here; "12a" leaves a rest and gives `since`.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || text.starts_with("+-"))
    return since;
  return version;
}

}  // namespace

// The argument is moved into pairing_, and the other members are built from pairing_, so it must
// stay declared before them.
RelayDeviceLink::RelayDeviceLink(RelayDevicePairing::Result pairing, std::chrono::seconds grace)
    : pairing_(std::move(pairing)),
      client_(pairing_.relay, grace),
      device_([&] {
        Bytes device = decodedKey(pairing_.deviceKey);
        decodedKey(pairing_.machineKey);  // both texts must decode before either key is read
        return Crypto::X25519PrivateKey(device);
      }()),
      machine_(decodedKey(pairing_.machineKey)) {}

std::optional<RelayDeviceLink::State> RelayDeviceLink::state(std::int64_t since, int wait) {
  RelayClient::Reply reply =
      client_.checked({.method = "GET",
                       .path = path("/state"),
                       .token = pairing_.deviceToken,
                       .query = {{"since", std::to_string(since)}, {"wait", std::to_string(wait)}},
                       .wait = wait});
  // A wait that ends with nothing new is no error: any other success status, or an empty body,
  // gives no state, and the caller can ask again with the same `since`.
  if (reply.status != 200 || reply.data.empty()) return std::nullopt;
  std::int64_t version = versionOf(reply, since);
  Bytes plain = openWithChannelKey(reply.data, Purpose::state);
  return State{version, decode<MobileSnapshot>(toText(plain))};
}

Bytes RelayDeviceLink::openWithChannelKey(const Bytes& package, Purpose purpose) {
  auto epoch = RelayCrypto::epochOf(package);
  if (!epoch) throw RelayError::badPackage();
  return RelayCrypto::open(package, channelKey(*epoch), purpose, pairing_.channel);
}

Bytes RelayDeviceLink::channelKey(std::uint32_t epoch) {
  {
    // Released before the request, so a slow relay does not block threads whose key is cached. Two
    // threads may then fetch the same key, and the later store replaces the earlier.
    std::lock_guard guard(lock_);
    if (auto it = keys_.find(epoch); it != keys_.end()) return it->second;
  }
  RelayClient::Reply reply = client_.checked({.method = "GET", .path = path("/key"), .token = pairing_.deviceToken});
  auto published = RelayClient::decode<RelayAPI::DeviceKey>(reply);
  // The relay hands out only the current epoch: a package of another one can no longer be opened.
  if (published.epoch != epoch) throw RelayError::unknownEpoch(epoch);
  auto wrapped = RelayCrypto::unb64(published.key);
  if (!wrapped) throw RelayError::unknownEpoch(epoch);
  Bytes key = RelayCrypto::open(*wrapped, RelayCrypto::pairKey(device_, machine_, pairing_.channel, Purpose::key),
                                Purpose::key, pairing_.channel);
  std::lock_guard guard(lock_);
  // Replaces the whole map, so a key of an earlier epoch is dropped.
  keys_ = {{epoch, key}};
  return key;
}

void RelayDeviceLink::send(const MobileCommand& command) {
  Bytes pairKey = RelayCrypto::pairKey(device_, machine_, pairing_.channel, Purpose::command);
  // Epoch 0 goes with the pair key here; channel epochs play no part in commands.
  Bytes package = RelayCrypto::seal(toBytes(encode(command)), pairKey, 0, Purpose::command, pairing_.channel);
  client_.checked({.method = "POST", .path = path("/commands"), .token = pairing_.deviceToken, .body = package});
}

void RelayDeviceLink::unpair() {
  try {
    // Uses call, not checked, so a refusal status does not throw; the catch takes the rest, such
    // as a lost connection.
    client_.call({.method = "DELETE", .path = path("/devices/me"), .token = pairing_.deviceToken});
  } catch (const std::exception&) {  // the phone forgets the machine either way
  }
}

void RelayDeviceLink::setPush(const std::optional<RelayAPI::PushToken>& token) {
  if (token)
    client_.checked(
        {.method = "PUT", .path = path("/devices/me/push"), .token = pairing_.deviceToken, .json = token->toJSON()});
  else client_.checked({.method = "DELETE", .path = path("/devices/me/push"), .token = pairing_.deviceToken});
}

RelayAPI::NotifyContent RelayDeviceLink::openNotify(const std::string& body) {
  auto package = RelayCrypto::unb64(body);
  if (!package) throw RelayError::badPackage();
  return decode<RelayAPI::NotifyContent>(toText(openWithChannelKey(*package, Purpose::notify)));
}

}  // namespace murvo
