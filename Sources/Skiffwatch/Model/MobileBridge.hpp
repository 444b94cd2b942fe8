#pragma once
// The application's phone object: it builds the one snapshot that the phone links publish, carries out the
// phones' commands once through the model's own actions (the same road as the panel's buttons), whichever link
// brought them, and is itself the link over the private cloud database (MurvoCloud). On this system that database
// is a folder on this machine, used only when it was set up; otherwise the cloud link stays off and the relay
// engine (RelayBridge), which builds and executes through this object, is the road to the phone. It also keeps
// the computer awake for the phone. Every field lives on the main thread; cloud requests run on the object's queue.
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "Base/SerialQueue.hpp"
#include "MurvoKit/MurvoCloud.hpp"
#include "MurvoModels/MobileCommand.hpp"
#include "MurvoModels/MobileSnapshot.hpp"
#include "PhoneBuild/MobileMapping.hpp"
#include "Platform/KeepAwake.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/Services.hpp"
#include "WayfellCore/Config.hpp"

namespace murvo {

// The alerts a phone link sends now, for both links alike: none while pushing is off or, with "only when away",
// while the user is at the computer (an unknown idle time counts as away); with project details the first few
// alerts, without them one line that names no project.
std::vector<PhoneAlert> phoneAlertsToSend(const std::vector<PhoneAlert>& alerts, const MobileSettings& mobile,
                                          const std::function<std::optional<double>()>& idleSeconds);

class MobileBridge : public QObject, public PhoneEngine {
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

  // Reads the phone id "mobileMacId" from the preferences (`preferencesFile`, else the application's own), and
  // makes and stores a new one when there is none.
  explicit MobileBridge(const QString& preferencesFile = {});
  explicit MobileBridge(Options options);
  ~MobileBridge() override;

  void setModel(AppModel* model) override;
  AppModel* model() const;
  const std::string& macId() const { return macId_; }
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

  // The phone document of the model now; `results` are the link's own, none: this object's. Nothing without a model.
  std::optional<MobileSnapshot> buildSnapshot(const std::vector<MobileResult>* results = nullptr) const;
  // How a command went, in the interface language; told on the main thread once it is known (an action that
  // reaches a terminal ends later than the command arrived).
  using Reply = std::function<void(MobileResult)>;
  // Carries out one command (not `hello`) and answers exactly once; never throws.
  void execute(const MobileCommand& command, Reply reply);
  // The same for the phone links: false, with no answer, when a command of that id was carried out before, over
  // either link.
  bool executeOnce(const MobileCommand& command, Reply reply);

  std::optional<std::string> snapshotJSON() const override;

 signals:
  // A published value (status, phone seen, deletion) changed.
  void changed();

 private:
  Instant now() const;
  void log(const std::string& text) const;
  bool linkWanted() const;
  void keepAwake(bool linkOn);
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

  MobileProject project(const ProjectItem& item, const AppModel& model) const;
  MobileSession session(const SessionItem& item, const AppModel& model) const;
  std::vector<MobileMachine> machines(const AppModel& model, const std::string& macId) const;
  std::string machineId(const std::string& serverId, const AppModel& model) const;
  std::vector<MobileFolder> folders(const AppModel& model, const MobileSnapshot& snapshot) const;
  std::vector<MobileProfile> profiles(const AppModel& model) const;
  std::optional<MobileToday> today(const AppModel& model) const;
  std::optional<std::string> userName(const AppModel& model) const;

  Options options_;
  QPointer<AppModel> model_;
  std::string macId_;
  std::vector<MobileResult> results_;
  mutable MobileMapping::UsageForecasts forecasts_;
  std::deque<std::string> executedOrder_;  // the ids of the commands carried out lately, oldest first
  std::set<std::string> executed_;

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
