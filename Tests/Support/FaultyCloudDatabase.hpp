/*
 * Forwards each call to the wrapped database after `begin` has counted it and thrown the next
 * failure queued for its kind, if there is one. Zone and record requests also leave out the items
 * named by `failItem`, send the rest on, and have `placed` merge the injected errors into the
 * results. Change and subscription requests know only whole failures. One mutex guards the queues,
 * item failures and counters, and it is released before the inner database is called.
 */
#pragma once
// Failures on request around any cloud database, for the tests: the next request of a kind fails as a whole, or
// one record (or zone) fails as its own item while the rest of the request goes through; every request is counted.
#include <deque>
#include <memory>
#include <mutex>

#include "MurvoKit/CloudDatabase.hpp"

namespace murvo::test {

class FaultyCloudDatabase : public CloudDatabase {
 public:
  enum class Request { account, zones, records, changes, subscriptions };

  explicit FaultyCloudDatabase(std::shared_ptr<CloudDatabase> inner) : inner_(std::move(inner)) {}

  void failNext(Request kind, CloudError error) {
    std::lock_guard lock(mutex_);
    // Failures of one kind queue up: two calls make the next two requests of that kind fail, in
    // the order given.
    failures_[kind].push_back(std::move(error));
  }
  // Every later save or deletion of the record or zone `name` fails with `error`.
  void failItem(const std::string& name, CloudError error) {
    std::lock_guard lock(mutex_);
    // Zones and records share this map by bare name. A second call for a name replaces its error,
    // which stays until `clearItemFailures`.
    itemFailures_.insert_or_assign(name, std::move(error));
  }
  void clearItemFailures() {
    std::lock_guard lock(mutex_);
    // Queued whole-request failures and the counts stay.
    itemFailures_.clear();
  }
  int requests(Request kind) const {
    std::lock_guard lock(mutex_);
    auto found = counts_.find(kind);
    // A kind never requested counts as 0; requests that `begin` made fail are included.
    return found == counts_.end() ? 0 : found->second;
  }

  Account accountStatus() override {
    begin(Request::account);
    return inner_->accountStatus();
  }
  std::vector<ZoneResult> modifyZones(const std::vector<std::string>& save,
                                      const std::vector<std::string>& remove) override {
    begin(Request::zones);
    // The inner request is made even when every item was filtered out, then with empty lists.
    std::vector<ZoneResult> out = inner_->modifyZones(without(save), without(remove));
    return placed(
        out, save, remove, [](const std::string& zone) { return zone; },
        [](const std::string& zone, ItemError error) {
          return ZoneResult{zone, std::move(error)};
        });
  }
  std::vector<RecordResult> modifyRecords(const std::vector<CloudRecord>& save,
                                          const std::vector<CloudRecordID>& remove) override {
    begin(Request::records);
    std::vector<CloudRecord> kept;
    for (const CloudRecord& record : save)
      if (!itemError(record.id.name)) kept.push_back(record);
    std::vector<CloudRecordID> ids;
    // All saves are listed here, the failing ones too, because `placed` walks the request as the
    // caller wrote it.
    for (const CloudRecord& record : save) ids.push_back(record.id);
    std::vector<CloudRecordID> removed;
    for (const CloudRecordID& id : remove)
      if (!itemError(id.name)) removed.push_back(id);
    std::vector<RecordResult> out = inner_->modifyRecords(kept, removed);
    return placed(
        out, ids, remove, [](const CloudRecordID& id) { return id.name; },
        [](const CloudRecordID& id, ItemError error) {
          return RecordResult{id, std::move(error)};
        });
  }
  Changes zoneChanges(const std::string& zone, const std::optional<CloudToken>& token,
                      const std::optional<std::vector<std::string>>& desiredKeys) override {
    begin(Request::changes);
    return inner_->zoneChanges(zone, token, desiredKeys);
  }
  std::vector<SubscriptionResult> modifySubscriptions(const std::vector<CloudSubscription>& save,
                                                      const std::vector<std::string>& remove) override {
    begin(Request::subscriptions);
    return inner_->modifySubscriptions(save, remove);
  }

 private:
  void begin(Request kind) {
    std::lock_guard lock(mutex_);
    // Counted before the throw below, so a failed request counts too and never reaches the inner
    // database.
    ++counts_[kind];
    auto& queued = failures_[kind];
    if (queued.empty()) return;
    CloudError error = queued.front();
    queued.pop_front();
    throw error;
  }
  ItemError itemError(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = itemFailures_.find(name);
    if (found == itemFailures_.end()) return std::nullopt;
    return found->second;
  }
  std::vector<std::string> without(const std::vector<std::string>& zones) const {
    std::vector<std::string> out;
    for (const std::string& zone : zones)
      if (!itemError(zone)) out.push_back(zone);
    return out;
  }
  // The inner results (saves first, then deletions) with the injected failures put in their places.
  template <class Result, class Item, class NameOf, class Make>
  std::vector<Result> placed(const std::vector<Result>& inner, const std::vector<Item>& save,
                             const std::vector<Item>& remove, NameOf nameOf, Make make) const {
    std::vector<Result> out;
    // Index of the next unused inner result. It moves only for items that were sent on, so the
    // inner database must answer one result per item, in request order. Saving A and B and
    // deleting C with B failing: the inner results are A, C; `place` takes inner[0] for A, the
    // injected error for B and inner[1] for C.
    std::size_t next = 0;
    auto place = [&](const Item& item) {
      if (auto injected = itemError(nameOf(item))) {
        out.push_back(make(item, injected));
      } else {
        out.push_back(inner[next++]);
      }
    };
    for (const Item& item : save) place(item);
    for (const Item& item : remove) place(item);
    return out;
  }

  std::shared_ptr<CloudDatabase> inner_;
  // Mutable so that const readers such as `requests` and `itemError` can lock it.
  mutable std::mutex mutex_;
  std::map<Request, std::deque<CloudError>> failures_;
  std::map<std::string, CloudError> itemFailures_;
  std::map<Request, int> counts_;
};

}  // namespace murvo::test
