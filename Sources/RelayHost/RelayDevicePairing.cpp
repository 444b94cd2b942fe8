/*
 * Pairs this device with a machine from a scanned or typed link. It makes a fresh key pair, posts
 * its public key and description sealed under the link's secret, then polls the relay until the
 * machine answers, declines or the time runs out. The answer is opened with a key derived from the
 * device's private and the machine's public key, and its ids and token join both keys in a result
 * that can be stored as JSON and read back.
 */
#include "RelayHost/RelayDevicePairing.hpp"

#include <thread>

#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "MurvoModels/RelayMessages.hpp"
#include "RelayAPI/RelayAPI.hpp"
#include "RelayHost/RelayClient.hpp"

namespace murvo::RelayDevicePairing {
namespace {

using RelayCrypto::Purpose;

// Serves both as the `wait` sent to the relay and as the client's allowance on top of its grace,
// so a poll held to its end does not time out.
constexpr int answerWait = 25;
// A relay that answers a wait this much sooner than asked is not holding it: pause before asking again.
constexpr auto tooSoon = std::chrono::seconds(5);
constexpr auto pauseWhenTooSoon = std::chrono::seconds(1);

// The statuses both pairing requests share: the pairing is gone, or another refusal.
void judge(const RelayClient::Reply& reply) {
  if (reply.status == 404 || reply.status == 410) throw RelayError::expired();
  if (reply.status < 200 || reply.status > 299)
    throw RelayError::http(reply.status, RelayClient::bodyPrefix(reply.data));
}

RelayPairAnswer openAnswer(const RelayAPI::PairAnswer& answer, const Bytes& pairKey, const std::string& channel) {
  // Looked at first, because a refusal need not carry an answer; a missing `declined` counts as
  // no.
  if (answer.declined.value_or(false)) throw RelayError::declined();
  if (!answer.answer) throw RelayError::badPackage();
  auto package = RelayCrypto::unb64(*answer.answer);
  if (!package) throw RelayError::badPackage();
  return decode<RelayPairAnswer>(toText(RelayCrypto::open(*package, pairKey, Purpose::pairAnswer, channel)));
}

}  // namespace

Json Result::toJSON() const {
  return Json{{"relay", relay},         {"channel", channel},        {"machineKey", machineKey},
              {"deviceKey", deviceKey}, {"deviceId", deviceId},      {"deviceToken", deviceToken},
              {"machineId", machineId}, {"machineName", machineName}};
}

// The values fill the fields by position and are all strings, so two swapped lines would still
// compile. The names must match those in toJSON.
Result Result::fromJSON(const Json& value) {
  return {JSONIO::requiredField<std::string>(value, "relay"),
          JSONIO::requiredField<std::string>(value, "channel"),
          JSONIO::requiredField<std::string>(value, "machineKey"),
          JSONIO::requiredField<std::string>(value, "deviceKey"),
          JSONIO::requiredField<std::string>(value, "deviceId"),
          JSONIO::requiredField<std::string>(value, "deviceToken"),
          JSONIO::requiredField<std::string>(value, "machineId"),
          JSONIO::requiredField<std::string>(value, "machineName")};
}

Result pair(const RelayLink& link, const std::string& deviceName, const std::string& platform,
            const std::optional<std::string>& appVersion, const std::function<void()>& onWaiting,
            const Options& options) {
  RelayClient client(link.relay, options.grace);
  auto device = Crypto::X25519PrivateKey::generate();
  RelayPairRequest request{RelayCrypto::b64(device.publicKey().raw()), deviceName, platform, appVersion};
  // A pair key needs the public keys of both sides, and the device's travels inside this very
  // package; the key from the link's secret seals it instead.
  Bytes package = RelayCrypto::seal(toBytes(encode(request)), RelayCrypto::pairingKey(link.secret, link.channel), 0,
                                    Purpose::pairRequest, link.channel);
  std::string code = RelayCrypto::pairingCode(link.secret);
  RelayClient::Reply sent = client.call({.method = "POST",
                                         .path = "/v1/pair/" + code,
                                         .json = RelayAPI::PairRequest{RelayCrypto::b64(package)}.toJSON()});
  judge(sent);
  std::string requestId = RelayClient::decode<RelayAPI::PairRequestID>(sent).id;
  // Runs once on the calling thread, after the relay has accepted the request and before the first
  // poll.
  onWaiting();

  Bytes pairKey =
      RelayCrypto::pairKey(device, Crypto::X25519PublicKey(link.machineKey), link.channel, Purpose::pairAnswer);
  // The machine's pairing lives for its time to live; a relay that never says so must not keep the phone waiting.
  const auto waitingSince = options.now();
  while (true) {
    // Both checks run between polls, so a stop or the deadline takes effect only after the current
    // poll has returned.
    if (options.stop.stop_requested()) throw Cancelled();
    if (options.now() - waitingSince >= std::chrono::seconds(Relay::pairingTTL)) throw RelayError::expired();
    const auto asked = options.now();
    RelayClient::Reply reply = client.call({.method = "GET",
                                            .path = "/v1/pair/" + code + "/" + requestId,
                                            .query = {{"wait", std::to_string(answerWait)}},
                                            .wait = answerWait});
    // 204 means no answer yet. It must be caught before judge, which accepts it as a success and
    // would let an empty body reach the decoder. A 204 after 2 seconds brings a pause of 1 second;
    // one after 25 is followed by the next poll at once.
    if (reply.status == 204) {
      if (options.now() - asked < tooSoon) options.pause(pauseWhenTooSoon);
      continue;
    }
    judge(reply);
    RelayPairAnswer answer = openAnswer(RelayClient::decode<RelayAPI::PairAnswer>(reply), pairKey, link.channel);
    return Result{link.relay,
                  link.channel,
                  RelayCrypto::b64(link.machineKey),
                  RelayCrypto::b64(device.raw()),
                  answer.deviceId,
                  answer.deviceToken,
                  answer.machineId,
                  answer.machineName};
  }
}

}  // namespace murvo::RelayDevicePairing
