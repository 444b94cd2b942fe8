/*
 * Converts points in time to and from the three date forms of the channels, all by way of the one
 * stored count of seconds since 2001.
 */
#include "MurvoModels/MobileDate.hpp"

#include <algorithm>
#include <cmath>

#include "Base/Dates.hpp"
#include "RelayAPI/WireJSON.hpp"

namespace murvo {

namespace {

// The years 1 to 9999, all that the ISO-8601 text holds, in seconds since 1970.
constexpr double firstISOSecond = -62135596800.0;
constexpr double lastISOSecond = 253402300799.0;

std::string isoText(double unixSeconds) {
  // `finite` comes first because clamp lets a NaN through, and casting that to an integer is
  // undefined. Rounding down keeps times before 1970 in their own second: -0.5 becomes -1, where
  // the cast alone would give 0.
  double second = std::floor(std::clamp(wire::finite(unixSeconds), firstISOSecond, lastISOSecond));
  return Dates::toISO8601(std::chrono::sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(second))));
}

}  // namespace

MobileDate MobileDate::now() { return MobileDate(std::chrono::system_clock::now()); }

bool MobileDate::isFinite() const { return std::isfinite(sinceReference_); }

nlohmann::json MobileDate::toJSON(DateEpoch epoch) const {
  switch (epoch) {
    case DateEpoch::since2001:
      return wire::finite(secondsSinceReference());
    case DateEpoch::since1970:
      return wire::finite(secondsSinceUnix());
    case DateEpoch::iso8601:
      return isoText(secondsSinceUnix());
  }
  return wire::finite(secondsSinceReference());
}

MobileDate MobileDate::fromJSON(const nlohmann::json& value, DateEpoch epoch) {
  if (epoch == DateEpoch::iso8601) {
    auto time = Dates::parseISO8601(wire::readString(value, "date"));
    if (!time) wire::fail("date", "expected ISO-8601 text");
    return MobileDate(*time);
  }
  const double seconds = wire::readDouble(value, "date");
  // Zero read as since2001 stays 0, while zero read as since1970 becomes -978307200.
  return epoch == DateEpoch::since2001 ? sinceReference(seconds) : sinceUnix(seconds);
}

}  // namespace murvo
