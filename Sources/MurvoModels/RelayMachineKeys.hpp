#pragma once
// The machine's keys for its channel: its X25519 key and the channel key of the current epoch.
// Every sealing and opening of the machine side goes through here, so nothing else touches a raw key.
#include <cstdint>
#include <string>
#include <utility>

#include "MurvoModels/Crypto.hpp"

namespace murvo {

class RelayMachineKeys {
 public:
  // Throws CryptoError when `machineKey` is not a 32-byte X25519 private key; the channel key is taken as it is.
  RelayMachineKeys(ByteView machineKey, ByteView channelKey, std::uint32_t epoch, std::string channel);

  // A new X25519 private key and a new channel key, both as 32 raw bytes.
  static std::pair<Bytes, Bytes> generate();
  static Bytes newChannelKey();

  const std::string& channel() const { return channel_; }
  std::uint32_t epoch() const { return epoch_; }
  // The machine's public key, 32 raw bytes: what the pairing link carries.
  Bytes publicKey() const;

  Bytes sealState(ByteView snapshot) const;
  Bytes sealNotify(ByteView content) const;
  // Throws CryptoError for a bad phone key and RelayError::badPackage for a package that does not open.
  Bytes openCommand(ByteView package, ByteView devicePublicKey) const;
  // The channel key sealed for one phone: always 65 bytes.
  Bytes wrapChannelKey(ByteView devicePublicKey) const;
  Bytes sealPairAnswer(ByteView answer, ByteView devicePublicKey) const;
  static Bytes openPairRequest(ByteView package, ByteView secret, const std::string& channel);

 private:
  std::string channel_;
  std::uint32_t epoch_;
  Crypto::X25519PrivateKey machine_;
  Bytes channelKey_;
};

}  // namespace murvo
