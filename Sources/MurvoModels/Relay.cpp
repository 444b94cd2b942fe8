/*
 * Builds the relay errors and the German message users see for them. The factories choose a kind
 * and supply the values that belong to it; the constructor turns them into the message once and
 * also keeps them as fields, so callers can test the kind without reading text.
 */
#include "MurvoModels/Relay.hpp"

#include <fmt/format.h>

namespace murvo {

namespace Relay {
const std::string_view defaultURL = MURVO_RELAY_DEFAULT_URL;
}

namespace {

// Only unknownEpoch uses the epoch, and only http uses status and text; for example 404 and "Not
// Found" give "Relay: 404 Not Found".
std::string describe(RelayError::Kind kind, std::uint32_t epoch, int status, const std::string& text) {
  switch (kind) {
    case RelayError::Kind::unknownEpoch:
      return fmt::format("Unbekannter Schlüssel (Epoche {})", epoch);
    case RelayError::Kind::http:
      return fmt::format("Relay: {} {}", status, text);
    case RelayError::Kind::badPackage:
      return "Paket ungültig oder nicht entschlüsselbar";
    case RelayError::Kind::badLink:
      return "Kopplungs-Link ungültig";
    case RelayError::Kind::declined:
      return "Kopplung abgelehnt";
    case RelayError::Kind::expired:
      return "Kopplung abgelaufen – am Rechner neu starten (murvo pair)";
    case RelayError::Kind::unauthorized:
      return "Nicht (mehr) gekoppelt";
  }
  // Reached only for a value outside the enum. Without it the function could end without returning
  // a string.
  return {};
}

}  // namespace

// The base class is initialised before the members, so describe reads `text` before it is moved
// into `text_`.
RelayError::RelayError(Kind kind, std::uint32_t epoch, int status, std::string text)
    : std::runtime_error(describe(kind, epoch, status, text)),
      kind_(kind),
      epoch_(epoch),
      status_(status),
      text_(std::move(text)) {}

RelayError RelayError::unknownEpoch(std::uint32_t epoch) { return RelayError(Kind::unknownEpoch, epoch); }

RelayError RelayError::http(int status, std::string text) { return RelayError(Kind::http, 0, status, std::move(text)); }

}  // namespace murvo
