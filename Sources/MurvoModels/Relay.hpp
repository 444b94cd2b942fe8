#pragma once
// Constants shared by every part of the relay layer, and the one error type of its own failures.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace murvo {

namespace Relay {
// The relay service a pairing link means when it names none (a build setting).
extern const std::string_view defaultURL;
// Age in seconds after which a phone's command is no longer executed.
inline constexpr double commandLifetime = 120;
// Time to live of a pairing, in seconds.
inline constexpr int pairingTTL = 600;
}  // namespace Relay

class RelayError : public std::runtime_error {
 public:
  enum class Kind { unknownEpoch, http, badPackage, badLink, declined, expired, unauthorized };

  static RelayError unknownEpoch(std::uint32_t epoch);
  static RelayError http(int status, std::string text);
  static RelayError badPackage() { return RelayError(Kind::badPackage); }
  static RelayError badLink() { return RelayError(Kind::badLink); }
  static RelayError declined() { return RelayError(Kind::declined); }
  static RelayError expired() { return RelayError(Kind::expired); }
  static RelayError unauthorized() { return RelayError(Kind::unauthorized); }

  Kind kind() const { return kind_; }
  std::uint32_t epoch() const { return epoch_; }
  int status() const { return status_; }
  const std::string& text() const { return text_; }
  // The text users see (German, whatever the interface language).
  std::string errorDescription() const { return what(); }

  friend bool operator==(const RelayError& a, const RelayError& b) {
    return a.kind_ == b.kind_ && a.epoch_ == b.epoch_ && a.status_ == b.status_ && a.text_ == b.text_;
  }

 private:
  explicit RelayError(Kind kind, std::uint32_t epoch = 0, int status = 0, std::string text = {});

  Kind kind_;
  std::uint32_t epoch_;
  int status_;
  std::string text_;
};

}  // namespace murvo
