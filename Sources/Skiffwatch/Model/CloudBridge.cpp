// Each tick decides whether the link is on, keeps a client, uploads the snapshot when it changed, polls the phone's
// commands and runs them once, prunes old alerts and commands, backs off after failures, and has the power lock
// follow the link.
#include "Skiffwatch/Model/CloudBridge.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <QSettings>

#include "MurvoKit/FileCloudDatabase.hpp"
#include "PhoneBuild/PhoneLinkSchedule.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/Background.hpp"
#include "Skiffwatch/Model/PhoneCommandRunner.hpp"
#include "Skiffwatch/Model/PhonePushRule.hpp"
#include "Skiffwatch/Model/PhoneSnapshotBuilder.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;
using Problem = MurvoCloud::Problem;

// Builds and uploads both count from the start of the last upload. Once the build pacing has
// passed, each tick that gets that far builds a snapshot to compare, until one is uploaded.
constexpr auto buildPacingActive = 2s;
constexpr auto buildPacing = 4s;
constexpr auto uploadPacing = 30s;
// After more than this time the snapshot goes up even when its content has not changed.
constexpr auto uploadRefresh = 300s;
constexpr auto pollPacingActive = 2s;
constexpr auto pollPacing = 6s;
// With both at an hour, an alert that is 30 minutes old at one prune stays and goes with the next,
// at about 90 minutes.
constexpr auto alertPruneInterval = 3600s;
constexpr auto alertAge = 3600s;
// Commands of any computer older than this are gone for good: the executor refuses them, and no later poll
// (which starts after the stored token) would see them again to delete them.
constexpr auto commandAge = std::chrono::seconds(MobileCommand::lifetime);
constexpr auto accountBackOff = 60s;

constexpr const char* commandTokenKey = "mobileCommandToken";

std::string noConnection() { return L("Keine Verbindung zu iCloud", "No connection to iCloud"); }

}  // namespace

// The empty entries let the main constructor put in its own database and log.
CloudBridge::CloudBridge(const QString& preferencesFile) : CloudBridge(Options{preferencesFile, {}, {}, {}, {}}) {}

// The keepAwake hook is moved on into the power lock, so options_ no longer holds it. Times in the
// distant past let the first upload, poll and command prune run without waiting; tick replaces the
// one for alerts.
CloudBridge::CloudBridge(Options options)
    : options_(std::move(options)),
      powerLock_(std::move(options_.keepAwake)),
      lastUploadAt_(distantPastInstant()),
      lastPoll_(distantPastInstant()),
      phoneActiveUntil_(distantPastInstant()),
      backoffUntil_(distantPastInstant()),
      lastAlertPrune_(distantPastInstant()),
      lastCommandPrune_(distantPastInstant()),
      queue_(std::make_unique<SerialQueue>("wayfell.cloud", SerialQueue::Priority::utility)) {
  // The folder is looked up at each call, so the link can come up once the folder exists and ends
  // on a tick that no longer finds it.
  if (!options_.database) {
    options_.database = []() -> std::shared_ptr<CloudDatabase> {
      std::filesystem::path folder = Paths::base() / "cloud";
      if (!FileCloudDatabase::exists(folder)) return nullptr;
      return std::make_shared<FileCloudDatabase>(folder);
    };
  }
  if (!options_.log) options_.log = systemLog;
}

// Stops the queue before the members go. Answers already on their way to the main thread are
// dropped by the guard in runInBackground.
CloudBridge::~CloudBridge() { queue_->stop(); }

void CloudBridge::setModel(AppModel* model) { model_ = model; }

// The token is kept as the store encodes it; bytes that do not read count as none.
std::optional<CloudToken> CloudBridge::commandToken() const {
  QVariant stored = openPreferences(options_.preferencesFile)->value(commandTokenKey);
  if (!stored.isValid()) return std::nullopt;
  return MurvoCloud::decodeToken(stored.toByteArray().toStdString());
}

// A token that encodes to nothing removes the key, so the next poll starts without one. The sync
// writes the change out at once instead of leaving it to a later event.
void CloudBridge::storeCommandToken(const std::optional<CloudToken>& token) {
  auto settings = openPreferences(options_.preferencesFile);
  if (auto bytes = MurvoCloud::encode(token)) {
    settings->setValue(commandTokenKey, QByteArray::fromStdString(*bytes));
  } else {
    settings->remove(commandTokenKey);
  }
  settings->sync();
}

// The kept command results travel inside the snapshot; this is how the phone learns what became of
// its commands.
std::optional<MobileSnapshot> CloudBridge::buildSnapshot() const {
  if (!model_) return std::nullopt;
  return model_->phoneSnapshot().build(results_);
}

std::optional<std::string> CloudBridge::snapshotJSON() const {
  auto snapshot = buildSnapshot();
  if (!snapshot) return std::nullopt;
  return snapshot->toJSON(DateEpoch::iso8601).dump();
}

// With a model its clock counts, so all pacing follows that time. The fallback is cut to whole
// milliseconds, the unit in which tick stores the time for the clients.
Instant CloudBridge::now() const {
  if (model_) return model_->currentTime();
  return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

void CloudBridge::log(const std::string& text) const { options_.log("dunmerrow Murvo \u2013 " + text); }

bool CloudBridge::cloudAvailable() const { return options_.database() != nullptr; }

// Equal values are dropped so that repeated ticks do not set off the signal. A connected status
// carries its time, so a later success counts as a change.
void CloudBridge::setStatus(Status status) {
  if (status_ == status) return;
  status_ = std::move(status);
  emit changed();
}

void CloudBridge::setDeletion(std::optional<Deletion> deletion) {
  if (deletion_ == deletion) return;
  deletion_ = std::move(deletion);
  emit changed();
}

// The client dates its prunes by the engine's time as of its last tick (the model's clock, read off the main thread).
std::unique_ptr<MurvoCloud> CloudBridge::newClient(std::shared_ptr<CloudDatabase> database) const {
  return std::make_unique<MurvoCloud>(
      std::move(database), [time = tickTime_] { return CloudTime(std::chrono::milliseconds(time->load())); });
}

// ---- The tick ----

bool CloudBridge::linkWanted() const {
  // The environment variable keeps the link off by being set at all, even to an empty value.
  return model_ && model_->settings().config().mobile.enabled && std::getenv("WAYFELL_SNAPSHOT") == nullptr;
}

void CloudBridge::tick() {
  // The demo harness shows a fixed state: the link and the power lock stay as they are.
  if (Paths::isDemo()) return;
  // Stored ahead of the early returns below, so a client working in the background dates its
  // prunes by the latest tick even during a back-off.
  tickTime_->store(now().time_since_epoch().count());
  std::shared_ptr<CloudDatabase> database = linkWanted() ? options_.database() : nullptr;
  // The power lock is decided on every tick before anything else, so it goes as soon as it is no longer wanted,
  // whatever else the tick finds.
  powerLock_.follow(model_.data(), database != nullptr);
  // The status check makes stop run once on switching off; later ticks find the link off and do
  // nothing.
  if (!linkWanted()) {
    if (status_.kind != Status::Kind::off) stop();
    return;
  }
  if (!database) {
    // stop drops the client, so it runs once here; on later ticks setStatus sees an equal status
    // and stays silent.
    if (cloud_) stop();
    setStatus({Status::Kind::missingEntitlement, {}, {}});
    return;
  }
  Instant at = now();
  if (lastAlertPrune_ == distantPastInstant()) lastAlertPrune_ = at;  // the first prune an hour after the start
  // The back-off holds back the account check too: without an account it is asked once a minute, not every tick.
  if (at < backoffUntil_) return;
  // This tick only starts the account check. Uploads and polls wait for a later tick, after the
  // answer has changed the status from checking.
  if (!cloud_) return start(database);
  if (status_.kind == Status::Kind::checking) return;
  bool active = at < phoneActiveUntil_;
  auto since = at - lastUploadAt_;
  // One upload at a time: the flag is cleared by the answer, on success and on failure.
  if (!uploading_ && since >= (active ? buildPacingActive : buildPacing)) {
    if (auto snapshot = buildSnapshot()) {
      // Without a remembered upload, as after a start or changed settings, the content counts as
      // changed.
      bool changedContent = !lastUploaded_ || !lastUploaded_->sameContent(*snapshot);
      // A change 10 s after the last upload goes up on the next tick while the phone is active, as
      // 10 s is past the 2 s; otherwise it waits until 30 s have passed. Unchanged content goes up
      // once more than 300 s have passed.
      if ((changedContent && since >= (active ? buildPacingActive : uploadPacing)) || since > uploadRefresh)
        upload(*snapshot);
    }
  }
  // Polls count from the start of the previous one and do not overlap, so a slow poll is followed
  // by the next as soon as its answer is in.
  if (!polling_ && at - lastPoll_ >= (active ? pollPacingActive : pollPacing)) poll();
  if (at - lastAlertPrune_ > alertPruneInterval) prune(lastAlertPrune_, &MurvoCloud::pruneAlerts, alertAge);
}

void CloudBridge::start(const std::shared_ptr<CloudDatabase>& database) {
  std::shared_ptr<MurvoCloud> client = newClient(database);
  // Set before the answer arrives, so that the answer can tell whether its client is still the
  // current one.
  cloud_ = client;
  setStatus({Status::Kind::checking, {}, {}});
  // Serves both as the answer without an account and as the failure handler; the open parameter
  // list takes the exception that runInBackground passes in the second case.
  auto noAccount = [client](CloudBridge& engine, const auto&...) {
    if (engine.cloud_ != client) return;  // an answer for a client that was dropped meanwhile
    engine.setStatus({Status::Kind::notSignedIn, {}, {}});
    // With the client dropped, the first tick after the back-off starts over with a new client and
    // a new account check.
    engine.backoffUntil_ = engine.now() + accountBackOff;
    engine.cloud_.reset();
  };
  runInBackground(
      *queue_, this, [client] { return client->accountStatus(); },
      [client, noAccount](CloudBridge& engine, CloudDatabase::Account answer) mutable {
        if (answer != CloudDatabase::Account::available) return noAccount(engine);
        if (engine.cloud_ == client) engine.setStatus({Status::Kind::connected, engine.now(), {}});
      },
      noAccount);
}

// Queued work holds its own share of the client, so the object lives until that work has ended.
// Forgetting the last snapshot makes the next link upload in full.
void CloudBridge::stop() {
  if (cloud_) cloud_->close();
  cloud_.reset();
  setStatus({Status::Kind::off, {}, {}});
  lastUploaded_.reset();
}

void CloudBridge::settingsChanged() {
  // Switching the link on again clears the message of an ended deletion; a running one keeps its
  // state until its own answer sets it.
  if (model_ && model_->settings().config().mobile.enabled &&
      !(deletion_ && deletion_->kind == Deletion::Kind::running))
    setDeletion(std::nullopt);
  // Both are reset so that the next tick that is not held back uploads with the new settings,
  // whatever the pacing.
  lastUploaded_.reset();
  lastUploadAt_ = distantPastInstant();
}

// ---- Upload, commands, alerts ----

void CloudBridge::upload(const MobileSnapshot& snapshot) {
  if (!cloud_) return;
  uploading_ = true;
  // Taken at the start, so a failed upload waits out the pacing too. If handle sets it back while
  // the upload runs, another one follows after the answer.
  lastUploadAt_ = now();
  std::shared_ptr<MurvoCloud> client = cloud_;
  runInBackground(
      *queue_, this,
      [client, snapshot] {
        client->save(snapshot);
        return true;
      },
      [client, snapshot](CloudBridge& engine, bool) {
        // A snapshot saved through an earlier client must not count as uploaded for the current
        // one.
        if (engine.cloud_ == client) engine.lastUploaded_ = snapshot;
        engine.uploading_ = false;
        engine.setStatus({Status::Kind::connected, engine.now(), {}});
      },
      [](CloudBridge& engine, const std::exception_ptr& error) {
        engine.uploading_ = false;
        engine.fail(error);
      });
}

// Needs a model, which tick has checked through linkWanted before it calls this.
void CloudBridge::poll() {
  if (!cloud_) return;
  polling_ = true;
  Instant at = now();
  lastPoll_ = at;
  std::shared_ptr<MurvoCloud> client = cloud_;
  struct Sorted {
    std::vector<MobileCommand> taken;
    std::vector<CloudRecordID> done;  // records to delete: taken, unreadable, or another computer's expired command
    std::optional<CloudToken> token;
  };
  runInBackground(
      *queue_, this,
      [client, token = commandToken(), macId = model_->phoneSnapshot().macId(), at] {
        MurvoCloud::Commands fetched = client->fetchCommands(token);
        Sorted out{{}, {}, fetched.token};
        for (auto& [id, command] : fetched.entries) {
          // Unreadable records are deleted at once, as no computer can be told from them. Commands
          // for this computer are deleted whether or not they succeed, and those for another are
          // left to it until they have expired.
          if (!command) {
            out.done.push_back(id);
          } else if (command->macId == macId) {
            out.taken.push_back(std::move(*command));
            out.done.push_back(id);
          } else if (MobileDate(at).secondsSinceUnix() - command->createdAt.secondsSinceUnix() > commandAge.count()) {
            out.done.push_back(id);
          }
        }
        // Commands run in the order in which they were created; those with the same time keep the
        // order of the fetch.
        std::stable_sort(out.taken.begin(), out.taken.end(),
                         [](const MobileCommand& a, const MobileCommand& b) { return a.createdAt < b.createdAt; });
        return out;
      },
      [](CloudBridge& engine, Sorted sorted) {
        // The token is stored before the commands run, so a program that ends in between does not
        // fetch and run them a second time.
        engine.storeCommandToken(sorted.token);
        engine.polling_ = false;
        for (const MobileCommand& command : sorted.taken) engine.handle(command);
        engine.removeCommands(std::move(sorted.done));
        // The first successful poll after the start prunes, since the last prune then lies in the
        // distant past.
        if (engine.now() - engine.lastCommandPrune_ >= commandAge)
          engine.prune(engine.lastCommandPrune_, &MurvoCloud::pruneCommands, commandAge);
      },
      [](CloudBridge& engine, const std::exception_ptr& error) {
        engine.polling_ = false;
        engine.fail(error);
      });
}

// Records that are not deleted here, because the link ended meanwhile, are left to the prune by
// age.
void CloudBridge::removeCommands(std::vector<CloudRecordID> ids) {
  if (ids.empty() || !cloud_) return;
  std::shared_ptr<MurvoCloud> client = cloud_;
  runInBackground(
      *queue_, this,
      [client, ids = std::move(ids)] {
        client->remove(ids);
        return true;
      },
      [](CloudBridge&, bool) {}, [](CloudBridge& engine, const std::exception_ptr& error) { engine.fail(error); });
}

void CloudBridge::handle(const MobileCommand& command) {
  Instant at = now();
  // A greeting runs nothing and needs no model. It speeds up the pacing for a while, and the
  // upload time in the distant past makes the next free tick send a snapshot even if nothing
  // changed.
  if (command.kind == MobileCommand::Kind::hello) {
    phoneActiveUntil_ = at + PhoneLinkSchedule::activeAfter(command.kind);
    phoneSeen_ = at;
    lastUploadAt_ = distantPastInstant();
    emit changed();
    return;
  }
  if (!model_) return;
  QPointer<CloudBridge> self(this);
  // wireNames gives the table of names for the enum, and the kind's own value is the index into
  // it.
  std::string kind(wireNames(command.kind)[static_cast<std::size_t>(command.kind)]);
  // Only the last part of the project's path is logged: /work/app becomes app.
  std::string what = "iPhone: " + kind + " " + std::filesystem::path(command.project).filename().string();
  // The result may arrive long after this call returned, hence the guarded pointer. Once kept, it
  // goes out with the next upload, which the reset time brings forward.
  bool fresh = model_->phoneCommands().executeOnce(command, [self, what](MobileResult result) {
    if (!self) return;
    self->log(what + " \u2192 " + result.message);
    PhoneLinkSchedule::keepResult(self->results_, std::move(result));
    self->lastUploadAt_ = distantPastInstant();
    emit self->changed();
  });
  if (!fresh) return;  // carried out before, over this link or the relay
  phoneActiveUntil_ = at + PhoneLinkSchedule::activeAfter(command.kind);
  phoneSeen_ = at;
  lastUploadAt_ = distantPastInstant();
  emit changed();
}

// Alerts that come up while the link is not connected are dropped for this link, not kept for
// later.
void CloudBridge::post(const std::vector<PhoneAlert>& alerts) {
  if (!model_ || !cloud_ || status_.kind != Status::Kind::connected) return;
  std::vector<MobileAlert> outgoing;
  for (const PhoneAlert& alert : phoneAlertsToSend(alerts, model_->settings().config().mobile, options_.idleSeconds)) {
    std::optional<std::string> project;
    // An empty project name is sent as no project at all.
    if (!alert.project.empty()) project = alert.project;
    outgoing.push_back(MobileAlert{alert.title, alert.body.value_or(""), project});
  }
  if (outgoing.empty()) return;
  std::shared_ptr<MurvoCloud> client = cloud_;
  runInBackground(
      *queue_, this,
      [client, outgoing] {
        // A post that throws ends the loop, so the alerts after it are not sent; the failure goes
        // to fail.
        for (const MobileAlert& alert : outgoing) client->post(alert);
        return true;
      },
      [](CloudBridge&, bool) {}, [](CloudBridge& engine, const std::exception_ptr& error) { engine.fail(error); });
}

// Old alerts and commands go in the background; a failed prune is tried again at its next turn, unreported.
void CloudBridge::prune(Instant& last, void (MurvoCloud::*operation)(std::chrono::seconds), std::chrono::seconds age) {
  if (!cloud_) return;
  // The reference is used only here on the main thread and is not passed to the queue. Setting it
  // before the work runs keeps the following ticks from queuing the same prune again.
  last = now();
  std::shared_ptr<MurvoCloud> client = cloud_;
  runInBackground(
      *queue_, this,
      [client, operation, age] {
        ((*client).*operation)(age);
        return true;
      },
      [](CloudBridge&, bool) {}, [](CloudBridge&, const std::exception_ptr&) {});
}

// ---- Failures, deletion, demo ----

void CloudBridge::switchLinkOff() {
  // Does nothing when the link is already off, so the configuration is not saved needlessly.
  // Otherwise it is saved at once, and the link stays off after a restart.
  if (!model_ || !model_->settings().config().mobile.enabled) return;
  WayfellConfig config = model_->settings().config();
  config.mobile.enabled = false;
  model_->settings().setConfig(std::move(config));
  model_->settings().saveConfig();
}

// Sorts the failure by kind into a status and a back-off, during which tick neither uploads nor
// polls. It runs on the main thread, as the failure handler of the background work.
void CloudBridge::fail(const std::exception_ptr& failure) {
  Problem problem = MurvoCloud::problem(failure);
  Instant at = now();
  switch (problem.kind) {
    case Problem::Kind::rateLimited:
      // The wait asked for counts, but at least 10 s: 3 s becomes 10 s, and 42.5 s becomes 42500
      // ms. The status stays as it was.
      backoffUntil_ = at + std::chrono::milliseconds(static_cast<std::int64_t>(std::max(problem.seconds, 10.0) * 1000));
      break;
    case Problem::Kind::other:
      setStatus({Status::Kind::problem, {}, problem.text});
      backoffUntil_ = at + 30s;
      break;
    case Problem::Kind::notSignedIn:
      setStatus({Status::Kind::notSignedIn, {}, {}});
      backoffUntil_ = at + 60s;
      break;
    case Problem::Kind::network:
      setStatus({Status::Kind::problem, {}, noConnection()});
      backoffUntil_ = at + 15s;
      break;
    case Problem::Kind::quota:
      setStatus({Status::Kind::problem, {}, L("iCloud-Speicher voll", "iCloud storage full")});
      // The longest of the fixed waits, ten minutes.
      backoffUntil_ = at + 600s;
      break;
    case Problem::Kind::notDeployed:
      setStatus({Status::Kind::notDeployed, {}, {}});
      backoffUntil_ = at + 120s;
      break;
    case Problem::Kind::deletedInSettings:
      // The setting goes off first, or the next tick would start the link again. The token is
      // dropped because it marks a place in data that no longer exists.
      switchLinkOff();
      stop();
      storeCommandToken(std::nullopt);
      setDeletion(Deletion{Deletion::Kind::deletedInSettings, {}});
      break;
  }
  // Each kind is logged, including a rate limit, which shows in no status.
  log("iCloud: " + exceptionText(failure));
}

void CloudBridge::deleteCloudData() {
  if (Paths::isDemo() || (deletion_ && deletion_->kind == Deletion::Kind::running)) return;
  std::shared_ptr<CloudDatabase> database = options_.database();
  if (!database) return;
  // The link goes off before the deletion is queued, so that no later tick uploads into the store
  // while it is being emptied. Work queued earlier comes first, as the queue is serial.
  switchLinkOff();
  stop();
  setDeletion(Deletion{Deletion::Kind::running, {}});
  // stop has closed and dropped the link's client, so the deletion gets one of its own.
  std::shared_ptr<MurvoCloud> client = newClient(std::move(database));
  runInBackground(
      *queue_, this,
      [client] {
        client->deleteAll();
        return true;
      },
      [](CloudBridge& engine, bool) {
        // What belonged to the deleted data is forgotten only after success. After a failure the
        // token and the results stay, and the link remains off.
        engine.storeCommandToken(std::nullopt);
        engine.results_.clear();
        engine.phoneSeen_.reset();
        engine.setDeletion(Deletion{Deletion::Kind::done, {}});
        emit engine.changed();
      },
      [](CloudBridge& engine, const std::exception_ptr& failure) {
        engine.log("iCloud löschen: " + exceptionText(failure));
        std::string text;
        // The two failures the user can act on get a plain sentence; the rest show the text of the
        // exception.
        switch (MurvoCloud::problem(failure).kind) {
          case Problem::Kind::notSignedIn:
            text = L("Nicht bei iCloud angemeldet.", "Not signed in to iCloud.");
            break;
          case Problem::Kind::network:
            text = noConnection();
            break;
          default:
            text = exceptionText(failure);
        }
        engine.setDeletion(Deletion{Deletion::Kind::failed, text});
      });
}

// tick returns at once in a demo run, so these values stay as set: connected 20 s ago, phone seen
// 90 s ago. The second signal is needed because phoneSeen_ changes after setStatus has sent its
// own.
void CloudBridge::showDemoStatus() {
  Instant at = now();
  setStatus({Status::Kind::connected, at - 20s, {}});
  phoneSeen_ = at - 90s;
  emit changed();
}

}  // namespace murvo
