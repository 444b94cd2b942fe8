/*
 * Builds one JSON text from fixed keys, a fixed secret and a fixed plaintext: first the inputs,
 * then the keys derived from them, then the packages sealed with those keys, and last the pairing
 * link. The machine's own packages mostly go through RelayMachineKeys, and the rest are sealed
 * directly with the same derived keys that the text lists.
 */
#include "MurvoModels/RelayTestVectors.hpp"

#include <nlohmann/json.hpp>

#include "MurvoModels/RelayCrypto.hpp"
#include "MurvoModels/RelayLink.hpp"
#include "MurvoModels/RelayMachineKeys.hpp"

namespace murvo::RelayTestVectors {
namespace {

constexpr std::string_view channel = "vectorch01";
constexpr std::uint32_t epoch = 3;
// The umlauts and the ß take two bytes each in UTF-8, so the byte length differs from the
// character count.
constexpr std::string_view plain = "{\"t\":\"Grüße aus Köln!\"}";
constexpr std::string_view linkRelay = "http://localhost:8080";
constexpr std::string_view linkName = "Test-Maschine";

// A run of `length` bytes counting up from `start`, modulo 256.
Bytes bytes(std::uint8_t start, std::size_t length) {
  Bytes out(length);
  // The cast wraps after 255: start 250 and length 4 would give 250, 251, 252, 253, and length 7
  // would end in 0.
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(start + i);
  return out;
}

}  // namespace

std::string json() {
  using RelayCrypto::b64;
  using RelayCrypto::hex;
  using RelayCrypto::Purpose;
  // The four runs do not overlap: 1 to 32, 101 to 132, 201 to 232 and 51 to 66, so a mixed-up key
  // shows in the result.
  const Bytes machinePrivate = bytes(1, 32);
  const Bytes devicePrivate = bytes(101, 32);
  const Bytes channelKey = bytes(201, 32);
  const Bytes secret = bytes(51, 16);
  const Bytes plaintext = toBytes(plain);
  const Crypto::X25519PrivateKey machine(machinePrivate);
  const Crypto::X25519PrivateKey device(devicePrivate);
  const RelayMachineKeys keys(machinePrivate, channelKey, epoch, std::string(channel));

  // The three pair keys differ only in their purpose.
  const Bytes pairKeyCommand = RelayCrypto::pairKey(machine, device.publicKey(), channel, Purpose::command);
  const Bytes pairKeyKey = RelayCrypto::pairKey(machine, device.publicKey(), channel, Purpose::key);
  const Bytes pairKeyAnswer = RelayCrypto::pairKey(machine, device.publicKey(), channel, Purpose::pairAnswer);
  const Bytes pairingKey = RelayCrypto::pairingKey(secret, channel);

  nlohmann::json out = nlohmann::json::object();
  out["channel"] = channel;
  out["epoch"] = std::to_string(epoch);
  out["plain"] = plain;
  out["machinePrivate"] = b64(machinePrivate);
  out["machinePublic"] = b64(machine.publicKey().raw());
  out["devicePrivate"] = b64(devicePrivate);
  out["devicePublic"] = b64(device.publicKey().raw());
  out["channelKey"] = b64(channelKey);
  out["secret"] = b64(secret);
  out["pairKeyCommand"] = hex(pairKeyCommand);
  out["pairKeyKey"] = hex(pairKeyKey);
  out["pairKeyAnswer"] = hex(pairKeyAnswer);
  out["pairingKey"] = hex(pairingKey);
  out["pairingCode"] = RelayCrypto::pairingCode(secret);
  out["tokenHash('abc')"] = RelayCrypto::hash("abc");
  out["packageState"] = b64(keys.sealState(plaintext));
  out["packageNotify"] = b64(RelayCrypto::seal(plaintext, channelKey, epoch, Purpose::notify, channel));
  // Phones seal commands and pair requests, and RelayMachineKeys can only open them, so both are
  // sealed by hand here, with epoch 0.
  out["packageCommand"] = b64(RelayCrypto::seal(plaintext, pairKeyCommand, 0, Purpose::command, channel));
  out["packageKeyWrap"] = b64(keys.wrapChannelKey(device.publicKey().raw()));
  out["packagePairRequest"] = b64(RelayCrypto::seal(plaintext, pairingKey, 0, Purpose::pairRequest, channel));
  out["packagePairAnswer"] = b64(keys.sealPairAnswer(plaintext, device.publicKey().raw()));
  out["link"] =
      RelayLink{std::string(linkRelay), std::string(channel), machine.publicKey().raw(), secret, std::string(linkName)}
          .url();
  return out.dump(2);
}

}  // namespace murvo::RelayTestVectors
