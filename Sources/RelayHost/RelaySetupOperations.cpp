// What a paired machine does on its channel: publish its snapshot, open inbox commands, push alerts,
// read last-seen times, remove a phone with a key rotation, give up the link.
#include <limits>

#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "RelayHost/RelayClient.hpp"
#include "RelayHost/RelaySetup.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {
namespace {

// A relay's time (seconds since 1970) on the system clock; times the clock cannot hold stay at its ends.
std::chrono::system_clock::time_point unixTime(double seconds) {
  using Clock = std::chrono::system_clock;
  const std::chrono::duration<double, Clock::period> ticks = std::chrono::duration<double>(seconds);
  constexpr auto limit = static_cast<double>(std::numeric_limits<Clock::rep>::max());
  if (ticks.count() >= limit) return Clock::time_point::max();
  if (ticks.count() <= -limit) return Clock::time_point::min();
  return Clock::time_point(Clock::duration(static_cast<Clock::rep>(ticks.count())));
}

}  // namespace

bool RelaySetup::upload(const MobileSnapshot& snapshot, const RelayClient& client) const {
  Bytes package = keys().sealState(toBytes(encode(snapshot)));
  RelayClient::Request put{.method = "PUT", .path = path() + "/state", .token = machineToken, .body = package};
  RelayClient::Reply reply = client.call(put);
  if (reply.status == 404) {
    registerChannel(client);
    client.checked(put);
    return true;
  }
  if (reply.status == 401 || reply.status == 403) throw RelayError::unauthorized();
  if (reply.status < 200 || reply.status > 299)
    throw RelayError::http(reply.status, RelayClient::bodyPrefix(reply.data));
  if (keysPending) publishKeys(client);
  return false;
}

std::optional<std::pair<RelaySetup::Device, MobileCommand>> RelaySetup::openCommand(
    const RelayAPI::Inbox::Item& item) const {
  auto device = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.id == item.device; });
  if (device == devices.end()) return std::nullopt;
  auto publicKey = RelayCrypto::unb64(device->publicKey);
  auto package = RelayCrypto::unb64(item.body);
  if (!publicKey || !package) return std::nullopt;
  try {
    Bytes plain = keys().openCommand(*package, *publicKey);
    return std::pair{*device, decode<MobileCommand>(toText(plain))};
  } catch (const std::exception&) {  // keys, package or command that do not fit: not a command of ours
    return std::nullopt;
  }
}

std::int64_t RelaySetup::notify(const RelayAlert& alert, const RelayClient& client, const std::string& machineName,
                                std::optional<bool> details) const {
  double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  RelayAPI::NotifyContent content{alert.title, alert.body, alert.project, machineName, now};
  if (!details.value_or(pushDetails.value_or(true))) {
    content.title = "Murvo";
    content.body = L10n::isEnglish() ? "A project needs you – details in the app."
                                     : "Ein Projekt braucht dich – Details in der App.";
    content.project.reset();
  }
  Bytes package = keys().sealNotify(toBytes(encode(content)));
  std::string collapse = RelayCrypto::hash(channel + "|" + alert.collapse).substr(0, 32);
  RelayClient::Reply reply = client.checked({.method = "POST",
                                             .path = path() + "/notify",
                                             .token = machineToken,
                                             .json = RelayAPI::Notify{RelayCrypto::b64(package), collapse}.toJSON()});
  try {
    return RelayClient::decode<RelayAPI::NotifyResult>(reply).devices;
  } catch (const DecodingError&) {
    return 0;
  }
}

std::map<std::string, std::chrono::system_clock::time_point> RelaySetup::lastSeen(const RelayClient& client) const {
  RelayClient::Reply reply = client.checked({.method = "GET", .path = path() + "/devices", .token = machineToken});
  auto list = wire::read<std::vector<RelayAPI::DeviceInfo>>(wire::parse(toText(reply.data)), "devices");
  std::map<std::string, std::chrono::system_clock::time_point> seen;
  for (const auto& info : list) {
    if (!info.lastSeen) continue;
    seen[info.id] = unixTime(*info.lastSeen);
  }
  return seen;
}

RelaySetup RelaySetup::removingDevice(const std::string& deviceId, const RelayClient& client) const {
  // The rotated setup is saved before the relay hears of it, so neither program can lose the removal;
  // until its keys are out, `keysPending` makes the next upload or registration publish them.
  RelaySetup next;
  {
    RelaySetupLock lock;
    auto stored = load();
    next = stored && stored->channel == channel ? *stored : *this;
    std::erase_if(next.devices, [&](const Device& d) { return d.id == deviceId; });
    if (next.epoch == std::numeric_limits<std::uint32_t>::max()) throw std::overflow_error("no key epoch left");
    next.channelKey = RelayCrypto::b64(RelayMachineKeys::newChannelKey());
    ++next.epoch;
    next.keysPending = true;
    next.save();
  }
  try {
    client.checked({.method = "DELETE", .path = path() + "/devices/" + deviceId, .token = machineToken});
  } catch (const RelayError& error) {
    if (error.kind() != RelayError::Kind::http || error.status() != 404) throw;  // 404: the relay has it gone already
  }
  next.publishKeys(client);
  next.keysPending = false;
  return next;
}

void RelaySetup::reset(const RelayClient& client) const {
  try {
    client.call({.method = "DELETE", .path = path(), .token = machineToken});
  } catch (const std::exception&) {  // the link is given up whether or not the relay hears of it
  }
  std::error_code ignored;
  std::filesystem::remove(url(), ignored);
}

}  // namespace murvo
