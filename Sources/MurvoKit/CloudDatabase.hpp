#pragma once
// Our stand-in for a private cloud database: custom zones of records, change fetches with change tokens, query
// subscriptions and the account status, with failures numbered as the cloud service numbers them. MurvoCloud
// (the phone link's record store) is written against this interface; FileCloudDatabase keeps it in a private
// folder, and the tests use an in-memory one that fails on request.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace murvo {

using CloudTime = std::chrono::sys_time<std::chrono::milliseconds>;

// Failure codes of the cloud service (the ones the store reads).
namespace CloudCode {
inline constexpr int partialFailure = 2;
inline constexpr int networkUnavailable = 3;
inline constexpr int networkFailure = 4;
inline constexpr int badContainer = 5;
inline constexpr int serviceUnavailable = 6;
inline constexpr int requestRateLimited = 7;
inline constexpr int missingEntitlement = 8;
inline constexpr int notAuthenticated = 9;
inline constexpr int permissionFailure = 10;
inline constexpr int unknownItem = 11;
inline constexpr int serverRejectedRequest = 15;
inline constexpr int changeTokenExpired = 21;
inline constexpr int zoneBusy = 23;
inline constexpr int quotaExceeded = 25;
inline constexpr int zoneNotFound = 26;
inline constexpr int userDeletedZone = 28;
inline constexpr int accountTemporarilyUnavailable = 36;
}  // namespace CloudCode

// A failure of the database: its code, its description, how long to wait (rate limits) and, for a partial
// failure, the failures of the single items.
class CloudError : public std::runtime_error {
 public:
  CloudError(int code, const std::string& description, std::optional<double> retryAfter = std::nullopt,
             std::vector<CloudError> items = {})
      : std::runtime_error(description), code(code), retryAfter(retryAfter), items(std::move(items)) {}

  int code;
  std::optional<double> retryAfter;
  std::vector<CloudError> items;
};

// A field value: text and dates are plain; `CloudBytes` is the encrypted kind that carries payloads.
struct CloudBytes {
  std::string data;
  bool operator==(const CloudBytes&) const = default;
};
using CloudValue = std::variant<std::string, CloudBytes, CloudTime>;

struct CloudRecordID {
  std::string zone;
  std::string name;
  auto operator<=>(const CloudRecordID&) const = default;
};

struct CloudRecord {
  std::string type;
  CloudRecordID id;
  std::map<std::string, CloudValue> fields;
  std::optional<CloudTime> created;  // set by the database on the first save; kept when the record is replaced
  bool operator==(const CloudRecord&) const = default;
};

// Where a change fetch of one zone ended; only the database that issued it reads its parts.
struct CloudToken {
  std::string zone;
  std::string generation;  // the zone's identity: a zone made anew starts a new generation
  std::uint64_t change = 0;
  bool operator==(const CloudToken&) const = default;
};

// A query subscription that pushes a notice when a record of `recordType` is created in `zone`.
struct CloudSubscription {
  std::string id;
  std::string recordType;
  std::string zone;
  std::string titleField;
  std::string bodyField;
  std::vector<std::string> desiredKeys;
  std::string sound;
  bool operator==(const CloudSubscription&) const = default;
};

class CloudDatabase {
 public:
  enum class Account { available, noAccount, restricted, couldNotDetermine, temporarilyUnavailable };

  // The outcome of one item of a request: none, or its failure.
  using ItemError = std::optional<CloudError>;
  struct ZoneResult {
    std::string zone;
    ItemError error;
  };
  struct RecordResult {
    CloudRecordID id;
    ItemError error;
  };
  struct SubscriptionResult {
    std::string id;
    ItemError error;
  };
  // One changed record as the fetch delivered it, or the failure of that one record.
  using Changed = std::variant<CloudRecord, CloudError>;
  struct Changes {
    std::vector<Changed> records;  // in the order of their changes, oldest first; deletions are not reported
    CloudToken token;
    bool moreComing = false;
  };

  virtual ~CloudDatabase() = default;

  // Every operation throws CloudError when the request as a whole fails.
  virtual Account accountStatus() = 0;
  // Creates the zones of `save` that are missing (existing ones stay as they are) and deletes those of `remove`
  // with all their records.
  virtual std::vector<ZoneResult> modifyZones(const std::vector<std::string>& save,
                                              const std::vector<std::string>& remove) = 0;
  // Saves `save` replacing every field of a stored record of the same id, and deletes `remove`.
  virtual std::vector<RecordResult> modifyRecords(const std::vector<CloudRecord>& save,
                                                  const std::vector<CloudRecordID>& remove) = 0;
  // The records of `zone` changed since `token` (none: all), with the fields `desiredKeys` (none: all fields;
  // empty: none).
  virtual Changes zoneChanges(const std::string& zone, const std::optional<CloudToken>& token,
                              const std::optional<std::vector<std::string>>& desiredKeys) = 0;
  virtual std::vector<SubscriptionResult> modifySubscriptions(const std::vector<CloudSubscription>& save,
                                                              const std::vector<std::string>& remove) = 0;
};

}  // namespace murvo
