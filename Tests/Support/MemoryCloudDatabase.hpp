#pragma once
// A cloud database in memory for the tests: the same rules as the file database (CloudZones), a settable account,
// paged fetches, and what the service or the user can do behind the program's back (drop a zone, expire tokens,
// delete everything in the system settings). Thread-safe, since the engines call it from their queues. Failures
// on request come from FaultyCloudDatabase around it.
#include <mutex>

#include "MurvoKit/CloudZones.hpp"

namespace murvo::test {

class MemoryCloudDatabase : public CloudDatabase {
 public:
  explicit MemoryCloudDatabase(std::function<CloudTime()> clock = {}) : clock_(std::move(clock)) {
    if (!clock_)
      clock_ = [] { return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()); };
  }

  void setAccount(Account account) {
    std::lock_guard lock(mutex_);
    account_ = account;
  }
  void setPageSize(std::size_t size) {
    std::lock_guard lock(mutex_);
    zones_.pageSize = size;
  }
  bool hasZone(const std::string& zone) const {
    std::lock_guard lock(mutex_);
    return zones_.zones.contains(zone);
  }
  std::vector<CloudRecord> records(const std::string& zone) const {
    std::lock_guard lock(mutex_);
    std::vector<CloudRecord> out;
    if (auto found = zones_.zones.find(zone); found != zones_.zones.end())
      for (const auto& [name, stored] : found->second.records) out.push_back(stored.record);
    return out;
  }
  std::map<std::string, CloudSubscription> subscriptions() const {
    std::lock_guard lock(mutex_);
    return zones_.subscriptions;
  }
  // The service drops a zone (as after a reset of the container).
  void dropZone(const std::string& zone) {
    std::lock_guard lock(mutex_);
    zones_.zones.erase(zone);
  }
  // Every token handed out so far stops being valid.
  void expireTokens() {
    std::lock_guard lock(mutex_);
    for (auto& [name, zone] : zones_.zones) zone.generation += "+";
  }
  // The user deletes the program's data in the system settings.
  void deleteAsUser() {
    std::lock_guard lock(mutex_);
    for (const auto& [name, zone] : zones_.zones) zones_.userDeleted.insert(name);
    zones_.zones.clear();
  }

  Account accountStatus() override {
    std::lock_guard lock(mutex_);
    return account_;
  }
  std::vector<ZoneResult> modifyZones(const std::vector<std::string>& save,
                                      const std::vector<std::string>& remove) override {
    std::lock_guard lock(mutex_);
    return zones_.modifyZones(save, remove);
  }
  std::vector<RecordResult> modifyRecords(const std::vector<CloudRecord>& save,
                                          const std::vector<CloudRecordID>& remove) override {
    std::lock_guard lock(mutex_);
    return zones_.modifyRecords(save, remove, clock_());
  }
  Changes zoneChanges(const std::string& zone, const std::optional<CloudToken>& token,
                      const std::optional<std::vector<std::string>>& desiredKeys) override {
    std::lock_guard lock(mutex_);
    return zones_.zoneChanges(zone, token, desiredKeys);
  }
  std::vector<SubscriptionResult> modifySubscriptions(const std::vector<CloudSubscription>& save,
                                                      const std::vector<std::string>& remove) override {
    std::lock_guard lock(mutex_);
    return zones_.modifySubscriptions(save, remove);
  }

 private:
  mutable std::mutex mutex_;
  std::function<CloudTime()> clock_;
  CloudZones zones_;
  Account account_ = Account::available;
};

}  // namespace murvo::test
