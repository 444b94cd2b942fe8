/*
 * Turns the two pairing messages into JSON objects and back. Reading checks first that the value
 * is an object and then takes the members by name.
 */
#include "MurvoModels/RelayMessages.hpp"

#include "RelayAPI/WireJSON.hpp"

namespace murvo {

nlohmann::json RelayPairRequest::toJSON() const {
  nlohmann::json out{{"deviceKey", deviceKey}, {"name", name}, {"platform", platform}};
  wire::putOptional(out, "appVersion", appVersion);
  return out;
}

RelayPairRequest RelayPairRequest::fromJSON(const nlohmann::json& value) {
  wire::expectObject(value, "RelayPairRequest");
  // The result is built by position, so these reads must keep the order of the struct's fields.
  // Only appVersion may be missing.
  return {wire::required<std::string>(value, "deviceKey"), wire::required<std::string>(value, "name"),
          wire::required<std::string>(value, "platform"), wire::optional<std::string>(value, "appVersion")};
}

nlohmann::json RelayPairAnswer::toJSON() const {
  return {{"deviceId", deviceId}, {"deviceToken", deviceToken}, {"machineId", machineId}, {"machineName", machineName}};
}

RelayPairAnswer RelayPairAnswer::fromJSON(const nlohmann::json& value) {
  wire::expectObject(value, "RelayPairAnswer");
  // Also built by position: four strings in a wrong order would still compile.
  return {wire::required<std::string>(value, "deviceId"), wire::required<std::string>(value, "deviceToken"),
          wire::required<std::string>(value, "machineId"), wire::required<std::string>(value, "machineName")};
}

}  // namespace murvo
