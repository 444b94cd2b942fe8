// Ending a session from the application: the documented wrap-up ("/abschluss", then, once the session stamped
// its wrap-up and is idle, "/exit", then its tab closes) and the phone's documented or immediate end. A typed
// command moves the wrap-up on at once; when its typing fails later, the wrap-up fails with the reason.
#include <signal.h>

#include <algorithm>

#include "Skiffwatch/Model/ActionTexts.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProcessUtil.hpp"
#include "WayfellCore/WrapUpRule.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

constexpr auto confirmWindow = 4000ms;
// A second tap this soon after the first is the same tap, not the confirmation.
constexpr auto doubleTapRest = 3500ms;
constexpr auto closeDelay = 800ms;
// The registry's start time is written after the process started, at most about this much later.
constexpr auto startSlack = 2s;

using Phase = WrapUp::Phase;

std::string noTerminalOf(const std::optional<std::string>& server) {
  return server ? ActionTexts::runsOnServerWithoutTmux() : ActionTexts::terminalTabNotFound();
}

}  // namespace

struct AppModel::SessionProbe {
  bool alive = false;
  std::optional<bool> busy;
  std::optional<Instant> statusDate;
  std::optional<LiveRecord> live;
};

std::optional<WrapUp> AppModel::wrapUp(const std::string& sessionId) const {
  auto found = wrapUps_.find(sessionId);
  if (found == wrapUps_.end()) return std::nullopt;
  return found->second;
}

void AppModel::endTapped(const SessionItem& session, const ProjectItem& project) {
  Instant at = now();
  auto next = wrapUps_;
  auto current = next.find(session.id);
  std::optional<WrapUpTyping> typing;
  if (current != next.end() && current->second.phase.kind == Phase::Kind::confirming && current->second.phase.time > at) {
    if (current->second.phase.time - at >= doubleTapRest) return;
    if (!session.tty) {
      current->second.phase = Phase::failed(noTerminalOf(session.server));
    } else {
      current->second.phase = Phase::documenting(at);
      typing = WrapUpTyping{"/abschluss", current->second};
    }
  } else {
    next[session.id] = WrapUp{Phase::confirming(at + confirmWindow), session.id, session.pid, session.tty.value_or(""),
                              project.name, session.server};
    immediateEnds_.erase(session.id);
  }
  setWrapUps(std::move(next));
  if (typing) typeForWrapUp(*typing);
}

void AppModel::typeForWrapUp(const WrapUpTyping& typing) {
  QPointer<AppModel> self(this);
  const WrapUp& wrapUp = typing.wrapUp;
  type(typing.command, wrapUp.sessionId, wrapUp.tty, wrapUp.server,
       [self, wrapUp](const std::optional<std::string>& problem) {
         if (!self || !problem) return;
         auto current = self->wrapUps_.find(wrapUp.sessionId);
         if (current == self->wrapUps_.end() || current->second.phase != wrapUp.phase) return;
         auto next = self->wrapUps_;
         next[wrapUp.sessionId].phase = Phase::failed(*problem);
         self->setWrapUps(std::move(next));
       });
}

void AppModel::cancelWrapUp(const std::string& sessionId) {
  if (!wrapUps_.count(sessionId)) return;
  auto next = wrapUps_;
  next.erase(sessionId);
  setWrapUps(std::move(next));
}

AppModel::SessionProbe AppModel::probe(const WrapUp& wrapUp) const {
  SessionProbe probe;
  if (wrapUp.server) {
    auto session = remote_->session(wrapUp.sessionId, *wrapUp.server);
    // A session missing from the state of a server that is not connected may still run there.
    probe.alive = session.has_value() || !remote_->isConnected(*wrapUp.server);
    if (session) {
      probe.busy = session->busy;
      if (session->statusDate) probe.statusDate = toInstant(*session->statusDate);
    }
    probe.live = remote_->live(wrapUp.sessionId, *wrapUp.server);
    return probe;
  }
  auto entry = std::find_if(sessions_.begin(), sessions_.end(),
                            [&](const ClaudeSession& s) { return s.sessionId == wrapUp.sessionId; });
  if (entry != sessions_.end()) {
    probe.alive = true;
    probe.busy = entry->isBusy();
    probe.statusDate = entry->statusDate();
  } else {
    probe.alive = ProcessUtil::isAlive(wrapUp.pid);
  }
  if (auto live = lives_.find(wrapUp.sessionId); live != lives_.end()) probe.live = live->second;
  return probe;
}

void AppModel::advanceWrapUps() {
  if (wrapUps_.empty()) return;
  Instant at = now();
  auto next = wrapUps_;
  std::vector<WrapUpTyping> typings;
  for (const auto& [id, wrapUp] : wrapUps_) {
    switch (wrapUp.phase.kind) {
      case Phase::Kind::confirming:
        if (wrapUp.phase.time < at) next.erase(id);
        break;
      case Phase::Kind::documenting: advanceDocumenting(wrapUp, at, next, typings); break;
      case Phase::Kind::exiting: advanceExiting(wrapUp, at, next); break;
      case Phase::Kind::failed: break;
    }
  }
  if (next != wrapUps_) setWrapUps(std::move(next));
  for (const auto& typing : typings) typeForWrapUp(typing);
}

void AppModel::advanceDocumenting(const WrapUp& wrapUp, Instant at, std::map<std::string, WrapUp>& next,
                                  std::vector<WrapUpTyping>& typings) {
  auto session = probe(wrapUp);
  if (!session.alive) {
    next.erase(wrapUp.sessionId);  // ended in its terminal meanwhile
    return;
  }
  WrapUpRule::Seen seen{session.busy, session.statusDate, session.live ? &*session.live : nullptr};
  switch (WrapUpRule::documentingStep(wrapUp.phase.time, at, seen)) {
    case WrapUpRule::Documenting::goesOn: break;
    case WrapUpRule::Documenting::exits:
      next[wrapUp.sessionId].phase = Phase::exiting(at);
      typings.push_back({"/exit", next[wrapUp.sessionId]});
      break;
    case WrapUpRule::Documenting::tooLong:
      next[wrapUp.sessionId].phase = Phase::failed(L("Abschluss dauert ungewöhnlich lange – bitte im Terminal nachsehen",
                                                     "Wrap-up is taking unusually long – please check the terminal"));
      break;
  }
}

void AppModel::advanceExiting(const WrapUp& wrapUp, Instant at, std::map<std::string, WrapUp>& next) {
  bool alive = wrapUp.server ? probe(wrapUp).alive : ProcessUtil::isAlive(wrapUp.pid);
  if (alive) {
    if (WrapUpRule::exitingTooLong(wrapUp.phase.time, at))
      next[wrapUp.sessionId].phase = Phase::failed(
          L("Claude hat sich nicht beendet – bitte im Terminal nachsehen", "Claude did not exit – please check the terminal"));
    return;
  }
  if (!wrapUp.server && !wrapUp.tty.empty()) {
    QTimer::singleShot(closeDelay, this, [this, tty = wrapUp.tty] {
      // Only Claude's own tab, and only once nothing else runs in it; what the user keeps there stays.
      if (liveTerminal())
        onTerminal([tty](TerminalController& terminal) { return terminal.closeTab(tty); },
                   [](AppModel&, const std::optional<TerminalError>&) {});
    });
  }
  next.erase(wrapUp.sessionId);
  bool documented = immediateEnds_.erase(wrapUp.sessionId) == 0;
  const std::string& name = wrapUp.projectName;
  showToast(documented ? L(name + ": dokumentiert und beendet", name + ": documented and ended")
                       : L(name + ": beendet", name + ": ended"));
}

bool AppModel::endRemotely(const std::string& sessionId, bool immediately, Outcome done) {
  auto finish = [&](bool ok) {
    if (done) done(ok);
    return ok;
  };
  auto found = findSession(sessionId);
  if (!found) return finish(false);
  const auto& [project, session] = *found;
  if (immediately) return finish(endNow(*project, *session));
  auto current = wrapUps_.find(sessionId);
  // Under way only once "/abschluss" was typed: a confirmation nobody gave yet is started here.
  if (current != wrapUps_.end() &&
      (current->second.phase.kind == Phase::Kind::documenting || current->second.phase.kind == Phase::Kind::exiting))
    return finish(true);
  if (!session->tty) {
    remoteProblem_ = {noTerminalOf(session->server), now()};
    return finish(false);
  }
  // Under way from now on, so that a second request types nothing; a typing that fails puts back what was there.
  std::optional<WrapUp> before = wrapUp(sessionId);
  WrapUp started{Phase::documenting(now()), session->id, session->pid, *session->tty, project->name, session->server};
  auto next = wrapUps_;
  next[sessionId] = started;
  immediateEnds_.erase(sessionId);
  setWrapUps(std::move(next));
  QPointer<AppModel> self(this);
  auto refused = type("/abschluss", started.sessionId, started.tty, started.server,
                      [self, started, before, done = std::move(done)](const std::optional<std::string>& problem) {
                        if (self && problem && self->wrapUp(started.sessionId) == started) {
                          auto restored = self->wrapUps_;
                          if (before) restored[started.sessionId] = *before;
                          else restored.erase(started.sessionId);
                          self->setWrapUps(std::move(restored));
                        }
                        if (done) done(!problem);
                      });
  return !refused;
}

bool AppModel::ownsProcess(const SessionItem& session) const {
  if (session.pid <= 0 || !ProcessUtil::looksLikeClaude(session.pid)) return false;
  for (const ClaudeSession& entry : sessions_) {
    if (entry.sessionId != session.id || entry.pid != session.pid) continue;
    auto started = ProcessUtil::startTime(session.pid);
    auto registered = entry.startDate();
    return started && (!registered || *started <= *registered + startSlack);
  }
  return false;
}

bool AppModel::endNow(const ProjectItem& project, const SessionItem& session) {
  if (session.server) {
    if (!remote_->send(FeedCommand(FeedCommand::Kind::kill, session.id), *session.server)) {
      remoteProblem_ = {ActionTexts::serverNotConnected(), now()};
      return false;
    }
  } else if (Paths::isDemo() || !ownsProcess(session) || ::kill(session.pid, SIGTERM) != 0) {
    return false;
  }
  auto next = wrapUps_;
  next[session.id] = WrapUp{Phase::exiting(now()), session.id, session.pid, session.tty.value_or(""), project.name,
                            session.server};
  immediateEnds_.insert(session.id);
  setWrapUps(std::move(next));
  return true;
}

}  // namespace murvo
