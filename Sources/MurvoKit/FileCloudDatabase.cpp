/*
 * Answers each cloud request by loading JSON files from one folder, changing them in memory and
 * writing back the differences. A request method works out which zones it touches and hands
 * `withZones` a lambda, which runs on a `CloudZones` filled afresh for that request; the rules
 * themselves are applied there. Since no zone contents stay in the object, the next request sees
 * what another process wrote. The folder has to exist before any request, so `create` comes first
 * for a new database.
 */
#include "MurvoKit/FileCloudDatabase.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "Base/AtomicFile.hpp"
#include "Base/FileLock.hpp"
#include "MurvoKit/CloudZones.hpp"

namespace murvo {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr mode_t folderMode = 0700;
constexpr std::size_t maxZoneName = 64;

// Zone names become file names: only letters, digits, "-" and "_".
void checkZoneName(const std::string& zone) {
  // With no "." or "/" allowed, the name cannot point outside the folder once it is part of a
  // path. "state_2" passes; "a/b", an empty name and one of 65 characters are refused. The ranges
  // are spelled out so that the locale plays no part.
  bool valid = !zone.empty() && zone.size() <= maxZoneName && std::all_of(zone.begin(), zone.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  if (!valid) throw CloudError(CloudCode::serverRejectedRequest, "Invalid zone name \"" + zone + "\"");
}

// The set drops duplicates: ten records of one zone load and write its file once.
std::vector<std::string> zonesOf(const std::vector<CloudRecord>& save, const std::vector<CloudRecordID>& remove) {
  std::set<std::string> zones;
  for (const CloudRecord& record : save) zones.insert(record.id.zone);
  for (const CloudRecordID& id : remove) zones.insert(id.zone);
  return {zones.begin(), zones.end()};
}

CloudError unreadable(const fs::path& file) {
  return CloudError(CloudCode::serverRejectedRequest, "The cloud file " + file.string() + " cannot be read");
}

}  // namespace

FileCloudDatabase::FileCloudDatabase(fs::path folder, Clock clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()); };
}

void FileCloudDatabase::create(const fs::path& folder) {
  fs::create_directories(folder.parent_path());
  // `mkdir` gives the last folder its mode as it is made, leaving no moment when it is open to
  // others. EEXIST passes whatever is there; `checkFolder` judges it at the next request.
  if (::mkdir(folder.c_str(), folderMode) != 0 && errno != EEXIST)
    throw std::system_error(errno, std::generic_category(), "mkdir " + folder.string());
}

bool FileCloudDatabase::exists(const fs::path& folder) {
  std::error_code error;
  // The status is that of the path itself, so a symbolic link to a directory does not count. A
  // failed lookup answers false instead of throwing.
  return fs::is_directory(fs::symlink_status(folder, error));
}

void FileCloudDatabase::checkFolder() const {
  struct stat info {};
  if (::lstat(folder_.c_str(), &info) != 0)
    throw CloudError(CloudCode::notAuthenticated, "There is no cloud database in " + folder_.string());
  // The mask 077 covers all rights of group and others: 0700 & 077 is 0 and passes, 0750 & 077 is
  // 050 and is refused. A link fails the directory test because `lstat` does not follow it.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
    throw CloudError(CloudCode::permissionFailure, "The cloud folder " + folder_.string() +
                                                       " must be a folder of yours that only you can open (0700)");
}

CloudDatabase::Account FileCloudDatabase::accountStatus() {
  // A symbolic link goes on to `checkFolder`, which throws, so it is reported as a permission
  // failure and not as a missing account.
  if (!exists(folder_) && !fs::is_symlink(folder_)) return Account::noAccount;
  checkFolder();
  return Account::available;
}

fs::path FileCloudDatabase::zoneFile(const std::string& zone) const { return folder_ / ("zone-" + zone + ".json"); }

void FileCloudDatabase::load(CloudZones& into, const std::string& zone) const {
  fs::path file = zoneFile(zone);
  std::error_code error;
  // Without a file the zone stays out of the map, which is how the rules see that it does not
  // exist.
  if (!fs::exists(fs::symlink_status(file, error))) return;
  auto text = AtomicFile::read(file);
  if (!text) throw unreadable(file);
  // Malformed text gives a discarded value here instead of an exception. The request then fails as
  // unreadable; were the zone taken as absent, a later save could write over the damaged file.
  json value = json::parse(*text, nullptr, false);
  auto read = CloudZones::zoneFromJSON(value, zone);
  if (!read) throw unreadable(file);
  into.zones.emplace(zone, std::move(*read));
}

void FileCloudDatabase::loadSubscriptions(CloudZones& into) const {
  fs::path file = folder_ / "subscriptions.json";
  std::error_code error;
  if (!fs::exists(fs::symlink_status(file, error))) return;
  auto text = AtomicFile::read(file);
  auto read = text ? CloudZones::subscriptionsFromJSON(json::parse(*text, nullptr, false)) : std::nullopt;
  if (!read) throw unreadable(file);
  into.subscriptions = std::move(*read);
}

// The return type is deduced, so this definition has to stand above the methods that use it. A
// zone may be listed twice: the second load leaves the first in place, and a second write or
// removal changes nothing more. If `change` throws, no zone or subscription file has been touched.
template <class F>
auto FileCloudDatabase::withZones(const std::vector<std::string>& zones, bool subscriptions, F change) {
  for (const std::string& zone : zones) checkZoneName(zone);
  checkFolder();
  // Taken before the first load and kept past the last write; otherwise two writers could start
  // from the same state and one would lose its changes.
  FileLock lock(folder_ / "database");
  CloudZones state;
  for (const std::string& zone : zones) load(state, zone);
  if (subscriptions) loadSubscriptions(state);
  CloudZones before = state;
  auto result = change(state);
  // Records are not compared. A zone is written when it is new or when its change number or
  // generation differs, so any rule that alters a zone must move one of the two.
  for (const std::string& zone : zones) {
    auto now = state.zones.find(zone);
    auto was = before.zones.find(zone);
    if (now == state.zones.end()) {
      if (was != before.zones.end()) fs::remove(zoneFile(zone));
    } else if (was == before.zones.end() || now->second.changes != was->second.changes ||
               now->second.generation != was->second.generation) {
      AtomicFile::write(zoneFile(zone), CloudZones::zoneJSON(now->second).dump());
    }
  }
  if (subscriptions && state.subscriptions != before.subscriptions)
    AtomicFile::write(folder_ / "subscriptions.json", CloudZones::subscriptionsJSON(state.subscriptions).dump());
  return result;
}

std::vector<CloudDatabase::ZoneResult> FileCloudDatabase::modifyZones(const std::vector<std::string>& save,
                                                                      const std::vector<std::string>& remove) {
  std::vector<std::string> zones = save;
  zones.insert(zones.end(), remove.begin(), remove.end());
  return withZones(zones, false, [&](CloudZones& state) { return state.modifyZones(save, remove); });
}

std::vector<CloudDatabase::RecordResult> FileCloudDatabase::modifyRecords(const std::vector<CloudRecord>& save,
                                                                          const std::vector<CloudRecordID>& remove) {
  // The clock is read inside the lambda, under the lock, so a request that waited is dated when it
  // is applied.
  return withZones(zonesOf(save, remove), false,
                   [&](CloudZones& state) { return state.modifyRecords(save, remove, clock_()); });
}

CloudDatabase::Changes FileCloudDatabase::zoneChanges(const std::string& zone, const std::optional<CloudToken>& token,
                                                      const std::optional<std::vector<std::string>>& desiredKeys) {
  return withZones({zone}, false, [&](CloudZones& state) { return state.zoneChanges(zone, token, desiredKeys); });
}

std::vector<CloudDatabase::SubscriptionResult> FileCloudDatabase::modifySubscriptions(
    const std::vector<CloudSubscription>& save, const std::vector<std::string>& remove) {
  // A removal names just an id and adds no zone, so a request with removals alone loads the
  // subscriptions and no zone file.
  std::set<std::string> zones;
  for (const CloudSubscription& each : save) zones.insert(each.zone);
  return withZones({zones.begin(), zones.end()}, true,
                   [&](CloudZones& state) { return state.modifySubscriptions(save, remove); });
}

}  // namespace murvo
