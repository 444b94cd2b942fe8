/*
 * Models the zones, records and subscriptions of a cloud database in maps and turns them into JSON
 * and back. Each zone has a generation and a change counter: a save stamps the record with the
 * next count, and a fetch compares these stamps with the caller's token. The modify calls report
 * failures item by item and carry on, while a change fetch throws. The JSON readers are
 * all-or-nothing, so one malformed entry rejects the whole zone or subscription list. No lock is
 * taken here.
 */
#include "MurvoKit/CloudZones.hpp"

#include <algorithm>

#include "Base/Base64.hpp"
#include "Base/Uuid.hpp"

namespace murvo {

namespace {

using nlohmann::json;
using Milliseconds = std::chrono::milliseconds;

// The single key names the kind, which keeps text and bytes apart although both become JSON
// strings. Bytes go through Base64 because a JSON string cannot hold arbitrary binary data. A time
// 1500 ms after the epoch becomes {"date": 1500}.
json valueJSON(const CloudValue& value) {
  if (auto* text = std::get_if<std::string>(&value)) return {{"text", *text}};
  if (auto* bytes = std::get_if<CloudBytes>(&value)) return {{"bytes", Base64::encode(bytes->data)}};
  return {{"date", std::get<CloudTime>(value).time_since_epoch().count()}};
}

// Demands exactly one member, so a value can never claim two kinds. Bytes that do not decode fall
// through to the final nullopt.
std::optional<CloudValue> valueFromJSON(const json& value) {
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  if (auto text = value.find("text"); text != value.end() && text->is_string()) return text->get<std::string>();
  if (auto bytes = value.find("bytes"); bytes != value.end() && bytes->is_string()) {
    auto decoded = Base64::decode(bytes->get<std::string>());
    if (decoded) return CloudBytes{std::move(*decoded)};
  }
  if (auto date = value.find("date"); date != value.end() && date->is_number_integer())
    return CloudTime(Milliseconds(date->get<std::int64_t>()));
  return std::nullopt;
}

// The zone name comes from the caller because `zoneJSON` does not write it into the records.
// `change` must be unsigned, while `created` may be negative, a time before 1970.
std::optional<CloudZones::Stored> storedFromJSON(const json& value, const std::string& zone) {
  if (!value.is_object()) return std::nullopt;
  auto type = value.find("type");
  auto name = value.find("name");
  auto change = value.find("change");
  auto created = value.find("created");
  auto fields = value.find("fields");
  if (type == value.end() || !type->is_string() || name == value.end() || !name->is_string() || change == value.end() ||
      !change->is_number_unsigned() || created == value.end() || !created->is_number_integer() ||
      fields == value.end() || !fields->is_object())
    return std::nullopt;
  CloudZones::Stored out{{type->get<std::string>(),
                          {zone, name->get<std::string>()},
                          {},
                          CloudTime(Milliseconds(created->get<std::int64_t>()))},
                         change->get<std::uint64_t>()};
  for (const auto& [key, field] : fields->items()) {
    auto read = valueFromJSON(field);
    if (!read) return std::nullopt;
    out.record.fields.emplace(key, std::move(*read));
  }
  return out;
}

}  // namespace

// Picks the code for an absent zone, so that callers can tell one the user deleted from one that
// is simply not there.
CloudError CloudZones::missing(const std::string& zone) const {
  if (userDeleted.contains(zone))
    return CloudError(CloudCode::userDeletedZone, "Zone \"" + zone + "\" was deleted by the user");
  return CloudError(CloudCode::zoneNotFound, "Zone \"" + zone + "\" does not exist");
}

std::vector<CloudDatabase::ZoneResult> CloudZones::modifyZones(const std::vector<std::string>& save,
                                                               const std::vector<std::string>& remove) {
  std::vector<CloudDatabase::ZoneResult> out;
  for (const std::string& zone : save) {
    // An existing zone keeps its generation, counter and records. A new one gets a fresh
    // generation, so tokens issued for an earlier zone of the same name no longer match.
    if (!zones.contains(zone)) zones[zone] = Zone{Uuid::generate(), 0, {}};
    userDeleted.erase(zone);
    out.push_back({zone, std::nullopt});
  }
  // Runs after the saves, so a zone named in both lists ends up deleted. A name listed twice here
  // succeeds once and then fails as missing.
  for (const std::string& zone : remove) {
    if (zones.erase(zone) == 0) {
      out.push_back({zone, missing(zone)});
    } else {
      out.push_back({zone, std::nullopt});
    }
  }
  return out;
}

std::vector<CloudDatabase::RecordResult> CloudZones::modifyRecords(const std::vector<CloudRecord>& save,
                                                                   const std::vector<CloudRecordID>& remove,
                                                                   CloudTime now) {
  std::vector<CloudDatabase::RecordResult> out;
  for (const CloudRecord& record : save) {
    auto zone = zones.find(record.id.zone);
    if (zone == zones.end()) {
      out.push_back({record.id, missing(record.id.zone)});
      continue;
    }
    // Inserts an empty entry when the name is new; its missing creation time is what makes `now`
    // apply below.
    Stored& stored = zone->second.records[record.id.name];
    // Must be read before the record is overwritten. The stored time wins over `now`, and any
    // `created` in the incoming record is ignored.
    std::optional<CloudTime> created = stored.record.created.value_or(now);
    stored.record = record;
    stored.record.created = created;
    // Each save takes a new number, also when it replaces a record, so the record moves to the end
    // of the change order.
    stored.change = ++zone->second.changes;
    out.push_back({record.id, std::nullopt});
  }
  for (const CloudRecordID& id : remove) {
    auto zone = zones.find(id.zone);
    if (zone == zones.end()) {
      out.push_back({id, missing(id.zone)});
    } else if (zone->second.records.erase(id.name) == 0) {
      out.push_back({id, CloudError(CloudCode::unknownItem, "Record \"" + id.name + "\" does not exist")});
    } else {
      // A deletion uses up a number that no record carries. With the counter going from 7 to 8, a
      // fetch with token 7 then returns no records and a token at 8.
      ++zone->second.changes;
      out.push_back({id, std::nullopt});
    }
  }
  return out;
}

CloudDatabase::Changes CloudZones::zoneChanges(const std::string& zoneName, const std::optional<CloudToken>& token,
                                               const std::optional<std::vector<std::string>>& desiredKeys) const {
  auto zone = zones.find(zoneName);
  if (zone == zones.end()) throw missing(zoneName);
  std::uint64_t after = 0;
  if (token) {
    // A token is good only for the same zone in the same generation, and its count cannot be ahead
    // of the zone's counter. The caller has to start again without a token.
    if (token->zone != zoneName || token->generation != zone->second.generation || token->change > zone->second.changes)
      throw CloudError(CloudCode::changeTokenExpired, "The change token has expired");
    after = token->change;
  }
  // Pointers into the zone's own map, which stay valid because nothing here alters it. A record
  // saved several times since the token appears once, in its latest state.
  std::vector<const Stored*> changed;
  for (const auto& [name, stored] : zone->second.records)
    if (stored.change > after) changed.push_back(&stored);
  // The map is ordered by name, but a page must be cut in change order: otherwise the token of a
  // partial page would skip records left out of it.
  std::sort(changed.begin(), changed.end(), [](const Stored* a, const Stored* b) { return a->change < b->change; });
  CloudDatabase::Changes out;
  // A `pageSize` of 0 means no limit.
  out.moreComing = pageSize > 0 && changed.size() > pageSize;
  if (out.moreComing) changed.resize(pageSize);
  for (const Stored* stored : changed) {
    // A copy, so that dropping the unwanted fields leaves the stored record whole.
    CloudRecord record = stored->record;
    if (desiredKeys) {
      std::erase_if(record.fields, [&](const auto& field) {
        return std::find(desiredKeys->begin(), desiredKeys->end(), field.first) == desiredKeys->end();
      });
    }
    out.records.emplace_back(std::move(record));
  }
  // A partial page ends at its last delivered change, a complete one at the zone's counter. With
  // changes 2, 5 and 7, a counter of 8 and pages of two, the first token is at 5; the next fetch
  // delivers 7 and ends at 8.
  out.token = {zoneName, zone->second.generation, out.moreComing ? changed.back()->change : zone->second.changes};
  return out;
}

std::vector<CloudDatabase::SubscriptionResult> CloudZones::modifySubscriptions(
    const std::vector<CloudSubscription>& save, const std::vector<std::string>& remove) {
  std::vector<CloudDatabase::SubscriptionResult> out;
  // The zone must exist when the subscription is saved. Saving an id again replaces the earlier
  // subscription entirely.
  for (const CloudSubscription& subscription : save) {
    if (!zones.contains(subscription.zone)) {
      out.push_back({subscription.id, missing(subscription.zone)});
      continue;
    }
    subscriptions[subscription.id] = subscription;
    out.push_back({subscription.id, std::nullopt});
  }
  for (const std::string& id : remove) {
    if (subscriptions.erase(id) == 0) {
      out.push_back({id, CloudError(CloudCode::unknownItem, "Subscription \"" + id + "\" does not exist")});
    } else {
      out.push_back({id, std::nullopt});
    }
  }
  return out;
}

// Leaves out the zone's own name, which `zoneFromJSON` therefore needs as an argument. A record
// without a creation time is written with 0, the epoch.
json CloudZones::zoneJSON(const Zone& zone) {
  json records = json::array();
  for (const auto& [name, stored] : zone.records) {
    json fields = json::object();
    for (const auto& [key, value] : stored.record.fields) fields[key] = valueJSON(value);
    records.push_back({{"type", stored.record.type},
                       {"name", name},
                       {"change", stored.change},
                       {"created", stored.record.created.value_or(CloudTime{}).time_since_epoch().count()},
                       {"fields", std::move(fields)}});
  }
  return {{"generation", zone.generation}, {"changes", zone.changes}, {"records", std::move(records)}};
}

std::optional<CloudZones::Zone> CloudZones::zoneFromJSON(const json& value, const std::string& name) {
  if (!value.is_object()) return std::nullopt;
  auto generation = value.find("generation");
  auto changes = value.find("changes");
  auto records = value.find("records");
  if (generation == value.end() || !generation->is_string() || changes == value.end() ||
      !changes->is_number_unsigned() || records == value.end() || !records->is_array())
    return std::nullopt;
  Zone out{generation->get<std::string>(), changes->get<std::uint64_t>(), {}};
  for (const json& each : *records) {
    auto stored = storedFromJSON(each, name);
    if (!stored) return std::nullopt;
    // The map key is rebuilt from the record's name; if a name occurs twice, the first entry
    // stays.
    out.records.emplace(stored->record.id.name, std::move(*stored));
  }
  return out;
}

// Writes a plain array without the map keys, since each entry carries its id.
json CloudZones::subscriptionsJSON(const std::map<std::string, CloudSubscription>& subscriptions) {
  json out = json::array();
  for (const auto& [id, each] : subscriptions) {
    out.push_back({{"id", each.id},
                   {"recordType", each.recordType},
                   {"zone", each.zone},
                   {"titleField", each.titleField},
                   {"bodyField", each.bodyField},
                   {"desiredKeys", each.desiredKeys},
                   {"sound", each.sound}});
  }
  return out;
}

std::optional<std::map<std::string, CloudSubscription>> CloudZones::subscriptionsFromJSON(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::map<std::string, CloudSubscription> out;
  // `at` throws for a missing key or an entry that is no object, and `get` for a wrong type. Both
  // exceptions derive from json::exception, so the single catch covers every malformed entry.
  try {
    for (const json& each : value) {
      CloudSubscription read{
          each.at("id").get<std::string>(),        each.at("recordType").get<std::string>(),
          each.at("zone").get<std::string>(),      each.at("titleField").get<std::string>(),
          each.at("bodyField").get<std::string>(), each.at("desiredKeys").get<std::vector<std::string>>(),
          each.at("sound").get<std::string>()};
      // As with records, the first entry of a repeated id is kept.
      out.emplace(read.id, std::move(read));
    }
  } catch (const json::exception&) {
    return std::nullopt;
  }
  return out;
}

}  // namespace murvo
