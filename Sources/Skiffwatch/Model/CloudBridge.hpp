#pragma once
// The application's phone link over the private cloud database (MurvoCloud): it uploads the model's phone snapshot
// (PhoneSnapshotBuilder), carries out the phone's commands through the model's runner (PhoneCommandRunner), posts
// alerts and follows the power lock (PhonePowerLock) on each tick. On this system that database is a folder on this
// machine, used only when it was set up; otherwise the cloud link stays off and the relay engine (RelayBridge) is
// the road to the phone. Every field lives on the main thread; cloud requests run on the object's queue.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "Base/SerialQueue.hpp"
#include "MurvoKit/MurvoCloud.hpp"
#include "MurvoModels/MobileCommand.hpp"
#include "MurvoModels/MobileSnapshot.hpp"
#include "Platform/KeepAwake.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/PhonePowerLock.hpp"
#include "Skiffwatch/Model/Services.hpp"

namespace murvo {

class CloudBridge : public QObject, public PhoneEngine {
  Q_OBJECT

 public:
  // The state of the cloud link, as the settings show it.
  struct Status {
    enum class Kind { connected, problem, off, missingEntitlement, checking, notSignedIn, notDeployed };
    Kind kind = Kind::off;
    Instant since{};   // connected: the last successful account check or upload
    std::string text;  // problem: what the user reads
    friend bool operator==(const Status&, const Status&) = default;
  };
  // The deletion of everything the link stored in the cloud database.
  struct Deletion {
    enum class Kind { failed, running, done, deletedInSettings };
    Kind kind = Kind::running;
    std::string text;  // failed: why
    friend bool operator==(const Deletion&, const Deletion&) = default;
  };
  struct Options {
    QString preferencesFile;  // empty: the application's own preferences
    // The private cloud database; none while this machine has none. Default: the folder "cloud" in the data
    // directory, when it exists (the application never makes it).
    std::function<std::shared_ptr<CloudDatabase>()> database;
    std::unique_ptr<KeepAwake> keepAwake;                // default: holds nothing
    std::function<std::optional<double>()> idleSeconds;  // seconds since the last input; none: unknown (away)
    std::function<void(const std::string&)> log;         // one diagnostic line; default: the system log
  };

  // The command position is kept in the preferences (`preferencesFile`, else the application's own).
  explicit CloudBridge(const QString& preferencesFile = {});
  explicit CloudBridge(Options options);
  ~CloudBridge() override;

  void setModel(AppModel* model) override;
  // A private cloud database exists on this machine, so the cloud link can be switched on.
  bool cloudAvailable() const;

  // The cloud link, driven by the model.
  void tick() override;
  void settingsChanged() override;
  bool isConnected() const override { return status_.kind == Status::Kind::connected; }
  void post(const std::vector<PhoneAlert>& alerts) override;
  void showDemoStatus() override;
  // Deletes everything the link stored in the cloud database and switches the link off.
  void deleteCloudData();

  const Status& status() const { return status_; }
  const std::optional<Instant>& phoneSeen() const { return phoneSeen_; }
  const std::optional<Deletion>& deletion() const { return deletion_; }
  const std::vector<MobileResult>& results() const { return results_; }

  std::optional<std::string> snapshotJSON() const override;

 signals:
  // A published value (status, phone seen, deletion) changed.
  void changed();

 private:
  Instant now() const;
  void log(const std::string& text) const;
  bool linkWanted() const;
  void start(const std::shared_ptr<CloudDatabase>& database);
  void stop();
  void upload(const MobileSnapshot& snapshot);
  void poll();
  void removeCommands(std::vector<CloudRecordID> ids);
  void handle(const MobileCommand& command);
  void prune(Instant& last, void (MurvoCloud::*operation)(std::chrono::seconds), std::chrono::seconds age);
  void fail(const std::exception_ptr& failure);
  void setStatus(Status status);
  void setDeletion(std::optional<Deletion> deletion);
  void switchLinkOff();
  std::optional<CloudToken> commandToken() const;
  void storeCommandToken(const std::optional<CloudToken>& token);
  std::unique_ptr<MurvoCloud> newClient(std::shared_ptr<CloudDatabase> database) const;
  std::optional<MobileSnapshot> buildSnapshot() const;

  Options options_;
  QPointer<AppModel> model_;
  PhonePowerLock powerLock_;
  std::vector<MobileResult> results_;

  Status status_;
  std::optional<Instant> phoneSeen_;
  std::optional<Deletion> deletion_;
  std::shared_ptr<MurvoCloud> cloud_;
  std::optional<MobileSnapshot> lastUploaded_;
  Instant lastUploadAt_;
  bool uploading_ = false;
  bool polling_ = false;
  Instant lastPoll_;
  Instant phoneActiveUntil_;
  Instant backoffUntil_;
  Instant lastAlertPrune_;
  Instant lastCommandPrune_;
  std::shared_ptr<std::atomic<std::int64_t>> tickTime_ =
      std::make_shared<std::atomic<std::int64_t>>(0);  // ms since 1970
  std::unique_ptr<SerialQueue> queue_;
};

}  // namespace murvo
