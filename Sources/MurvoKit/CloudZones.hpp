#pragma once
// What a cloud database does with its zones, records, change tokens and subscriptions, kept in memory: the one
// implementation of those rules, which both databases apply (the file database loads it from its folder and
// writes it back). Not thread-safe: its holder serialises the calls.
#include <nlohmann/json.hpp>
#include <set>

#include "MurvoKit/CloudDatabase.hpp"

namespace murvo {

class CloudZones {
 public:
  struct Stored {
    CloudRecord record;
    std::uint64_t change = 0;  // the zone's change number of the record's last save
  };
  struct Zone {
    std::string generation;
    std::uint64_t changes = 0;  // the number of the zone's last change
    std::map<std::string, Stored> records;
  };

  std::map<std::string, Zone> zones;
  // Zones the user deleted outside the program: they answer userDeletedZone until they are made again.
  std::set<std::string> userDeleted;
  std::map<std::string, CloudSubscription> subscriptions;
  std::size_t pageSize = 0;  // records per change fetch; 0: all at once

  std::vector<CloudDatabase::ZoneResult> modifyZones(const std::vector<std::string>& save,
                                                     const std::vector<std::string>& remove);
  std::vector<CloudDatabase::RecordResult> modifyRecords(const std::vector<CloudRecord>& save,
                                                         const std::vector<CloudRecordID>& remove, CloudTime now);
  CloudDatabase::Changes zoneChanges(const std::string& zone, const std::optional<CloudToken>& token,
                                     const std::optional<std::vector<std::string>>& desiredKeys) const;
  std::vector<CloudDatabase::SubscriptionResult> modifySubscriptions(const std::vector<CloudSubscription>& save,
                                                                     const std::vector<std::string>& remove);

  // A zone or the subscriptions as the file database stores them; none for what does not read.
  static nlohmann::json zoneJSON(const Zone& zone);
  static std::optional<Zone> zoneFromJSON(const nlohmann::json& value, const std::string& name);
  static nlohmann::json subscriptionsJSON(const std::map<std::string, CloudSubscription>& subscriptions);
  static std::optional<std::map<std::string, CloudSubscription>> subscriptionsFromJSON(const nlohmann::json& value);

  // The failure for a zone that does not exist (userDeletedZone for one the user deleted).
  CloudError missing(const std::string& zone) const;
};

}  // namespace murvo
