#pragma once
// The pairing link that a machine shows (as a QR code) and a phone reads:
// murvo://pair?c=<channel>&k=<machine key>&s=<secret>&n=<name>[&r=<relay>]
#include <optional>
#include <string>
#include <string_view>

#include "MurvoModels/Crypto.hpp"

namespace murvo {

struct RelayLink {
  std::string relay;
  std::string channel;
  Bytes machineKey;  // the machine's X25519 public key, 32 raw bytes
  Bytes secret;      // the pairing secret, 16 bytes or more
  std::string name;

  // The link text; "r" is left out when the relay is the default one.
  std::string url() const;
  // None when the text is not a valid pairing link; never throws.
  static std::optional<RelayLink> parse(std::string_view text);

  friend bool operator==(const RelayLink&, const RelayLink&) = default;
};

}  // namespace murvo
