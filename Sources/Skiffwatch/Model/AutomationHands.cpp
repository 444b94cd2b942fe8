// How the model hands its automation parts (the rules, the model advisor, the arrangement) the list, the
// sessions and the terminal they work with.
#include <QPointer>

#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/AppModel.inc"
#include "Skiffwatch/Model/TabTitles.hpp"

namespace murvo {

namespace {

// A toast told once a typing or a background run ended reaches the model only while it exists.
std::function<void(std::string)> toastOf(AppModel* model) {
  // QPointer turns null once the model is destroyed, and the text is then dropped. The other hands
  // in this file capture the bare model, so they may be called only while it lives.
  return [self = QPointer<AppModel>(model)](std::string text) {
    if (self) self->showToast(std::move(text));
  };
}

}  // namespace

std::string AppModel::composeTitle(const std::string& prefix, const std::string& current) {
  return TabTitles::compose(prefix, current);
}

// Both the automation and the arrangement get their terminal from here, so their calls end up on
// the same queue as the model's own terminal work.
TerminalAccess AppModel::terminalAccess() {
  TerminalAccess access;
  // The sense is turned round here: no value means a terminal is there, and a text is the reason
  // liveTerminal gave for having none.
  access.missing = [this]() -> std::optional<std::string> {
    std::string problem;
    if (liveTerminal(&problem)) return std::nullopt;
    return problem;
  };
  // Makes one sender per queue place. The sender drops the model that onTerminal passes to its
  // answer, so the receiving part sees only the error, or none on success.
  auto onQueue = [this](SerialQueue::Place place) {
    return [this, place](TerminalCall call, TerminalAnswer answer) {
      onTerminal([call = std::move(call)](TerminalController& terminal) { return call(terminal); },
                 [answer = std::move(answer)](AppModel&, const std::optional<TerminalError>& error) { answer(error); },
                 place);
    };
  };
  // Calls through run join ahead of the waiting tasks and scans join behind them, so a waiting tab
  // title pass does not hold up a call made through run.
  access.run = onQueue(SerialQueue::Place::ahead);
  access.scan = onQueue(SerialQueue::Place::last);
  access.problem = terminalProblem;
  return access;
}

Automation::Hands AppModel::automationHands() {
  Automation::Hands hands;
  hands.now = [this] { return now(); };
  hands.log = [this](const std::string& line) { log(line); };
  hands.toast = toastOf(this);
  // The return type has to be spelled out here and in the hands like it: without it the lambda
  // would return a copy, and the reference handed on by the std::function would dangle.
  hands.config = [this]() -> const WayfellConfig& { return config(); };
  hands.items = [this]() -> const std::vector<ProjectItem>& { return items(); };
  hands.metrics = [this]() -> const std::map<std::string, SessionMetrics>& { return metrics(); };
  hands.titleControlInstalled = [this] { return titleControlInstalled(); };
  // Dereferenced at the call and not here, so notifier_ must be set before the first notification
  // but not before the hands are made.
  hands.notifier = [this]() -> Notifier& { return *notifier_; };
  hands.cloud = [this]() -> PhoneEngine& { return mobileEngine(); };
  hands.relay = [this]() -> PhoneEngine& { return relayEngine(); };
  hands.typeCommand = [this](const std::string& command, const SessionItem& session, Typed done) {
    return typeCommand(command, session, std::move(done));
  };
  hands.terminal = terminalAccess();
  return hands;
}

ModelAdvisor::Hands AppModel::advisorHands() {
  ModelAdvisor::Hands hands;
  hands.now = [this] { return now(); };
  hands.publish = [this](Value value) { publish(value); };
  hands.toast = toastOf(this);
  // Read again at each call, so a changed setting takes effect without new hands.
  hands.enabled = [this] { return config().modelAdvisor; };
  hands.items = [this]() -> const std::vector<ProjectItem>& { return items(); };
  hands.metrics = [this]() -> const std::map<std::string, SessionMetrics>& { return metrics(); };
  hands.findSession = [this](const std::string& id) { return findSession(id); };
  hands.typeCommand = [this](const std::string& command, const SessionItem& session, Typed done) {
    return typeCommand(command, session, std::move(done));
  };
  // The advisor hears of both ends: back gets true when the work ran through and false from the
  // failure handler. The work has no result of its own, so the wrapper returns a plain true.
  hands.background = [this](std::function<void()> work, std::function<void(bool finished)> back) {
    background(
        *utilityQueue_,
        [work = std::move(work)] {
          work();
          return true;
        },
        [back](AppModel&, bool) { back(true); }, [back](AppModel&) { back(false); });
  };
  return hands;
}

Arrangement::Hands AppModel::arrangementHands() {
  Arrangement::Hands hands;
  hands.publish = [this](Value value) { publish(value); };
  hands.toast = toastOf(this);
  hands.config = [this]() -> const WayfellConfig& { return config(); };
  // The configuration is changed first, so whoever reacts to the publish already reads the new
  // displays; the file is written last.
  hands.keepSelection = [this](std::vector<std::string> keys) {
    config_.arrangeScreens = std::move(keys);
    publish(Value::config);
    saveConfigFile();
  };
  hands.items = [this]() -> const std::vector<ProjectItem>& { return items(); };
  hands.localTTY = [this](const SessionItem& session) { return localTTY(session); };
  hands.panelFrame = [this] { return hooks.panelFrame(); };
  // The pointer is only lent; screenSource_ keeps the ownership.
  hands.screens = [this] { return screenSource_.get(); };
  hands.terminal = terminalAccess();
  return hands;
}

}  // namespace murvo
