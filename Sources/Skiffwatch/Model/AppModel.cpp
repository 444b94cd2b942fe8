#include "Skiffwatch/Model/AppModel.hpp"

#include "Skiffwatch/Model/AppModel.inc"
#include "Skiffwatch/Model/AppModelOptions.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/TaskLinks.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

constexpr auto tickInterval = 1500ms;
constexpr auto firstIndexDelay = 8s;
constexpr auto slowRefreshAge = 45s;

Instant systemNow() { return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()); }

template <class T>
std::unique_ptr<T> orDefault(std::unique_ptr<T>& given) {
  return given ? std::move(given) : std::make_unique<T>();
}

}  // namespace

AppModel::AppModel(Options options, QObject* parent)
    : QObject(parent),
      clock_(options.clock ? options.clock : Clock(systemNow)),
      log_(options.log ? options.log : systemLog),
      panel_(context_, panelHands(), options.preferencesFile, clock_()) {
  hooks.onQuit = [] { QCoreApplication::quit(); };
  connect(&context_, &ModelContext::changed, this, &AppModel::followPanel);
  fillContext();
  construct(options);
}

AppModel::~AppModel() {
  // Stop the workers before the neighbours they may use (the terminal controller) go.
  for (auto* queue : {fastQueue_.get(), slowQueue_.get(), gitQueue_.get(), utilityQueue_.get()}) queue->stop();
}

void AppModel::construct(Options& options) {
  makePhoneParts(options.preferencesFile);
  notifier_ = orDefault(options.notifier);
  mobile_ = orDefault(options.mobile);
  relay_ = orDefault(options.relay);
  detached_ = orDefault(options.detached);
  if (!options.remote.clock) options.remote.clock = clock_;
  if (!options.remote.log) options.remote.log = log_;
  remote_ = std::make_unique<RemoteHub>(std::move(options.remote));
  session_ = std::make_unique<SessionControl>(context_, sessionHands(), *remote_, std::move(options.terminal));
  screenSource_ = std::move(options.screens);
  fastQueue_ = std::make_unique<SerialQueue>("wayfell.fast", SerialQueue::Priority::utility);
  slowQueue_ = std::make_unique<SerialQueue>("wayfell.slow", SerialQueue::Priority::utility);
  gitQueue_ = std::make_unique<SerialQueue>("wayfell.git", SerialQueue::Priority::utility);
  utilityQueue_ = std::make_unique<SerialQueue>("wayfell.utility", SerialQueue::Priority::utility);
  lastSlowRefresh_ = distantPastInstant();

  settings_.load();
  settings_.refreshIntegration(options.bundledHelper);
  // The cards' first age phrase and first linked text would otherwise load ICU's data on the main thread.
  utilityQueue_->post([locale = L10n::locale()] {
    TaskLinkParser::prepare();
    Fmt::prepareRelative(locale);
  });
  arrangement_.refreshScreens();

  parts_ = std::make_unique<ModelParts>(ModelParts{
      viewContext_, panel_, projects_, machines_, account_, details_, projectActions_, *session_, history_, settings_,
      arrangement_, advisor_, wrapUpEngine_, automation_, *detached_, *remote_, *mobile_, *relay_, *phoneSnapshot_});
  mobile_->setModel(this);
  relay_->setModel(this);
  detached_->setModel(parts_.get());
  QPointer<AppModel> self(this);
  remote_->onChange = [self] {
    if (!self) return;
    self->history_.refreshUsage();
    self->projectList_.serverStatesChanged();
  };
  // Displays connected, removed or resized while the program runs: the pickers, the terminals tab and the
  // arrangement work on the list as it is now.
  if (screenSource_)
    screenSource_->setChangeHandler([self] {
      if (self) self->arrangement_.refreshScreens();
    });

  // The first fast refresh reads on the main thread so the model is filled before anything is shown.
  // It takes the metrics too, so that the first alert check already knows which contexts are full.
  FastData first = options.firstRead.valid() ? options.firstRead.get() : readFastData(firstFastRead, now());
  applyFast(first);
  if (first.metrics) details_.setMetrics(std::move(*first.metrics));
  finishFastRefresh();

  // A notification's click brings its own session's process to the front, also when the card shows the session
  // by another process of the conversation; once that process ended, the session's card process, and once the
  // session ended, nothing.
  notifier_->setClickHandler([self](const std::string& key) {
    if (!self) return;
    auto found = self->projects_.findProcess(key);
    if (!found) found = self->projects_.findSessionByKey(sessionKeyOfProcess(key));
    if (found) self->session_->focus(*found->second);
  });
  notifier_->setServiceHandler([self](bool answers) {
    if (self) self->settings_.setNotificationServiceMissing(!answers);
  });
  // On the loop's first turn, once the first frame is on its way: what it does not show would take processor time
  // from it (the folders of the slow refresh, the stored index), and the notifications' questions to the session bus
  // need not hold it up. What the slow refresh brings can only come on a later turn anyway. The stored index can be
  // large: it is read on the index queue, ahead of every indexing pass.
  ++pendingWork_;
  QTimer::singleShot(0, this, [this] {
    --pendingWork_;
    history_.loadStoredIndex();
    refreshSlow();
    automation_.startNotifications();
  });

  if (options.startTimers) {
    QTimer::singleShot(firstIndexDelay, this, [this] { history_.runIndex(); });
    timer_.setInterval(tickInterval);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start();
  }
}

void AppModel::log(const std::string& line) const { log_(line); }

void AppModel::offerMenuInPanel(std::function<void(const Rect& anchor)> open) {
  hooks.onShowMenu = std::move(open);
  publish(Value::menuInPanel);
}

// ---- Following the panel ----

void AppModel::followPanel(Value value) {
  if (value == Value::items) automation_.noteWorkingSessions();
  if (value == Value::sheet) startLoaders(panel_.sheet());
  if (value == Value::showAll) projectList_.rebuild();
}

void AppModel::startLoaders(Sheet sheet) {
  switch (sheet) {
    case Sheet::terminals:
      session_->refreshTerminalDetails();
      break;
    case Sheet::today:
      history_.reloadEvents();
      break;
    case Sheet::calendar:
    case Sheet::usage:
      history_.runIndex();
      history_.reloadUsageHistory();
      break;
    case Sheet::projects:
      break;
  }
}

// ---- The tick ----

void AppModel::tick() {
  if (tickReading_) return;  // the last tick's files are still being read: this beat is skipped
  int n = tickCount_ + 1;
  tickReading_ = true;
  FastRead what{n % 2 == 0, n % 4 == 0, n % 2 == 0};
  background(
      *fastQueue_, [what, at = now(), sources = localSources()] { return readFastDataWithProjects(what, at, sources); },
      [n](AppModel& model, FastData&& data) {
        model.tickReading_ = false;
        model.runTickSteps(n, std::move(data));
      },
      [](AppModel& model) { model.tickReading_ = false; });
}

void AppModel::runTickSteps(int n, FastData data) {
  applyFast(data);
  finishFastRefresh(currentLocalProjects(data));
  arrangement_.checkAutoArrange();
  tickCount_ = n;
  if (n % 2 == 0) automation_.syncTerminalTitles();
  if (n % 2 == 0 && data.metrics) details_.setMetrics(std::move(*data.metrics));
  if (panel_.sheet() == Sheet::terminals && n % 3 == 0) session_->refreshTerminalDetails();
  if (n % 40 == 2) advisor_.refreshHints();
  if (advisor_.hasPending()) advisor_.flushSwitches();
  if (n % 4 == 0 && data.inboxCounts) details_.setInboxCounts(std::move(*data.inboxCounts));
  if (data.integration) {
    settings_.followIntegration(*data.integration);
    settings_.followConfigFile(data.configStamp);
  }
  history_.runIndexIfDue(panel_.sheet());
  if (panel_.sheet() == Sheet::usage && n % 20 == 0) history_.reloadUsageHistory();
  automation_.checkNotifications();
  if (n % 4 == 1) automation_.checkAutoStatus();
  if (panel_.sheet() == Sheet::today && n % 4 == 0) history_.reloadEvents();
  if (now() - lastSlowRefresh_ > slowRefreshAge) refreshSlow();
  mobile_->tick();
  relay_->tick();
  remote_->sync(settings_.config().servers);
  projectList_.freeRetiredParts();
  detached_->restore();
  detached_->tick();
}

void AppModel::refreshFast() {
  background(
      *fastQueue_, [at = now(), sources = localSources()] { return readFastDataWithProjects({}, at, sources); },
      [](AppModel& model, FastData&& data) {
        model.applyFast(data);
        model.finishFastRefresh(model.currentLocalProjects(data));
      },
      [](AppModel&) {});
}

void AppModel::applyFast(FastData& data) {
  sessions_ = std::move(data.sessions);
  ttys_ = std::move(data.ttys);
  lives_ = std::move(data.lives);
  statuses_ = std::move(data.statuses);
  history_.setLocalUsage(std::move(data.localUsage));
}

void AppModel::finishFastRefresh(std::optional<std::vector<ProjectItem>> local) {
  history_.refreshUsage();
  session_->followProcesses(sessions_);
  wrapUpEngine_.advance();
  if (local) projectList_.rebuild(std::move(*local));
  else projectList_.rebuild();
}

LocalSources AppModel::localSources() const { return {folderFacts_, settings_.config().projectRoots}; }

std::optional<std::vector<ProjectItem>> AppModel::currentLocalProjects(FastData& data) const {
  if (!data.localProjects || data.builtFrom.facts != folderFacts_ ||
      data.builtFrom.projectRoots != settings_.config().projectRoots)
    return std::nullopt;
  return std::move(data.localProjects);
}

void AppModel::refreshSlow() {
  if (slowRunning_) return;
  slowRunning_ = true;
  lastSlowRefresh_ = now();
  background(
      *slowQueue_,
      [config = settings_.config(), known = projectList_.knownProjectPaths(), at = now()] {
        return readSlowData(config, known, at);
      },
      [](AppModel& model, SlowData&& data) { model.applySlow(std::move(data)); },
      [](AppModel& model) { model.slowRunning_ = false; });
}

void AppModel::applySlow(SlowData data) {
  projectList_.setAllFolders(std::move(data.folders));
  folderFacts_ = std::make_shared<const FolderFacts>(std::move(data.facts));
  slowRunning_ = false;
  projectList_.rebuild();
  history_.reloadEvents();
}

}  // namespace murvo
