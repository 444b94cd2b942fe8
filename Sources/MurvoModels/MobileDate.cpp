#include "MurvoModels/MobileDate.hpp"

#include <cmath>

#include "RelayAPI/WireJSON.hpp"

namespace murvo {

MobileDate MobileDate::now() { return MobileDate(std::chrono::system_clock::now()); }

bool MobileDate::isFinite() const { return std::isfinite(sinceReference_); }

nlohmann::json MobileDate::toJSON(DateEpoch epoch) const {
  return wire::finite(epoch == DateEpoch::since2001 ? secondsSinceReference() : secondsSinceUnix());
}

MobileDate MobileDate::fromJSON(const nlohmann::json& value, DateEpoch epoch) {
  const double seconds = wire::readDouble(value, "date");
  return epoch == DateEpoch::since2001 ? sinceReference(seconds) : sinceUnix(seconds);
}

}  // namespace murvo
