/*
 * Chooses for each sealed message which key, epoch and purpose go into RelayCrypto. State and
 * notify packages use the channel key, so one package can serve several phones, while commands,
 * the wrapped channel key and the pair answer use a key derived from the machine's private key and
 * one phone's public key. A pair request is what brings the phone's key in the first place, so it
 * is opened with a key derived from the pairing secret instead.
 */
#include "MurvoModels/RelayMachineKeys.hpp"

#include "MurvoModels/RelayCrypto.hpp"

namespace murvo {

using RelayCrypto::Purpose;

RelayMachineKeys::RelayMachineKeys(ByteView machineKey, ByteView channelKey, std::uint32_t epoch, std::string channel)
    : channel_(std::move(channel)),
      epoch_(epoch),
      machine_(machineKey),
      channelKey_(channelKey.begin(), channelKey.end()) {}

std::pair<Bytes, Bytes> RelayMachineKeys::generate() {
  return {Crypto::X25519PrivateKey::generate().raw(), newChannelKey()};
}

Bytes RelayMachineKeys::newChannelKey() { return RelayCrypto::newKey(); }

Bytes RelayMachineKeys::publicKey() const { return machine_.publicKey().raw(); }

Bytes RelayMachineKeys::sealState(ByteView snapshot) const {
  return RelayCrypto::seal(snapshot, channelKey_, epoch_, Purpose::state, channel_);
}

Bytes RelayMachineKeys::sealNotify(ByteView content) const {
  return RelayCrypto::seal(content, channelKey_, epoch_, Purpose::notify, channel_);
}

Bytes RelayMachineKeys::openCommand(ByteView package, ByteView devicePublicKey) const {
  Crypto::X25519PublicKey device(devicePublicKey);
  return RelayCrypto::open(package, RelayCrypto::pairKey(machine_, device, channel_, Purpose::command),
                           Purpose::command, channel_);
}

Bytes RelayMachineKeys::wrapChannelKey(ByteView devicePublicKey) const {
  Crypto::X25519PublicKey device(devicePublicKey);
  // The epoch sealed in here is the one the wrapped channel key belongs to.
  return RelayCrypto::seal(channelKey_, RelayCrypto::pairKey(machine_, device, channel_, Purpose::key), epoch_,
                           Purpose::key, channel_);
}

Bytes RelayMachineKeys::sealPairAnswer(ByteView answer, ByteView devicePublicKey) const {
  Crypto::X25519PublicKey device(devicePublicKey);
  // Epoch 0, since the pair key does not depend on the channel key's epoch.
  return RelayCrypto::seal(answer, RelayCrypto::pairKey(machine_, device, channel_, Purpose::pairAnswer), 0,
                           Purpose::pairAnswer, channel_);
}

Bytes RelayMachineKeys::openPairRequest(ByteView package, ByteView secret, const std::string& channel) {
  return RelayCrypto::open(package, RelayCrypto::pairingKey(secret, channel), Purpose::pairRequest, channel);
}

}  // namespace murvo
