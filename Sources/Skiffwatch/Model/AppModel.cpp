#include "Skiffwatch/Model/AppModel.hpp"

#include "Skiffwatch/Model/AppModel.inc"
#include "Skiffwatch/Model/AppModelOptions.hpp"
#include "Skiffwatch/Model/ProjectList.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/Installer.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

constexpr auto tickInterval = 1500ms;
constexpr auto firstIndexDelay = 8s;
constexpr auto slowRefreshAge = 45s;
constexpr auto indexAgeOnHistoryTabs = 120s;  // calendar or usage tab open
constexpr auto indexAgeElsewhere = 900s;

Instant systemNow() { return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()); }

std::string prefixed(const std::string& text) { return "dunmerrow Murvo \u2013 " + text; }

template <class T>
std::unique_ptr<T> orDefault(std::unique_ptr<T>& given) {
  return given ? std::move(given) : std::make_unique<T>();
}

}  // namespace

AppModel::AppModel(Options options, QObject* parent)
    : QObject(parent),
      clock_(options.clock ? options.clock : Clock(systemNow)),
      log_(options.log ? options.log : systemLog),
      panel_(options.preferencesFile, clock_(), [this](Value value) { publish(value); }) {
  hooks.onQuit = [] { QCoreApplication::quit(); };
  connect(&context_, &ModelContext::changed, this, &AppModel::changed);
  fillContext();
  construct(options);
}

AppModel::~AppModel() {
  // Stop the workers before the neighbours they may use (the terminal controller) go.
  for (auto* queue : {fastQueue_.get(), slowQueue_.get(), gitQueue_.get(), indexQueue_.get(), utilityQueue_.get()})
    queue->stop();
}

void AppModel::construct(Options& options) {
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
  indexQueue_ = std::make_unique<SerialQueue>("wayfell.index", SerialQueue::Priority::background);
  utilityQueue_ = std::make_unique<SerialQueue>("wayfell.utility", SerialQueue::Priority::utility);
  lastIndexRun_ = distantPastInstant();
  lastSlowRefresh_ = distantPastInstant();

  loadConfig();
  refreshIntegrationState(options);
  arrangement_.refreshScreens();

  mobile_->setModel(this);
  relay_->setModel(this);
  detached_->setModel(this);
  QPointer<AppModel> self(this);
  remote_->onChange = [self] {
    if (!self) return;
    self->refreshUsage();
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
  FastData first = readFastData({true, false}, now());
  applyFast(first);
  if (first.metrics) projects_.setMetrics(std::move(*first.metrics));
  finishFastRefresh();
  refreshSlow();
  // The stored index can be large: it is read on the index queue, ahead of every indexing pass.
  ++pendingWork_;
  runInBackground(
      *indexQueue_, this, [] { return TranscriptIndex::load(); },
      [](AppModel& model, std::optional<TranscriptIndexData>&& index) {
        --model.pendingWork_;
        if (index && !model.index_) {
          model.index_ = std::make_shared<const TranscriptIndexData>(std::move(*index));
          model.publish(Value::index);
        }
      },
      [](AppModel& model) { --model.pendingWork_; });

  notifier_->setClickHandler([self](const std::string& tty) {
    if (!self) return;
    for (const ProjectItem& item : self->projects_.items())
      for (const SessionItem& session : item.sessions)
        if (session.tty == tty) return self->focus(session);
  });
  notifier_->setServiceHandler([self](bool answers) {
    if (self) self->publishIfChanged(self->notificationServiceMissing_, !answers, Value::notificationServiceMissing);
  });
  bundledHelper_ = options.bundledHelper;
  automation_.startNotifications();

  if (options.startTimers) {
    QTimer::singleShot(firstIndexDelay, this, [this] { runIndex(); });
    timer_.setInterval(tickInterval);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_.start();
  }
}

SessionControl::Hands AppModel::sessionHands() {
  SessionControl::Hands hands;
  hands.ownsProcess = [this](const SessionItem& session) { return ownsProcess(session); };
  hands.replySent = [this] { setReplyOpen(std::nullopt); };
  return hands;
}

void AppModel::loadConfig() {
  try {
    auto loaded = WayfellConfig::loadKeepingUnreadable();
    config_ = std::move(loaded.config);
    unreadableConfigCopy_ = std::move(loaded.keptAside);
    if (loaded.fromFile) skillsWrittenFor_ = SkillSettings{config_.language, config_.integration};
  } catch (const std::exception& error) {
    config_ = WayfellConfig();
    log(prefixed(std::string("Einstellungen unlesbar, nicht beiseitegelegt: ") + error.what()));
  }
  if (unreadableConfigCopy_)
    log(prefixed("Einstellungen unlesbar, beiseitegelegt: " + unreadableConfigCopy_->string()));
}

void AppModel::refreshIntegrationState(const Options& options) {
  if (options.bundledHelper && std::filesystem::exists(*options.bundledHelper) &&
      Installer::refreshCLI(*options.bundledHelper))
    log(prefixed("Hilfsprogramm aktualisiert"));
  for (const std::string& line : Installer::refreshSkills()) log(prefixed(line));
  integrationInstalled_ = Installer::isInstalled();
  statusLineInstalled_ = Installer::isStatusLineInstalled();
  titleControlInstalled_ = Installer::isTitleControlInstalled();
}

void AppModel::log(const std::string& line) const { log_(line); }

bool AppModel::saveConfigFile() {
  try {
    config_.save();
    publishIfChanged(configSaveProblem_, std::optional<std::string>(), Value::configSaveProblem);
    return true;
  } catch (const std::exception& error) {
    log(prefixed(std::string("Einstellungen nicht gespeichert: ") + error.what()));
    std::string problem =
        L("Einstellungen konnten nicht gespeichert werden: ", "Settings could not be saved: ") + error.what();
    showToast(problem);
    publishIfChanged(configSaveProblem_, std::optional<std::string>(problem), Value::configSaveProblem);
    return false;
  }
}

// ---- Assignments ----

void AppModel::setMode(PanelMode mode) { panel_.setMode(mode); }

void AppModel::setSheet(Sheet sheet) {
  panel_.setSheet(sheet);
  switch (sheet) {
    case Sheet::terminals:
      refreshTerminalDetails();
      break;
    case Sheet::today:
      reloadEvents();
      break;
    case Sheet::calendar:
    case Sheet::usage:
      runIndex();
      reloadUsageHistory();
      break;
    case Sheet::projects:
      break;
  }
}

void AppModel::setShowAll(bool showAll) {
  panel_.setShowAll(showAll);
  projectList_.rebuild();
}

void AppModel::setOnlyActive(bool onlyActive) { panel_.setOnlyActive(onlyActive); }

void AppModel::setPausedOpen(bool open) { panel_.setPausedOpen(open); }

void AppModel::setCollapsedCards(std::set<std::string> ids) { panel_.setCollapsedCards(std::move(ids)); }

void AppModel::setMachineFilter(std::optional<std::string> machine) { panel_.setMachineFilter(std::move(machine)); }

void AppModel::setExpansion(std::optional<Expansion> expansion) { panel_.setExpansion(std::move(expansion)); }

void AppModel::setExpandedTexts(std::set<std::string> ids) { panel_.setExpandedTexts(std::move(ids)); }

void AppModel::setReplyOpen(std::optional<std::string> id) { panel_.setReplyOpen(std::move(id)); }

void AppModel::setCalendarMonth(Instant month) { panel_.setCalendarMonth(month); }

void AppModel::setCalendarDay(std::string dayKey) { panel_.setCalendarDay(std::move(dayKey)); }

void AppModel::setSearchVisible(bool visible) { panel_.setSearchVisible(visible); }

void AppModel::setSearchQuery(std::string query) { panel_.setSearchQuery(std::move(query)); }

void AppModel::setFlyout(std::optional<std::string> id) { panel_.setFlyout(std::move(id)); }

void AppModel::setConfig(WayfellConfig config) {
  bool newLanguage = config.language != config_.language;
  config_ = std::move(config);
  if (newLanguage) L10n::setSetting(config_.language);
  publish(Value::config);
  if (!newLanguage) return;
  arrangement_.refreshScreens();
  publish(Value::language);
}

void AppModel::setDockedLeft(bool left) { panel_.setDockedLeft(left); }

void AppModel::showToast(std::string text) { panel_.showToast(std::move(text)); }

void AppModel::toggleCollapsed(const std::string& id) { panel_.toggleCollapsed(id); }

// ---- The tick ----

void AppModel::tick() {
  if (tickReading_) return;  // the last tick's files are still being read: this beat is skipped
  int n = tickCount_ + 1;
  tickReading_ = true;
  FastRead what{n % 2 == 0, n % 4 == 0};
  background(
      *fastQueue_, [what, at = now()] { return readFastData(what, at); },
      [n](AppModel& model, FastData&& data) {
        model.tickReading_ = false;
        model.runTickSteps(n, std::move(data));
      },
      [](AppModel& model) { model.tickReading_ = false; });
}

void AppModel::runTickSteps(int n, FastData data) {
  applyFast(data);
  finishFastRefresh();
  arrangement_.checkAutoArrange();
  tickCount_ = n;
  if (n % 2 == 0) automation_.syncTerminalTitles();
  if (n % 2 == 0 && data.metrics) projects_.setMetrics(std::move(*data.metrics));
  if (panel_.sheet() == Sheet::terminals && n % 3 == 0) refreshTerminalDetails();
  if (n % 40 == 2) advisor_.refreshHints();
  if (advisor_.hasPending()) advisor_.flushSwitches();
  if (n % 4 == 0 && data.inboxCounts) projects_.setInboxCounts(std::move(*data.inboxCounts));
  auto indexAge =
      panel_.sheet() == Sheet::calendar || panel_.sheet() == Sheet::usage ? indexAgeOnHistoryTabs : indexAgeElsewhere;
  if (now() - lastIndexRun_ > indexAge) runIndex();
  if (panel_.sheet() == Sheet::usage && n % 20 == 0) reloadUsageHistory();
  automation_.checkNotifications();
  if (n % 4 == 1) automation_.checkAutoStatus();
  if (panel_.sheet() == Sheet::today && n % 4 == 0) reloadEvents();
  if (now() - lastSlowRefresh_ > slowRefreshAge) refreshSlow();
  mobile_->tick();
  relay_->tick();
  remote_->sync(config_.servers);
  projectList_.freeRetiredParts();
  detached_->restore();
  detached_->tick();
}

void AppModel::refreshFast() {
  background(
      *fastQueue_, [at = now()] { return readFastData({}, at); },
      [](AppModel& model, FastData&& data) {
        model.applyFast(data);
        model.finishFastRefresh();
      },
      [](AppModel&) {});
}

void AppModel::applyFast(FastData& data) {
  sessions_ = std::move(data.sessions);
  ttys_ = std::move(data.ttys);
  lives_ = std::move(data.lives);
  statuses_ = std::move(data.statuses);
  localUsage_ = std::move(data.localUsage);
}

void AppModel::finishFastRefresh() {
  refreshUsage();
  followSessionProcesses();
  wrapUpEngine_.advance();
  projectList_.rebuild();
}

void AppModel::refreshUsage() {
  std::optional<UsageSnapshot> best = localUsage_;
  for (const auto& [server, state] : remote_->states()) {
    if (!state->usage) continue;
    if (!best || best->updatedAt < state->usage->updatedAt) best = state->usage;
  }
  publishIfChanged(usage_, std::move(best), Value::usage);
}

ProjectListState::Hands AppModel::projectListHands() {
  ProjectListState::Hands hands;
  hands.inputs = [this] {
    return ProjectListInputs{sessions_,
                             ttys_,
                             lives_,
                             statuses_,
                             recent_,
                             fallback_,
                             docs_,
                             remote_->states(),
                             config_.projectRoots,
                             config_.pausedDays,
                             panel_.onlyActive(),
                             panel_.showAll(),
                             now()};
  };
  return hands;
}

ProjectWork::Hands AppModel::projectWorkHands() {
  ProjectWork::Hands hands;
  hands.remote = [this]() -> RemoteHub& { return *remote_; };
  hands.machineFilter = [this]() -> const std::optional<std::string>& { return panel_.machineFilter(); };
  hands.newSession = [this](const std::string& path, ProjectWork::Outcome done) {
    return session_->newSession(path, std::nullopt, std::move(done));
  };
  hands.refreshFast = [this] { refreshFast(); };
  hands.refreshSlow = [this] { refreshSlow(); };
  hands.noteRemoteProblem = [this](std::string problem) { session_->noteRemoteProblem(std::move(problem)); };
  hands.onGitQueue = onQueue(&AppModel::gitQueue_);
  return hands;
}

void AppModel::refreshSlow() {
  if (slowRunning_) return;
  slowRunning_ = true;
  lastSlowRefresh_ = now();
  background(
      *slowQueue_,
      [config = config_, known = projectList_.knownProjectPaths(), at = now()] {
        return readSlowData(config, known, at);
      },
      [](AppModel& model, SlowData&& data) { model.applySlow(std::move(data)); },
      [](AppModel& model) { model.slowRunning_ = false; });
}

void AppModel::applySlow(SlowData data) {
  projectList_.setAllFolders(std::move(data.folders));
  recent_ = std::move(data.recent);
  docs_ = std::move(data.docs);
  fallback_ = std::move(data.fallback);
  slowRunning_ = false;
  projectList_.rebuild();
  reloadEvents();
}

}  // namespace murvo
