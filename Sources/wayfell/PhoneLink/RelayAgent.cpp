/*
 * Keeps paired phones up to date and carries out their commands, on two threads that run as long
 * as the process. The state loop reads the feed, sends alerts and uploads the snapshot when one is
 * due; the inbox loop fetches commands, records the new position and executes them. Setup, client,
 * keys, inbox position, upload schedule and results are shared under `lock_`. Network and disk
 * work is done on copies taken under that lock, and methods that take it themselves are called
 * after it is released.
 */
#include "wayfell/PhoneLink/RelayAgent.hpp"

#include <unistd.h>

#include <ctime>
#include <thread>

#include "Base/Text.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"
#include "wayfell/CommandSupport.hpp"

namespace murvo {
namespace {

using std::chrono::seconds;
using Clock = std::chrono::system_clock;

// Comes on top of the time a pass takes.
constexpr auto statePause = std::chrono::milliseconds(1500);
constexpr seconds slowInterval{60};
constexpr seconds firstBackOff{5};
constexpr std::size_t maxAlerts = 4;

std::string deviceCount(std::size_t n) { return std::to_string(n) + L(" Gerät(e)", " device(s)"); }

std::shared_ptr<const RelayMachineKeys> machineKeys(const RelaySetup& setup) {
  return std::make_shared<const RelayMachineKeys>(setup.keys());
}

}  // namespace

RelayAgent::RelayAgent(RelaySetup setup) : RelayAgent(std::move(setup), FeedOps{}) {}

RelayAgent::RelayAgent(RelaySetup setup, FeedOps feed)
    : feed_(std::move(feed)),
      setup_(std::move(setup)),
      setupDate_(RelaySetup::modified()),
      client_(std::make_shared<RelayClient>(setup_.relay)),
      keys_(machineKeys(setup_)),
      inbox_(RelayInboxMark::load(inboxMarkPath(), setup_.relay, setup_.channel)),
      hello_(feed_.hello()) {}

RelayAgent::Time RelayAgent::currentTime() { return std::chrono::floor<std::chrono::milliseconds>(Clock::now()); }

// The line is built whole and written with one call, so the two threads do not mix their lines
// piece by piece.
void RelayAgent::log(const std::string& text) {
  std::time_t now = Clock::to_time_t(Clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[16];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  // Log texts carry relay replies and session names: one line each, nothing that drives a terminal.
  std::string line = "[" + std::string(stamp) + "] " + Text::withoutControls(text) + "\n";
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

// Returns 1 without a pairing or when the agent cannot be built; building it derives the keys,
// which may throw.
int RelayAgent::main(const std::vector<std::string>&) {
  auto setup = RelaySetup::load();
  if (!setup) {
    helper::printError(L("Noch nicht gekoppelt – zuerst: murvo pair", "Not paired yet – first run: murvo pair"));
    return 1;
  }
  std::unique_ptr<RelayAgent> agent;
  try {
    agent = std::make_unique<RelayAgent>(*setup);
  } catch (const std::exception& error) {
    helper::printError(L("Fehler: ", "Error: ") + error.what());
    return 1;
  }
  log(L("Agent läuft · ", "Agent running · ") + setup->displayName() + " · " + setup->relay + " · " +
      deviceCount(setup->devices.size()));
  agent->run();
}

void RelayAgent::run() {
  // The thread uses `this` and is not joined. That holds because stateLoop does not return, so the
  // agent is not destroyed under it.
  std::thread inbox([this] { inboxLoop(); });
  stateLoop();
}

// ---- state loop ----

// What the state loop keeps from one pass to the next.
struct RelayAgent::StateMemory {
  Feed::SlowParts slow;
  // Unset until the slow parts were read once, which makes the first pass read them.
  std::optional<Time> slowAt;
  std::int64_t waitMinutes = 10;
  RelayNotifier notifier;
  // The last snapshot that reached the relay. A failed upload leaves it as it was, so the unsent
  // content still counts as changed.
  std::optional<MobileSnapshot> uploaded;
};

void RelayAgent::stateLoop() {
  StateMemory memory;
  for (;;) {
    try {
      statePass(memory);
    } catch (const std::exception& error) {
      // Nothing may end the loop; the next pass starts afresh.
      loopProblem(error.what());
    }
    std::this_thread::sleep_for(statePause);
  }
}

void RelayAgent::statePass(StateMemory& memory) {
  reloadSetupIfChanged();
  Time now = currentTime();
  // `slowAt` is set after the read, so when that throws, the next pass tries again instead of
  // waiting a minute.
  if (!memory.slowAt || now - *memory.slowAt > slowInterval) {
    memory.slow = feed_.slowParts();
    memory.slowAt = now;
    memory.waitMinutes = WayfellConfig::load().notifyWaitingMinutes;
  }
  FeedState state = feed_.state(memory.slow);
  setLatest(state);
  advanceWrapUps(state, now);
  advanceCompacts(state);

  MobileBuild::Extras extra = extras();
  bool hasDevices;
  std::optional<bool> push;
  {
    std::lock_guard guard(lock_);
    hasDevices = !setup_.devices.empty();
    push = setup_.push;
  }
  MobileSnapshot snapshot = MobileBuild::snapshot(state, extra, now);
  // Runs even without devices or with push off: the notifier must record what happens, or old
  // events would be announced once alerts can be sent.
  std::vector<RelayAlert> alerts = memory.notifier.check(snapshot, memory.waitMinutes, now);
  if (hasDevices && !alerts.empty() && push.value_or(true)) {
    // Of 6 alerts the first 4 are sent; the notifier already counts the other 2 as announced, so
    // they do not follow later.
    if (alerts.size() > maxAlerts) alerts.resize(maxAlerts);
    notify(alerts);
  }

  if (!hasDevices) return;
  bool changed = !memory.uploaded || !memory.uploaded->sameContent(snapshot);
  {
    std::lock_guard guard(lock_);
    // Asking and noting the attempt share one lock scope, as the inbox thread changes the schedule
    // too. The upload itself runs unlocked.
    if (!uploads_.due(now, changed)) return;
    uploads_.sending(now);
  }
  if (upload(snapshot)) {
    memory.uploaded = snapshot;
  } else {
    std::lock_guard guard(lock_);
    uploads_.failed(now);
  }
}

// Returns whether the snapshot was sent. The shared pointer keeps this client alive even when a
// reload replaces client_ meanwhile.
bool RelayAgent::upload(const MobileSnapshot& snapshot) {
  RelaySetup setup;
  std::shared_ptr<RelayClient> client;
  {
    std::lock_guard guard(lock_);
    setup = setup_;
    client = client_;
  }
  try {
    if (setup.upload(snapshot, *client)) {
      log(L("Kanal beim Relay wiederhergestellt", "Channel restored on the relay"));
      // The relay numbers the restored channel's commands from 1 again; the handled ids stay, so none runs twice.
      {
        // The lock ends with this block because saveInboxMark takes it again.
        std::lock_guard guard(lock_);
        startInboxOver();
      }
      saveInboxMark();
    }
    problem(std::nullopt);
    return true;
  } catch (const std::exception& error) {
    loopProblem(L("Stand senden: ", "Sending state: ") + error.what());
    return false;
  }
}

// The first failure ends the round and drops the remaining alerts, so an unreachable relay is not
// tried for each one.
void RelayAgent::notify(const std::vector<RelayAlert>& alerts) {
  RelaySetup setup;
  std::shared_ptr<RelayClient> client;
  {
    std::lock_guard guard(lock_);
    setup = setup_;
    client = client_;
  }
  for (const auto& alert : alerts) {
    try {
      if (setup.notify(alert, *client, setup.displayName()) > 0) log(L("Mitteilung: ", "Notification: ") + alert.title);
    } catch (const std::exception& error) {
      log(L("Mitteilung nicht gesendet: ", "Notification not sent: ") + error.what());
      return;
    }
  }
}

// Logs a change of the connection's state once; the empty text stands for connected. The
// remembered text is shared with loopProblem, so a success after a failure there is logged too.
void RelayAgent::problem(const std::optional<std::string>& text) {
  std::string value = text.value_or("");
  {
    std::lock_guard guard(lock_);
    if (value == lastProblem_) return;
    lastProblem_ = value;
  }
  log(text ? *text : L("Verbindung zum Relay steht", "Connected to the relay"));
}

// A lasting fault comes back with each pass, seconds apart; the comparison keeps it to one log
// line.
void RelayAgent::loopProblem(const std::string& text) {
  {
    std::lock_guard guard(lock_);
    if (text == lastProblem_) return;
    lastProblem_ = text;
  }
  log(text);
}

// Both loops call this; comparing and storing the date in one lock scope leaves the reload to one
// of them.
void RelayAgent::reloadSetupIfChanged() {
  auto date = RelaySetup::modified();
  {
    std::lock_guard guard(lock_);
    if (date == setupDate_) return;
    // Stored before loading, so a file that does not load is left alone until it changes again,
    // and the old setup stays in use.
    setupDate_ = date;
  }
  auto fresh = RelaySetup::load();
  if (!fresh) return;
  std::shared_ptr<const RelayMachineKeys> keys;
  try {
    // Derived before anything is replaced: if this throws, setup, client and keys still match each
    // other.
    keys = machineKeys(*fresh);
  } catch (const std::exception&) {
    return;
  }
  {
    std::lock_guard guard(lock_);
    // This comparison and the next need the old setup_, so it is replaced after them.
    if (fresh->relay != setup_.relay) client_ = std::make_shared<RelayClient>(fresh->relay);
    // The inbox position and the handled ids belong to one channel of one relay.
    if (fresh->relay != setup_.relay || fresh->channel != setup_.channel) {
      inbox_ = RelayInboxMark(fresh->relay, fresh->channel);
      ++inboxStarts_;
    }
    setup_ = *fresh;
    keys_ = keys;
    uploads_.sendSoon();
  }
  saveInboxMark();
  log(L("Kopplung neu geladen · ", "Pairing reloaded · ") + deviceCount(fresh->devices.size()));
}

// ---- inbox loop ----

void RelayAgent::startInboxOver() {
  // The caller holds the lock. The raised count tells a fetch under way that its position is
  // outdated.
  inbox_.startOver();
  ++inboxStarts_;
}

// Takes setup, client and position afresh for each fetch, so a reload applies from the next one.
void RelayAgent::inboxLoop() {
  PhoneLinkSchedule::BackOff backOff(firstBackOff);
  for (;;) {
    RelaySetup setup;
    std::shared_ptr<RelayClient> client;
    std::int64_t after;
    std::uint64_t starts;
    {
      std::lock_guard guard(lock_);
      setup = setup_;
      client = client_;
      after = inbox_.after();
      // If the count is 2 here and a restored channel makes it 3 during the fetch, the answer is
      // discarded and the loop fetches again from the new position.
      starts = inboxStarts_;
    }
    RelayAPI::Inbox inbox;
    try {
      inbox = RelayClient::decode<RelayAPI::Inbox>(client->checked(RelayInbox::request(setup, after)));
    } catch (const std::exception& error) {
      loopProblem(L("Befehle abholen: ", "Fetching commands: ") + error.what());
      std::this_thread::sleep_for(backOff.next());
      continue;
    }
    backOff.reset();
    {
      // Items fetched after an old position would move the new one past the commands before them.
      std::lock_guard guard(lock_);
      if (starts != inboxStarts_) continue;
    }
    handleReply(RelayInboxMark::taken(std::move(inbox.items)));
  }
}

void RelayAgent::handleReply(const std::vector<RelayAPI::Inbox::Item>& items) {
  if (items.empty()) return;
  std::vector<RelayInbox::OpenedItem> opened = inboxSetup_.open(items);
  // A phone paired a moment ago also gets the snapshots from now on.
  bool unknownDevice = std::any_of(opened.begin(), opened.end(), [&](const RelayInbox::OpenedItem& item) {
    std::lock_guard guard(lock_);
    return std::none_of(setup_.devices.begin(), setup_.devices.end(),
                        [&](const RelaySetup::Device& d) { return d.id == item.device; });
  });
  if (unknownDevice) reloadSetupIfChanged();
  RelayInbox::Sorted sorted;
  {
    std::lock_guard guard(lock_);
    sorted = RelayInbox::sortOut(opened, inbox_);
  }
  // Saved before the commands run: when the agent stops midway, a restart goes on behind them
  // instead of running them twice.
  saveInboxMark();
  if (sorted.dropped > 0)
    log(L("Befehl verworfen (unbekanntes Gerät oder nicht lesbar)", "Command dropped (unknown device or unreadable)"));
  for (const auto& [device, command] : sorted.fresh) {
    // A try for each command, so one that throws does not keep the following ones from running.
    try {
      carryOut(device, command);
    } catch (const std::exception& error) {
      loopProblem(error.what());
    }
  }
}

void RelayAgent::carryOut(const RelaySetup::Device& device, const MobileCommand& command) {
  // A hello just informs the upload schedule; it leaves no result and no log line.
  if (command.kind == MobileCommand::Kind::hello) {
    std::lock_guard guard(lock_);
    uploads_.phoneSpoke(currentTime(), command.kind);
    return;
  }
  // Runs without the lock held here, so the state loop can go on meanwhile; the result is stored
  // under it afterwards.
  MobileResult outcome = execute(command);
  // The enum value is the index, so wireNames has to list the names in the enum's order.
  std::string kind(wireNames(command.kind)[static_cast<std::size_t>(command.kind)]);
  log(device.name + ": " + kind + " " + std::filesystem::path(command.project).filename().string() + " → " +
      (outcome.ok ? std::string("ok") : outcome.message));
  std::lock_guard guard(lock_);
  uploads_.phoneSpoke(currentTime(), command.kind);
  PhoneLinkSchedule::keepResult(results_, outcome);
}

// ---- shared state ----

void RelayAgent::setLatest(FeedState state) {
  std::lock_guard guard(lock_);
  latest_ = std::move(state);
}

// Returns a copy, as do the two getters below, so the caller can read it unlocked while the other
// thread changes the original.
std::map<std::string, RelayAgent::WrapUp> RelayAgent::wrapUps() const {
  std::lock_guard guard(lock_);
  return wrapUps_;
}

std::map<std::string, std::int32_t> RelayAgent::compacts() const {
  std::lock_guard guard(lock_);
  return compacts_;
}

std::vector<MobileResult> RelayAgent::results() const {
  std::lock_guard guard(lock_);
  return results_;
}

// ---- inbox position on disk ----

std::filesystem::path RelayAgent::inboxMarkPath() { return Paths::base() / "relay-agent.json"; }

void RelayAgent::saveInboxMark() {
  RelayInboxMark mark;
  {
    std::lock_guard guard(lock_);
    // Copied so that the lock is not held during disk work. When saving fails, the position in
    // memory stays in force.
    mark = inbox_;
  }
  try {
    Paths::ensureDirs();
    mark.save(inboxMarkPath());
  } catch (const std::exception& error) {
    loopProblem(L("Befehlsstand nicht gespeichert: ", "Command position not saved: ") + error.what());
  }
}

}  // namespace murvo
