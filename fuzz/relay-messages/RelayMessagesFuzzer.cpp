// What reaches this machine from the relay and the phones: the relay's replies and inbox, the packages a phone
// seals and the records inside them, and a pairing link. The first byte picks the reader, the rest is its input.
// Anything is refused (DecodingError, RelayError) or read without a crash; what is read comes back the same from
// its own encoding, and a package opens to the bytes that were sealed.
#include <optional>

#include "Fuzzing.hpp"
#include "MurvoModels/MobileCommand.hpp"
#include "MurvoModels/MobileSnapshot.hpp"
#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "MurvoModels/RelayLink.hpp"
#include "MurvoModels/RelayMessages.hpp"
#include "RelayAPI/RelayAPI.hpp"

using namespace murvo;

namespace {

template <class T>
void requireRoundTrip(std::string_view bytes) {
  std::optional<T> decoded;
  try {
    decoded = decode<T>(bytes);
  } catch (const DecodingError&) {
    return;
  }
  fuzz::require(decode<T>(encode(*decoded)) == *decoded, "a decoded record reads back from its encoding");
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A package sealed by the phone for this channel: opened with a key that is not its own, it is refused.
void openPackage(std::string_view bytes) {
  static const Bytes key(32, 7);
  const Bytes package = bytesOf(bytes);
  try {
    RelayCrypto::open(package, key, RelayCrypto::Purpose::command, "channel");
  } catch (const RelayError&) {
  }
  const Bytes sealed = RelayCrypto::seal(package, key, 3, RelayCrypto::Purpose::command, "channel");
  fuzz::require(RelayCrypto::epochOf(sealed) == 3u, "a sealed package tells its epoch");
  fuzz::require(RelayCrypto::open(sealed, key, RelayCrypto::Purpose::command, "channel") == package,
                "a package opens to what was sealed");
}

void readText(std::string_view text) {
  if (auto bytes = RelayCrypto::unb64(text))
    fuzz::require(RelayCrypto::unb64(RelayCrypto::b64(*bytes)) == bytes, "base64url reads back");
  if (auto link = RelayLink::parse(text))
    fuzz::require(RelayLink::parse(link->url()) == link, "a pairing link reads back from its address");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input = fuzz::text(data + 1, size - 1);
  switch (data[0] % 14) {
    case 0:
      requireRoundTrip<MobileCommand>(input);
      break;
    case 1:
      requireRoundTrip<MobileSnapshot>(input);
      break;
    case 2:
      requireRoundTrip<RelayPairRequest>(input);
      break;
    case 3:
      requireRoundTrip<RelayPairAnswer>(input);
      break;
    case 4:
      requireRoundTrip<RelayAPI::Inbox>(input);
      break;
    case 5:
      requireRoundTrip<RelayAPI::PendingPairings>(input);
      break;
    case 6:
      requireRoundTrip<RelayAPI::PairAnswer>(input);
      break;
    case 7:
      requireRoundTrip<RelayAPI::PairRequestID>(input);
      break;
    case 8:
      requireRoundTrip<RelayAPI::NotifyContent>(input);
      break;
    case 9:
      requireRoundTrip<RelayAPI::NotifyResult>(input);
      break;
    case 10:
      requireRoundTrip<RelayAPI::DeviceKey>(input);
      break;
    case 11:
      requireRoundTrip<RelayAPI::Problem>(input);
      break;
    case 12:
      openPackage(input);
      break;
    default:
      readText(input);
      break;
  }
  return 0;
}
