// How the model wires its parts together: the context they all share (the clock, the list, the sessions, the
// terminal, the queues) and each part's hands, the few functions it needs of the rest of the model.
#include <QPointer>

#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/AppModel.inc"
#include "Skiffwatch/Model/PhoneCommandRunner.hpp"
#include "Skiffwatch/Model/PhoneSnapshotBuilder.hpp"
#include "Skiffwatch/Model/ProjectList.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "Skiffwatch/Model/TabTitles.hpp"

namespace murvo {

namespace {

// A toast told once a typing or a background run ended reaches the model only while it exists.
std::function<void(std::string)> toastOf(AppModel* model) {
  // A QPointer turns null when its QObject is destroyed, so a late call drops the text where a
  // bare pointer would dangle. The test and the call are two steps, so the function belongs on the
  // thread the model lives on.
  return [self = QPointer<AppModel>(model)](std::string text) {
    if (self) self->panel().showToast(std::move(text));
  };
}

}  // namespace

std::string AppModel::composeTitle(const std::string& prefix, const std::string& current) {
  return TabTitles::compose(prefix, current);
}

// Builds the narrow way to the terminal that the parts get through the context: a check whether it
// can be used, two ways to queue a call, and the wording of an error. The parts thus need neither
// the controller nor its queue.
TerminalAccess AppModel::terminalAccess() {
  TerminalAccess access;
  access.missing = [this]() -> std::optional<std::string> {
    std::string problem;
    // The problem text is filled in by live() and matters only when that call fails; nullopt means
    // that nothing is missing.
    if (session_->live(&problem)) return std::nullopt;
    return problem;
  };
  // run and scan share this wrapper and differ only in the place their call takes in the queue,
  // ahead or last. The answer gets the call's error, or nullopt when it went well.
  auto onQueue = [this](SerialQueue::Place place) {
    return [this, place](TerminalCall call, TerminalAnswer answer) {
      onTerminal([call = std::move(call)](TerminalController& terminal) { return call(terminal); },
                 [answer = std::move(answer)](AppModel&, const std::optional<TerminalError>& error) { answer(error); },
                 place);
    };
  };
  access.run = onQueue(SerialQueue::Place::ahead);
  access.scan = onQueue(SerialQueue::Place::last);
  access.problem = SessionControl::terminalProblem;
  return access;
}

void AppModel::fillContext() {
  // The clock is copied here, so clock_ has to be set before this runs. The lambdas below look up
  // their members when they are called, so they give the state of that moment.
  context_.now = clock_;
  context_.log = [this](const std::string& line) { log(line); };
  context_.toast = toastOf(this);
  // The spelled-out reference return type matters here and in the lambdas below: without it the
  // lambda would return a copy, and the std::function would hand out a reference to a temporary
  // that is already gone.
  context_.config = [this]() -> const WayfellConfig& { return settings_.config(); };
  context_.items = [this]() -> const std::vector<ProjectItem>& { return projectList_.items(); };
  context_.metrics = [this]() -> const std::map<std::string, SessionMetrics>& { return details_.metrics(); };
  context_.typeCommand = [this](const std::string& command, const SessionItem& session, SessionControl::Typed done) {
    return session_->typeCommand(command, session, std::move(done));
  };
  context_.terminal = terminalAccess();
  context_.background = onQueue(&AppModel::utilityQueue_);
}

void AppModel::makePhoneParts(const QString& preferencesFile) {
  phoneSnapshot_ = std::make_shared<PhoneSnapshotBuilder>(preferencesFile);
  phoneSnapshot_->setModel(this);
  phoneCommands_ = std::make_shared<PhoneCommandRunner>();
  phoneCommands_->setModel(this);
}

// Takes a pointer to the queue member, so one function serves utilityQueue_ and gitQueue_. The
// member is dereferenced only when work is handed in, so the queue must exist by then, not yet
// when the hands are made.
RunInBackground AppModel::onQueue(std::unique_ptr<SerialQueue> AppModel::*queue) {
  return [this, queue](std::function<void()> work, std::function<void(bool finished)> back) {
    // The work yields nothing of its own, so it returns true merely to give background a result to
    // deliver. What tells the caller the outcome is the handler: back(true) after finished work,
    // back(false) otherwise. Both handlers hold a copy of back, because moving it into one would
    // leave the other empty.
    background(
        *(this->*queue),
        [work = std::move(work)] {
          work();
          return true;
        },
        [back](AppModel&, bool) { back(true); }, [back](AppModel&) { back(false); });
  };
}

Automation::Hands AppModel::automationHands() {
  Automation::Hands hands;
  hands.titleControlInstalled = [this] { return settings_.titleControlInstalled(); };
  // Dereferences notifier_ at the call, so the model must own a notifier by the time one is
  // wanted.
  hands.notifier = [this]() -> Notifier& { return *notifier_; };
  hands.cloud = [this]() -> PhoneEngine& { return mobileEngine(); };
  hands.relay = [this]() -> PhoneEngine& { return relayEngine(); };
  return hands;
}

ModelAdvisor::Hands AppModel::advisorHands() {
  ModelAdvisor::Hands hands;
  hands.findSession = [this](const std::string& key) { return projects_.findSessionByKey(key); };
  return hands;
}

Arrangement::Hands AppModel::arrangementHands() {
  Arrangement::Hands hands;
  hands.keepSelection = [this](std::vector<std::string> keys) { settings_.setArrangeScreens(std::move(keys)); };
  hands.localTTY = [this](const SessionItem& session) { return session_->localTTY(session); };
  hands.panelFrame = [this] { return hooks.panelFrame(); };
  // Lends a bare pointer that stays owned by the model and is null when there are no displays;
  // Arrangement tests it before each use.
  hands.screens = [this] { return screenSource_.get(); };
  return hands;
}

SettingsState::Hands AppModel::settingsHands() {
  SettingsState::Hands hands;
  hands.languageChanged = [this] { arrangement_.refreshScreens(); };
  hands.applyAppearance = [this](const std::string& appearance) { hooks.onApplyAppearance(appearance); };
  // Saved settings reach the project list because its inputs read projectRoots and pausedDays from
  // the configuration, so the list is rebuilt here. Both phone engines are told after that.
  hands.saved = [this] {
    refreshSlow();
    projectList_.rebuild();
    mobile_->settingsChanged();
    relay_->settingsChanged();
  };
  hands.chooseFolder = [this] { return hooks.chooseFolder(); };
  return hands;
}

PanelState::Hands AppModel::panelHands() {
  // Designated initialisers must follow the order in which the members are declared, so a new hand
  // has to be put in its matching place.
  return {.loadFiles = [this](const std::string& path) { details_.loadGit(path); },
          .makeKey = [this] { hooks.onMakeKey(); }};
}

SessionControl::Hands AppModel::sessionHands() {
  SessionControl::Hands hands;
  hands.ownProcess = [this](const SessionItem& session) { return ownProcess(session); };
  hands.replySent = [this] { panel_.setReplyOpen(std::nullopt); };
  // Without a screen source the answer is an empty list, so the caller needs no null test.
  hands.screens = [this] { return screenSource_ ? screenSource_->keyed() : std::vector<KeyedScreen>{}; };
  hands.loadGit = [this](const std::string& path) { details_.loadGit(path); };
  // The arrangement holds the one list of idle windows; it ignores a read equal to what it has.
  hands.idleWindowsRead = [this](std::vector<TerminalController::IdleWindow> windows) {
    arrangement_.setIdleWindows(std::move(windows));
  };
  return hands;
}

ProjectListState::Hands AppModel::projectListHands() {
  ProjectListState::Hands hands;
  // Gathers the inputs anew on each call, so a rebuild sees the current filters, settings and
  // time. The values are matched by position: onlyActive and showAll stand side by side, and
  // swapping two values of the same type would compile without a word.
  hands.inputs = [this] {
    return ProjectListInputs{sessions_,
                             ttys_,
                             lives_,
                             statuses_,
                             folderFacts_->recent,
                             folderFacts_->fallback,
                             folderFacts_->docs,
                             remote_->states(),
                             settings_.config().projectRoots,
                             settings_.config().pausedDays,
                             panel_.onlyActive(),
                             panel_.showAll(),
                             now()};
  };
  return hands;
}

HistoryState::Hands AppModel::historyHands() {
  HistoryState::Hands hands;
  // Returns the hub's own map, not a copy, so the reference should be used at once and not be kept
  // beyond the life of remote_.
  hands.serverStates = [this]() -> const std::map<std::string, std::shared_ptr<const FeedState>>& {
    return remote_->states();
  };
  hands.statuses = [this]() -> const std::map<std::string, ProjectStatus>& { return statuses_; };
  return hands;
}

MachineList::Hands AppModel::machineHands() {
  MachineList::Hands hands;
  hands.remote = [this]() -> RemoteHub& { return *remote_; };
  hands.machineFilter = [this]() -> const std::optional<std::string>& { return panel_.machineFilter(); };
  return hands;
}

ProjectDetails::Hands AppModel::detailsHands() {
  ProjectDetails::Hands hands;
  hands.remote = [this]() -> RemoteHub& { return *remote_; };
  // Git work has its own queue and so does not line up behind the jobs that the context's
  // background function puts on utilityQueue_.
  hands.onGitQueue = onQueue(&AppModel::gitQueue_);
  return hands;
}

ProjectActions::Hands AppModel::projectActionHands() {
  ProjectActions::Hands hands;
  hands.remote = [this]() -> RemoteHub& { return *remote_; };
  hands.newSession = [this](const std::string& path, ProjectActions::Outcome done) {
    return session_->newSession(path, std::nullopt, std::move(done));
  };
  hands.refreshFast = [this] { refreshFast(); };
  hands.refreshSlow = [this] { refreshSlow(); };
  // Problems with a server are handed to the session part, so project actions keep no problem
  // state of their own.
  hands.noteRemoteProblem = [this](std::string problem) { session_->noteRemoteProblem(std::move(problem)); };
  return hands;
}

}  // namespace murvo
