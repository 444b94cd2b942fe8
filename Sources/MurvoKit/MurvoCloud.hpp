#pragma once
// The one place that knows how the phone link lies in the private cloud database: the zones "State",
// "Commands" and "Alerts", the record types "Snapshot", "Command" and "Alert", payloads as LZFSE-framed JSON,
// change fetches with tokens, the alert subscription and the deletion of everything; and `problem`, which turns
// any failure into the few cases the user is shown. Operations block and throw the database's CloudError
// unchanged; callers run them off the main thread. `close` may be called from any thread.
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MurvoKit/CloudDatabase.hpp"
#include "MurvoModels/MobileCommand.hpp"
#include "MurvoModels/MobileSnapshot.hpp"

namespace murvo {

class MurvoCloud {
 public:
  struct Problem {
    enum class Kind { rateLimited, other, notSignedIn, network, quota, notDeployed, deletedInSettings };
    Kind kind = Kind::other;
    double seconds = 0;  // rateLimited: how long to wait
    std::string text;    // other: the failure's description
    bool operator==(const Problem&) const = default;
  };
  struct CommandEntry {
    CloudRecordID id;
    std::optional<MobileCommand> command;  // none: the payload does not read
  };
  struct Commands {
    std::vector<CommandEntry> entries;  // in the order the fetch delivered them
    std::optional<CloudToken> token;
  };
  struct Snapshots {
    std::vector<MobileSnapshot> snapshots;
    std::optional<CloudToken> token;
    bool complete = false;  // the list covers the whole zone
  };
  using Clock = std::function<CloudTime()>;

  static constexpr const char* stateZone = "State";
  static constexpr const char* commandZone = "Commands";
  static constexpr const char* alertZone = "Alerts";
  static constexpr const char* alertSubscriptionID = "alerts-v1";

  // A client of `database`; `clock` gives the cut-off of the prunes. No request is made.
  explicit MurvoCloud(std::shared_ptr<CloudDatabase> database, Clock clock = {});

  CloudDatabase::Account accountStatus();

  // The computer's side.
  // Makes sure the three zones exist; a closed client never makes them (zoneNotFound instead).
  void prepare();
  // Writes the snapshot as the "Snapshot" record of its computer, replacing the stored one.
  void save(const MobileSnapshot& snapshot);
  Commands fetchCommands(const std::optional<CloudToken>& token);
  // Deletes records of any zone; records or zones that are already gone count as deleted.
  void remove(const std::vector<CloudRecordID>& ids);
  void post(const MobileAlert& alert);
  // Deletes the alerts, or the commands, whose records were made more than `age` ago.
  void pruneAlerts(std::chrono::seconds age);
  void pruneCommands(std::chrono::seconds age);
  // Closes the client and deletes the three zones with everything in them.
  void deleteAll();
  void close() { closed_ = true; }

  // The phone's side.
  Snapshots fetchSnapshots(const std::optional<CloudToken>& token);
  void send(const MobileCommand& command);
  void subscribeToAlerts();
  void unsubscribeFromAlerts();

  static Problem problem(const std::exception_ptr& failure);
  // A change token as bytes to keep outside the store, and back; what does not read gives none.
  static std::optional<std::string> encode(const std::optional<CloudToken>& token);
  static std::optional<CloudToken> decodeToken(const std::optional<std::string>& bytes);

 private:
  struct Fetched {
    std::optional<CloudToken> token;
    bool complete = false;
  };
  Fetched changes(const std::string& zone, std::optional<CloudToken> token,
                  const std::optional<std::vector<std::string>>& desiredKeys,
                  const std::function<void(const CloudRecord&)>& handler);
  void saveOverwriting(const CloudRecord& record);
  void saveRecovering(const CloudRecord& record);
  void pruneZone(const std::string& zone, std::chrono::seconds age);

  std::shared_ptr<CloudDatabase> database_;
  Clock clock_;
  std::atomic<bool> zonesReady_{false};
  std::atomic<bool> closed_{false};
};

}  // namespace murvo
