#pragma once
// A point in time in the phone documents: fractional seconds since 1 January 2001 UTC, the phone's own
// reference date, so that a relay document decodes and encodes again without rounding.
#include <chrono>
#include <compare>
#include <nlohmann/json.hpp>

namespace murvo {

// How a channel writes dates: seconds since 2001 on the relay, since 1970 in the cloud store's payloads, and ISO-8601
// text in UTC with whole seconds in the developer harness's snapshot file.
enum class DateEpoch { since2001, since1970, iso8601 };

class MobileDate {
 public:
  // 2001-01-01T00:00:00Z in seconds since 1970.
  static constexpr double referenceInUnixSeconds = 978307200.0;

  constexpr MobileDate() = default;
  // Builders hand in the records' own times directly.
  template <class Duration>
  MobileDate(std::chrono::sys_time<Duration> time)  // NOLINT(google-explicit-constructor)
      : sinceReference_(std::chrono::duration<double>(time.time_since_epoch()).count() - referenceInUnixSeconds) {}

  static constexpr MobileDate sinceReference(double seconds) { return MobileDate(seconds); }
  static constexpr MobileDate sinceUnix(double seconds) { return MobileDate(seconds - referenceInUnixSeconds); }
  static MobileDate now();

  constexpr double secondsSinceReference() const { return sinceReference_; }
  constexpr double secondsSinceUnix() const { return sinceReference_ + referenceInUnixSeconds; }
  bool isFinite() const;

  auto operator<=>(const MobileDate&) const = default;

  nlohmann::json toJSON(DateEpoch epoch = DateEpoch::since2001) const;
  static MobileDate fromJSON(const nlohmann::json& value, DateEpoch epoch = DateEpoch::since2001);

 private:
  explicit constexpr MobileDate(double sinceReference) : sinceReference_(sinceReference) {}
  double sinceReference_ = 0;
};

}  // namespace murvo
