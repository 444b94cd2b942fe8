/*
 * Converts each record of the relay's wire contract to and from a JSON object. Encoders start from
 * an empty object and add one key per field; optional fields without a value are left out.
 * Decoders first insist on an object, then read the fields through the `wire` helpers, which throw
 * DecodingError on a missing required key or a wrong type. The values are passed by position, so
 * their order must match the field order of the struct. Keys that a record does not know are
 * ignored.
 */
#include "RelayAPI/RelayAPI.hpp"

namespace murvo::RelayAPI {

using wire::optional;
using wire::put;
using wire::putOptional;
using wire::required;

// Indexed by the enumerator's value, so the order must follow `PushService`: apnsSandbox is 1 and
// gives "apns-sandbox". A new service needs its name at the same position.
std::span<const std::string_view> wireNames(PushService) {
  static constexpr std::array<std::string_view, 3> names{"apns", "apns-sandbox", "fcm"};
  return names;
}

json PushToken::toJSON() const {
  json object = json::object();
  put(object, "service", service);
  put(object, "token", token);
  return object;
}

// The object check comes first because a key lookup on another kind of value finds nothing, and
// the error would then name a missing key instead of the real cause. A service name outside
// `wireNames` is refused.
PushToken PushToken::fromJSON(const json& value) {
  wire::expectObject(value, "PushToken");
  return {required<PushService>(value, "service"), required<std::string>(value, "token")};
}

json Notify::toJSON() const {
  json object = json::object();
  put(object, "body", body);
  putOptional(object, "collapse", collapse);
  return object;
}

// A `collapse` that is missing or null decodes to no value, but one of another type than string is
// an error.
Notify Notify::fromJSON(const json& value) {
  wire::expectObject(value, "Notify");
  return {required<std::string>(value, "body"), optional<std::string>(value, "collapse")};
}

json NotifyResult::toJSON() const {
  json object = json::object();
  put(object, "devices", devices);
  return object;
}

// The count may also arrive as a whole number with a fraction: 3.0 is read as 3, while 3.5 is
// refused.
NotifyResult NotifyResult::fromJSON(const json& value) {
  wire::expectObject(value, "NotifyResult");
  return {required<std::int64_t>(value, "devices")};
}

// `time` is required and so always written; a NaN goes out as 0, not as an absent key.
json NotifyContent::toJSON() const {
  json object = json::object();
  put(object, "title", title);
  put(object, "body", body);
  putOptional(object, "project", project);
  putOptional(object, "machine", machine);
  put(object, "time", time);
  return object;
}

NotifyContent NotifyContent::fromJSON(const json& value) {
  wire::expectObject(value, "NotifyContent");
  return {required<std::string>(value, "title"), required<std::string>(value, "body"),
          optional<std::string>(value, "project"), optional<std::string>(value, "machine"),
          required<double>(value, "time")};
}

json CreateChannel::toJSON() const {
  json object = json::object();
  put(object, "machine", machine);
  return object;
}

CreateChannel CreateChannel::fromJSON(const json& value) {
  wire::expectObject(value, "CreateChannel");
  return {required<std::string>(value, "machine")};
}

json StateVersion::toJSON() const {
  json object = json::object();
  put(object, "version", version);
  return object;
}

// A version above the range of a signed 64-bit integer is refused, not wrapped.
StateVersion StateVersion::fromJSON(const json& value) {
  wire::expectObject(value, "StateVersion");
  return {required<std::int64_t>(value, "version")};
}

// An empty map is written as {}, so the key is present and `fromJSON` accepts it.
json Keys::toJSON() const {
  json object = json::object();
  put(object, "epoch", epoch);
  put(object, "keys", keys);
  return object;
}

// The epoch must lie between 0 and 4294967295. Every value in `keys` must be a string; a null
// there fails the whole record, unlike a null in an optional field.
Keys Keys::fromJSON(const json& value) {
  wire::expectObject(value, "Keys");
  return {required<std::uint32_t>(value, "epoch"), required<std::map<std::string, std::string>>(value, "keys")};
}

json DeviceKey::toJSON() const {
  json object = json::object();
  put(object, "epoch", epoch);
  put(object, "key", key);
  return object;
}

DeviceKey DeviceKey::fromJSON(const json& value) {
  wire::expectObject(value, "DeviceKey");
  return {required<std::uint32_t>(value, "epoch"), required<std::string>(value, "key")};
}

json RegisterDevice::toJSON() const {
  json object = json::object();
  put(object, "token", token);
  return object;
}

RegisterDevice RegisterDevice::fromJSON(const json& value) {
  wire::expectObject(value, "RegisterDevice");
  return {required<std::string>(value, "token")};
}

// Unlike a required time, a `lastSeen` that is NaN or infinite is left out, so the reader sees no
// value instead of a made-up one.
json DeviceInfo::toJSON() const {
  json object = json::object();
  put(object, "id", id);
  putOptional(object, "lastSeen", lastSeen);
  return object;
}

DeviceInfo DeviceInfo::fromJSON(const json& value) {
  wire::expectObject(value, "DeviceInfo");
  return {required<std::string>(value, "id"), optional<double>(value, "lastSeen")};
}

json OpenPairing::toJSON() const {
  json object = json::object();
  put(object, "code", code);
  put(object, "ttl", ttl);
  return object;
}

// Only the integer type of `ttl` is checked; zero and negative values decode too.
OpenPairing OpenPairing::fromJSON(const json& value) {
  wire::expectObject(value, "OpenPairing");
  return {required<std::string>(value, "code"), required<std::int64_t>(value, "ttl")};
}

json PairRequest::toJSON() const {
  json object = json::object();
  put(object, "request", request);
  return object;
}

PairRequest PairRequest::fromJSON(const json& value) {
  wire::expectObject(value, "PairRequest");
  return {required<std::string>(value, "request")};
}

json PairRequestID::toJSON() const {
  json object = json::object();
  put(object, "id", id);
  return object;
}

PairRequestID PairRequestID::fromJSON(const json& value) {
  wire::expectObject(value, "PairRequestID");
  return {required<std::string>(value, "id")};
}

json PendingPairings::Pending::toJSON() const {
  json object = json::object();
  put(object, "id", id);
  put(object, "request", request);
  return object;
}

// Runs once for each element of `requests`. An element that is not an object is reported under
// "Pending", not under the list's key.
PendingPairings::Pending PendingPairings::Pending::fromJSON(const json& value) {
  wire::expectObject(value, "Pending");
  return {required<std::string>(value, "id"), required<std::string>(value, "request")};
}

json PendingPairings::toJSON() const {
  json object = json::object();
  put(object, "requests", requests);
  return object;
}

// The list may be empty but not missing or null. One element that does not decode fails the whole
// list, so a caller never gets part of it.
PendingPairings PendingPairings::fromJSON(const json& value) {
  wire::expectObject(value, "PendingPairings");
  return {required<std::vector<Pending>>(value, "requests")};
}

// With neither field set this is {}, not null, because `object` starts as an object; `fromJSON`
// would refuse null.
json PairAnswer::toJSON() const {
  json object = json::object();
  putOptional(object, "answer", answer);
  putOptional(object, "declined", declined);
  return object;
}

// Neither key is demanded and both may be present, so the caller has to look at both fields. A
// `declined` of false is kept apart from a missing one.
PairAnswer PairAnswer::fromJSON(const json& value) {
  wire::expectObject(value, "PairAnswer");
  return {optional<std::string>(value, "answer"), optional<bool>(value, "declined")};
}

json Inbox::Item::toJSON() const {
  json object = json::object();
  put(object, "seq", seq);
  put(object, "device", device);
  put(object, "body", body);
  return object;
}

// All three keys are required; the first one that is missing, in the order read here, is the one
// the error names.
Inbox::Item Inbox::Item::fromJSON(const json& value) {
  wire::expectObject(value, "Item");
  return {required<std::int64_t>(value, "seq"), required<std::string>(value, "device"),
          required<std::string>(value, "body")};
}

json Inbox::toJSON() const {
  json object = json::object();
  put(object, "items", items);
  return object;
}

// The items keep the order of the array; nothing here sorts them by `seq` or removes duplicates.
Inbox Inbox::fromJSON(const json& value) {
  wire::expectObject(value, "Inbox");
  return {required<std::vector<Item>>(value, "items")};
}

json Problem::toJSON() const {
  json object = json::object();
  put(object, "error", error);
  return object;
}

// A reply body without an "error" string throws DecodingError, so a caller decoding a refusal has
// to expect that as well.
Problem Problem::fromJSON(const json& value) {
  wire::expectObject(value, "Problem");
  return {required<std::string>(value, "error")};
}

}  // namespace murvo::RelayAPI
