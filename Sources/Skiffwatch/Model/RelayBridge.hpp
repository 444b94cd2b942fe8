#pragma once
// The application's phone link over the relay: while relay.json lists a paired phone it uploads the sealed
// snapshot of the model's phone snapshot (PhoneSnapshotBuilder) when it changed, long-polls the channel's inbox and
// runs each command once through the model's runner (PhoneCommandRunner), pushes alerts and removes a phone on
// request. Everything is
// read and written on the main thread; network calls run on the engine's queue or its inbox thread and come back
// through queued calls. The inbox thread opens the commands of a reply and hands them over as one batch, so a flood
// of items costs the main thread one short turn per reply. How far the inbox was handled is kept in a file, so a
// restart runs no command twice.
#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QObject>
#include <QPointer>

#include "Base/SerialQueue.hpp"
#include "PhoneBuild/PhoneLinkSchedule.hpp"
#include "RelayHost/RelayClient.hpp"
#include "RelayHost/RelayInbox.hpp"
#include "RelayHost/RelayInboxMark.hpp"
#include "RelayHost/RelaySetup.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/Services.hpp"

namespace murvo {

// What a failed relay call means for the user: a rejection, an unreachable relay, a reply too large to read.
std::string relayFailureText(std::exception_ptr failure);

class RelayBridge : public QObject, public PhoneEngine {
  Q_OBJECT

 public:
  struct Status {
    enum class Kind { off, connecting, connected, problem };
    Kind kind = Kind::off;
    Instant since{};   // connected: when the last upload finished
    std::string text;  // problem: what the user reads
    friend bool operator==(const Status&, const Status&) = default;
  };

  struct Options {
    std::function<std::optional<double>()> idleSeconds;  // seconds since the last input; none: unknown (away)
    std::filesystem::path inboxMarkFile;                 // empty: "relay-app.json" in the data directory
    std::chrono::seconds firstBackOff{5};                // the inbox's first pause after a failure
    std::function<void(const std::string&)> log;         // one diagnostic line; default: the system log
  };

  RelayBridge();
  explicit RelayBridge(Options options);
  ~RelayBridge() override;

  void setModel(AppModel* model) override;
  void tick() override;
  // The next tick uploads a fresh snapshot.
  void settingsChanged() override;
  // A setup, a client and a paired phone exist: alerts can go out (the upload's success plays no part).
  bool isConnected() const override;
  bool hasDevices() const override { return setup_ && !setup_->devices.empty(); }
  void post(const std::vector<PhoneAlert>& alerts) override;

  // Unpairs one phone and gives the others a new key.
  void remove(const RelaySetup::Device& device);
  // Reads relay.json at once and asks the relay for the last-seen dates on the next tick.
  void forceReload();

  const Status& status() const { return status_; }
  const std::optional<RelaySetup>& setup() const { return setup_; }
  const std::map<std::string, Instant>& lastSeen() const { return lastSeen_; }
  const std::optional<Instant>& phoneSeen() const { return phoneSeen_; }
  const std::vector<MobileResult>& results() const { return results_; }

  static std::filesystem::path defaultInboxMarkFile();

 signals:
  // A published value (status, setup, last-seen dates, phone seen) changed.
  void changed();

 private:
  struct InboxLoop;
  Instant now() const;
  void log(const std::string& text) const;
  void reloadIfChanged();
  void start(const RelaySetup& setup);
  void stop();
  void startInbox(const RelaySetup& setup);
  void stopInbox();
  void handleBatch(std::uint64_t loop, const std::vector<RelayInbox::OpenedItem>& batch);
  void run(const RelaySetup::Device& device, const MobileCommand& command);
  void loadLastSeen(const RelaySetup& setup);
  MobileSnapshot relayed(MobileSnapshot snapshot, const RelaySetup& setup) const;
  void upload(const MobileSnapshot& snapshot, const RelaySetup& setup);
  void fail(const std::string& text);
  void setStatus(Status status);
  void saveInboxMark();
  // Runs `work` on the engine's queue; `done` or `failed` (with the user's text for the error) on the main thread.
  void background(std::function<void()> work, std::function<void(RelayBridge&)> done,
                  std::function<void(RelayBridge&, const std::string&)> failed);

  Options options_;
  QPointer<AppModel> model_;
  Status status_;
  std::optional<RelaySetup> setup_;
  std::map<std::string, Instant> lastSeen_;
  std::optional<Instant> phoneSeen_;

  std::optional<std::filesystem::file_time_type> setupDate_;
  std::shared_ptr<RelayClient> client_;
  std::optional<MobileSnapshot> lastUploaded_;
  PhoneLinkSchedule::RelayUploads uploads_;
  bool uploading_ = false;
  Instant lastSeenLoaded_;
  std::vector<MobileResult> results_;
  RelayInboxMark inbox_;
  std::uint64_t loopNumber_ = 0;  // the running inbox loop's number; items of an older loop are not handled
  std::unique_ptr<InboxLoop> loop_;
  std::vector<std::unique_ptr<InboxLoop>> stopping_;  // cancelled loops, joined when they ended
  std::unique_ptr<SerialQueue> queue_;
};

}  // namespace murvo
