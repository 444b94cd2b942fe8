/*
 * Drives the phone link from a tick on the main thread: the tick rereads the pairing when its file
 * changed, starts or stops the relay client and the inbox loop to match, and uploads a snapshot
 * when one is due. Network work runs on the serial queue (`background`) or on the inbox loop's own
 * thread, and its results come back as calls on the main thread, where the engine's state lives. A
 * command travels from the long poll through `handleBatch` and `run` to the model's runner, and
 * its result goes out with a later snapshot. The loop number ties a batch to the loop that fetched
 * it, so late batches of a replaced loop fall away.
 */
#include "Skiffwatch/Model/RelayBridge.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "MurvoModels/Relay.hpp"
#include "PhoneBuild/PhoneLinkSchedule.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/Background.hpp"
#include "Skiffwatch/Model/PhoneCommandRunner.hpp"
#include "Skiffwatch/Model/PhonePushRule.hpp"
#include "Skiffwatch/Model/PhoneSnapshotBuilder.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/MachineId.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;
using std::chrono::seconds;

constexpr auto lastSeenInterval = 60s;
// The inbox thread sleeps and waits in slices of this length, so it notices a cancelled client
// soon.
constexpr auto backOffStep = 100ms;

// The relay address as the client keeps it: without one trailing "/".
std::string baseOf(std::string relay) {
  // Only one slash goes. tick() compares the result with the client's base, and a lasting mismatch
  // there would start a new client on every tick.
  if (!relay.empty() && relay.back() == '/') relay.pop_back();
  return relay;
}

// Signals, when the last holder lets go of it, that the main thread is done with a batch (handled it, or dropped
// it because the engine was gone).
struct HandOver {
  std::promise<void> done;
  ~HandOver() { done.set_value(); }
};

}  // namespace

// Rethrows the failure to sort it by type, so the pointer must not be null. What no handler names
// falls through the empty catch-all to exceptionText().
std::string relayFailureText(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RelayError& error) {
    if (error.kind() == RelayError::Kind::unauthorized)
      return L("Vom Relay abgelehnt – Kopplung neu anlegen", "Rejected by the relay – pair again");
    return error.errorDescription();
  } catch (const RelayTransportError& error) {
    if (error.isTooLarge()) return L("Antwort des Relays zu groß", "Relay reply too large");
    return L("Relay nicht erreichbar", "Relay unreachable");
  } catch (const QueueStopped&) {
    // Only while the engine goes away: nothing reaches the relay from here on.
    return L("Relay nicht erreichbar", "Relay unreachable");
  } catch (...) {
  }
  return exceptionText(failure);
}

// One long-poll loop of the inbox on its own thread, with its own client: cancelling the client ends the loop's
// poll within about a second without touching the engine's other requests.
struct RelayBridge::InboxLoop {
  std::shared_ptr<RelayClient> client;
  // Set by the thread as its last act. tick() frees a stopped loop only after that, so the join in
  // the destructor does not hold up the main thread.
  std::atomic<bool> finished{false};
  std::thread thread;

  // Cancelling has to come before the join, as an uncancelled loop never ends. The join has to
  // come before the members go, because the thread writes `finished` through a plain pointer.
  ~InboxLoop() {
    client->cancel();
    if (thread.joinable()) thread.join();
  }
};

RelayBridge::RelayBridge() : RelayBridge(Options{}) {}

// The last-seen time starts in the distant past, so the first tick with a paired phone asks the
// relay for the dates.
RelayBridge::RelayBridge(Options options)
    : options_(std::move(options)),
      lastSeenLoaded_(distantPastInstant()),
      queue_(std::make_unique<SerialQueue>("wayfell.relay", SerialQueue::Priority::utility)) {
  if (options_.inboxMarkFile.empty()) options_.inboxMarkFile = defaultInboxMarkFile();
  // log() calls this without a check, and calling an empty std::function throws.
  if (!options_.log) options_.log = systemLog;
}

// Cancels and joins the inbox threads before the queue stops. The main thread is blocked in those
// joins and handles no batch meanwhile, so a loop waiting for its batch must also give up when its
// client is cancelled, as startInbox() sees to.
RelayBridge::~RelayBridge() {
  loop_.reset();
  stopping_.clear();
  queue_->stop();
}

void RelayBridge::setModel(AppModel* model) { model_ = model; }

std::filesystem::path RelayBridge::defaultInboxMarkFile() { return Paths::base() / "relay-app.json"; }

Instant RelayBridge::now() const {
  // The pointer is null before setModel() and again once the model is destroyed; the system clock
  // then steps in.
  if (model_) return model_->currentTime();
  return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

void RelayBridge::log(const std::string& text) const { options_.log("dunmerrow Murvo \u2013 " + text); }

// Signals only a real change. A finished upload brings its own `since`, so it counts as one even
// when the kind stays `connected`.
void RelayBridge::setStatus(Status status) {
  if (status_ == status) return;
  status_ = std::move(status);
  emit changed();
}

// ---- The tick ----

void RelayBridge::tick() {
  std::erase_if(stopping_, [](const auto& loop) { return loop->finished.load(); });
  if (!model_ || Paths::isDemo() || std::getenv("WAYFELL_SNAPSHOT")) {
    if (status_.kind != Status::Kind::off) stop();
    return;
  }
  // Has to come before hasDevices(), which judges the setup loaded here.
  reloadIfChanged();
  if (!hasDevices()) {
    if (status_.kind != Status::Kind::off) stop();
    return;
  }
  // hasDevices() was true, so setup_ holds a value from here on.
  const RelaySetup& setup = *setup_;
  if (!client_ || client_->base() != baseOf(setup.relay)) {
    start(setup);
  } else if (!loop_) {
    // A re-pairing on the same relay ends the old channel's loop; the new channel needs its own.
    startInbox(setup);
  }
  Instant at = now();
  if (at - lastSeenLoaded_ > lastSeenInterval) loadLastSeen(setup);
  // Built only when a changed snapshot would go out.
  if (uploading_ || !uploads_.due(at, true)) return;
  auto built = model_->phoneSnapshot().build(results_);
  if (!built) return;
  MobileSnapshot snapshot = relayed(std::move(*built), setup);
  // The content can be compared only once the snapshot is built, and after relayed(), so that both
  // sides carry the same machine id. Without a last upload, any snapshot counts as changed.
  bool changedContent = !lastUploaded_ || !lastUploaded_->sameContent(snapshot);
  if (uploads_.due(at, changedContent)) upload(snapshot, setup);
}

// Forgetting the last upload makes the next snapshot count as changed even when its content is the
// same.
void RelayBridge::settingsChanged() {
  lastUploaded_.reset();
  uploads_.sendSoon();
}

void RelayBridge::reloadIfChanged() {
  auto modified = RelaySetup::modified();
  // Equal dates mean there is nothing to do, except when the file gives no date while a setup is
  // still held. After forceReload() both dates can be empty, and without the second test the setup
  // would outlive its file.
  if (modified == setupDate_ && !(!modified && setup_)) return;
  setupDate_ = modified;
  std::optional<RelaySetup> loaded = RelaySetup::load();
  // A file written again with the same content ends here, so the inbox loop and the last upload
  // stay as they are.
  if (loaded == setup_) return;
  // A first setup or a vanished one counts as another channel too. A change in the phones alone
  // does not, and leaves the loop running.
  bool otherChannel = !loaded || !setup_ || loaded->channel != setup_->channel || loaded->relay != setup_->relay;
  if (otherChannel) {
    stopInbox();
    // What was handled belongs to one channel of one relay; a channel handled before is taken up where it stood.
    if (loaded) inbox_ = RelayInboxMark::load(options_.inboxMarkFile, loaded->relay, loaded->channel);
  }
  setup_ = std::move(loaded);
  lastUploaded_.reset();
  uploads_.sendSoon();
  emit changed();
}

void RelayBridge::forceReload() {
  // With no stored date the comparison fails for a file that has one, so it is read even when its
  // date has not moved.
  setupDate_.reset();
  reloadIfChanged();
  lastSeenLoaded_ = distantPastInstant();
}

// Leaves the status at `connecting`. Only a finished upload moves it on to `connected`, as the
// inbox loop reports nothing but failures.
void RelayBridge::start(const RelaySetup& setup) {
  stopInbox();
  client_ = std::make_shared<RelayClient>(setup.relay);
  setStatus({Status::Kind::connecting, {}, {}});
  lastUploaded_.reset();
  uploads_.sendSoon();
  startInbox(setup);
}

// Keeps setup_, so a later tick can start again from it. A request already on the queue has its
// own hold on the client and is not cut off.
void RelayBridge::stop() {
  stopInbox();
  client_.reset();
  setStatus({Status::Kind::off, {}, {}});
  lastUploaded_.reset();
}

bool RelayBridge::isConnected() const { return setup_ && client_ && hasDevices(); }

// ---- The inbox ----

void RelayBridge::stopInbox() {
  if (!loop_) return;
  loop_->client->cancel();
  stopping_.push_back(std::move(loop_));
}

void RelayBridge::startInbox(const RelaySetup& setup) {
  stopInbox();
  // From here on handleBatch() refuses whatever an older loop still hands over.
  std::uint64_t number = ++loopNumber_;
  loop_ = std::make_unique<InboxLoop>();
  loop_->client = std::make_shared<RelayClient>(setup.relay);
  QPointer<RelayBridge> guard(this);
  // The thread gets copies of the setup, the position and the back-off, so it reads no member that
  // the main thread may change meanwhile. It reaches the engine only through calls queued with
  // `guard`.
  loop_->thread =
      std::thread([guard, number, client = loop_->client, finished = &loop_->finished, setup, after = inbox_.after(),
                   backOff = PhoneLinkSchedule::BackOff(options_.firstBackOff)]() mutable {
        RelayInbox::SetupReader onDisk;
        while (!client->isCancelled()) {
          RelayAPI::Inbox inbox;
          try {
            inbox = RelayClient::decode<RelayAPI::Inbox>(client->checked(RelayInbox::request(setup, after)));
          } catch (...) {
            // A request that failed because of the cancellation is no problem to show; the loop
            // just ends.
            if (client->isCancelled()) break;
            std::string text = relayFailureText(std::current_exception());
            onMainThread(guard, [text](RelayBridge& engine) { engine.fail(text); });
            auto pause = backOff.next();
            // Sleeps in slices: the default first pause of 5 s is 50 steps of 100 ms, with a look
            // at the cancellation before each.
            for (auto slept = 0ms; slept < pause && !client->isCancelled(); slept += backOffStep)
              std::this_thread::sleep_for(backOffStep);
            continue;
          }
          backOff.reset();
          auto taken = RelayInboxMark::taken(std::move(inbox.items));
          if (taken.empty()) continue;
          // Takes the highest number whatever the order: after 7, items 8, 10 and 9 lead to a
          // request after 10. This is the thread's own copy; the recorded mark is kept on the main
          // thread.
          for (const auto& item : taken) after = std::max(after, item.seq);
          // The next request waits until the main thread has handled this batch: batches that arrived faster than it
          // handles them would queue up there and then be handled in one go.
          auto handed = std::make_shared<HandOver>();
          std::future<void> handled = handed->done.get_future();
          onMainThread(guard, [number, batch = onDisk.open(taken), handed](RelayBridge& engine) {
            engine.handleBatch(number, batch);
          });
          // The thread gives up its own hold. If it kept it, the promise would stay open after the
          // batch was handled, and the wait below would end only by cancellation.
          handed.reset();
          while (handled.wait_for(backOffStep) != std::future_status::ready && !client->isCancelled()) {
          }
        }
        finished->store(true);
      });
}

// A failed save is only logged: the mark in memory goes on guarding this run, and just a restart
// would begin from the older one.
void RelayBridge::saveInboxMark() {
  try {
    Paths::ensureDirs();
    inbox_.save(options_.inboxMarkFile);
  } catch (const std::exception& error) {
    log(L("Relay: Befehlsstand nicht gespeichert: ", "Relay: command position not saved: ") + error.what());
  }
}

void RelayBridge::handleBatch(std::uint64_t loop, const std::vector<RelayInbox::OpenedItem>& batch) {
  // Items of a loop that was ended (another channel, a restored one) are fetched again by the new loop.
  if (loop != loopNumber_ || !model_) return;
  auto listed = [&](const std::string& device) {
    return setup_ && std::any_of(setup_->devices.begin(), setup_->devices.end(),
                                 [&](const RelaySetup::Device& d) { return d.id == device; });
  };
  // A device missing from setup_ may have been paired since the file was last read, so one such
  // item is enough to read it again now instead of on the next tick.
  if (!std::all_of(batch.begin(), batch.end(), [&](const RelayInbox::OpenedItem& item) { return listed(item.device); }))
    forceReload();
  // The mark is saved after the sorting but before the commands run, so a crash in between loses a
  // command instead of running it twice after a restart.
  RelayInbox::Sorted sorted = RelayInbox::sortOut(batch, inbox_);
  // Recorded once for the whole reply.
  saveInboxMark();
  // Writes one line per batch: three dropped items end it with "×3", a single one adds no count.
  if (sorted.dropped > 0)
    log("Relay: Befehl verworfen (unbekanntes Gerät oder nicht lesbar)" +
        (sorted.dropped > 1 ? " \u00d7" + std::to_string(sorted.dropped) : std::string()));
  for (const auto& [device, command] : sorted.fresh) run(device, command);
}

// Notes the phone as seen, then either answers a hello with a fresh snapshot or passes the command
// to the runner. The result is kept in results_, which tick() builds into the next snapshot; that
// is how the phone learns the outcome.
void RelayBridge::run(const RelaySetup::Device& device, const MobileCommand& command) {
  Instant at = now();
  phoneSeen_ = at;
  lastSeen_[device.id] = at;
  if (command.kind == MobileCommand::Kind::hello) {
    uploads_.phoneSpoke(at, command.kind);
  } else {
    QPointer<RelayBridge> self(this);
    // The names are indexed by the enum's value, so they must stand in its order.
    std::string kind(wireNames(command.kind)[static_cast<std::size_t>(command.kind)]);
    std::string what = device.name + ": " + kind + " " + std::filesystem::path(command.project).filename().string();
    // The result may arrive after the engine is gone, hence the guarded pointer. A repeated
    // command gives false and does not count as the phone speaking.
    bool fresh = model_->phoneCommands().executeOnce(command, [self, what](MobileResult result) {
      if (!self) return;
      self->log(what + " \u2192 " + result.message);
      PhoneLinkSchedule::keepResult(self->results_, std::move(result));
      self->uploads_.sendSoon();
      emit self->changed();
    });
    if (fresh) uploads_.phoneSpoke(at, command.kind);
  }
  uploads_.sendSoon();
  emit changed();
}

// ---- Upload, alerts, removal, last seen ----

void RelayBridge::background(std::function<void()> work, std::function<void(RelayBridge&)> done,
                             std::function<void(RelayBridge&, const std::string&)> failed) {
  // Turns the error into the user's text in one place, so the callers' `failed` handlers get a
  // string and no exception.
  runInBackground(*queue_, this, std::move(work), std::move(done),
                  [failed = std::move(failed)](RelayBridge& engine, const std::exception_ptr& error) {
                    failed(engine, relayFailureText(error));
                  });
}

// Gives this machine the id the pairing uses and replaces the old one wherever the snapshot refers
// to it; a project or folder left with the old id would point to no machine.
MobileSnapshot RelayBridge::relayed(MobileSnapshot snapshot, const RelaySetup& setup) const {
  // The setup's own id wins, then the stored machine id, then one made from the channel: channel
  // "c1" gives "srv-c1".
  std::string id = setup.machineId ? *setup.machineId : MachineId::read().value_or("srv-" + setup.channel);
  if (id == snapshot.macId) return snapshot;
  std::string old = snapshot.macId;
  snapshot.macId = id;
  if (snapshot.machines) {
    for (auto& machine : *snapshot.machines) {
      if (machine.id == old) machine.id = id;
      if (machine.via == old) machine.via = id;
    }
  }
  for (auto& project : snapshot.projects) {
    if (project.machine == old) project.machine = id;
  }
  for (auto& folder : snapshot.folders) {
    if (folder.machine == old) folder.machine = id;
  }
  return snapshot;
}

void RelayBridge::upload(const MobileSnapshot& snapshot, const RelaySetup& setup) {
  if (!client_) return;
  // Keeps tick() from starting a second upload while this one runs; success and failure both clear
  // it.
  uploading_ = true;
  uploads_.sending(now());
  // Written on the queue and read in the `done` handler, which runs only after the work has ended,
  // so it needs no lock.
  auto restored = std::make_shared<bool>(false);
  background([snapshot, setup, client = client_, restored] { *restored = setup.upload(snapshot, *client); },
             [snapshot, restored](RelayBridge& engine) {
               // Remembers what was sent, not what is current, so a change made during the upload
               // still shows as a difference on a later tick.
               engine.lastUploaded_ = snapshot;
               engine.uploading_ = false;
               engine.setStatus({Status::Kind::connected, engine.now(), {}});
               if (*restored && engine.setup_) {
                 // The relay numbers the restored channel's commands from 1 again; the ids seen keep guarding.
                 engine.log(L("Relay: Kanal wiederhergestellt", "Relay: channel restored"));
                 // The position is reset before the new loop starts, because startInbox() takes
                 // its starting point from inbox_.
                 engine.inbox_.startOver();
                 engine.saveInboxMark();
                 engine.startInbox(*engine.setup_);
               }
             },
             [](RelayBridge& engine, const std::string& text) {
               engine.uploading_ = false;
               // lastUploaded_ stays as it was, so the unsent content still counts as changed for
               // the next try.
               engine.uploads_.failed(engine.now());
               engine.fail(text);
             });
}

void RelayBridge::post(const std::vector<PhoneAlert>& alerts) {
  if (!model_ || !setup_ || !client_ || !hasDevices()) return;
  // Decides the last field too: an alert titled "Build done" gets "mac|Build done" with details,
  // while without them all share "mac|generic".
  const bool details = model_->settings().config().mobile.pushDetails;
  std::vector<RelayAlert> outgoing;
  for (const PhoneAlert& alert : phoneAlertsToSend(alerts, model_->settings().config().mobile, options_.idleSeconds))
    outgoing.push_back(RelayAlert{alert.title, alert.body.value_or(""), alert.project,
                                  details ? "mac|" + alert.title : "mac|generic"});
  if (outgoing.empty()) return;
  // The machine's name and the setup are copied here on the main thread, as the work on the queue
  // must not touch the model. The first alert that fails ends the loop, and those after it are not
  // sent.
  background(
      [outgoing, setup = *setup_, client = client_, name = model_->machines().localName(), details] {
        for (const RelayAlert& alert : outgoing) setup.notify(alert, *client, name, details);
      },
      [](RelayBridge&) {},
      [](RelayBridge& engine, const std::string& text) {
        engine.log(L("Relay: Mitteilung nicht gesendet: ", "Relay: notification not sent: ") + text);
        engine.fail(text);
      });
}

void RelayBridge::remove(const RelaySetup::Device& device) {
  if (!setup_) return;
  // A phone can be removed while the link is not running; a client made for this one request then
  // does it.
  auto client = client_ ? client_ : std::make_shared<RelayClient>(setup_->relay);
  auto removed = std::make_shared<std::optional<RelaySetup>>();
  background([setup = *setup_, client, id = device.id, removed] { *removed = setup.removingDevice(id, *client); },
             [removed](RelayBridge& engine) {
               // Filled for certain, since this handler runs only when the work did not throw.
               engine.setup_ = **removed;
               // Taking over the file's date with the setup spares the next tick from reading it
               // again.
               engine.setupDate_ = RelaySetup::modified();
               engine.lastUploaded_.reset();
               engine.uploads_.sendSoon();
               emit engine.changed();
             },
             [](RelayBridge& engine, const std::string& text) { engine.fail(text); });
}

void RelayBridge::loadLastSeen(const RelaySetup& setup) {
  // Set on asking, not on the answer, so a failed or slow request is repeated after the interval
  // and not on every tick.
  lastSeenLoaded_ = now();
  auto client = client_ ? client_ : std::make_shared<RelayClient>(setup.relay);
  auto answer = std::make_shared<std::map<std::string, std::chrono::system_clock::time_point>>();
  background([setup, client, answer] { *answer = setup.lastSeen(*client); },
             [answer](RelayBridge& engine) {
               bool moved = false;
               for (const auto& [id, date] : *answer) {
                 Instant seen = std::chrono::floor<std::chrono::milliseconds>(date);
                 // Adds an unknown phone and otherwise keeps the later time: a command noted here
                 // at 12:05 is not set back by the relay's 12:03.
                 auto [entry, added] = engine.lastSeen_.try_emplace(id, seen);
                 if (!added && entry->second >= seen) continue;
                 entry->second = seen;
                 moved = true;
               }
               if (moved) emit engine.changed();
             },
             [](RelayBridge&, const std::string&) {});
}

// Changes only what is shown; the loop and the uploads go on trying. The same text again changes
// no status but is still logged.
void RelayBridge::fail(const std::string& text) {
  setStatus({Status::Kind::problem, {}, text});
  log("Relay: " + text);
}

}  // namespace murvo
