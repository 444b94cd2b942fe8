#pragma once
// The private cloud database kept on this machine: one folder (0700, owned by the user) with one file per zone
// and one for the subscriptions (0600). Every request loads what it needs, applies the database's rules and
// writes the zones it changed atomically, under one lock shared with other threads and processes. It keeps
// nothing in clear sight of other users; it encrypts nothing and pushes nothing to any device.
#include <filesystem>
#include <functional>
#include <memory>

#include "MurvoKit/CloudDatabase.hpp"

namespace murvo {

class CloudZones;

class FileCloudDatabase : public CloudDatabase {
 public:
  using Clock = std::function<CloudTime()>;

  // The database in `folder`, whether or not the folder exists yet; `clock` dates new records.
  explicit FileCloudDatabase(std::filesystem::path folder, Clock clock = {});
  // Makes the folder (0700) for a new database; an existing one stays. Throws std::system_error.
  static void create(const std::filesystem::path& folder);
  // The folder exists as a directory: a local cloud database was set up on this machine.
  static bool exists(const std::filesystem::path& folder);

  const std::filesystem::path& folder() const { return folder_; }

  // available when the folder exists, is a directory of this user and closed to others; noAccount when it does
  // not exist. A folder that others may enter, or of another user, is a permission failure.
  Account accountStatus() override;
  std::vector<ZoneResult> modifyZones(const std::vector<std::string>& save,
                                      const std::vector<std::string>& remove) override;
  std::vector<RecordResult> modifyRecords(const std::vector<CloudRecord>& save,
                                          const std::vector<CloudRecordID>& remove) override;
  Changes zoneChanges(const std::string& zone, const std::optional<CloudToken>& token,
                      const std::optional<std::vector<std::string>>& desiredKeys) override;
  std::vector<SubscriptionResult> modifySubscriptions(const std::vector<CloudSubscription>& save,
                                                      const std::vector<std::string>& remove) override;

 private:
  // Runs `change` on the zones `zones` (and the subscriptions when asked) under the lock, and writes back
  // what it changed.
  template <class F>
  auto withZones(const std::vector<std::string>& zones, bool subscriptions, F change);
  void checkFolder() const;
  std::filesystem::path zoneFile(const std::string& zone) const;
  void load(CloudZones& into, const std::string& zone) const;
  void loadSubscriptions(CloudZones& into) const;

  std::filesystem::path folder_;
  Clock clock_;
};

}  // namespace murvo
