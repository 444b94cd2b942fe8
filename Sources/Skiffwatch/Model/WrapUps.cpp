// Ending a session from the application: the model's side of the wrap-up engine (what a session's probe shows,
// closing its tab) and the phone's documented or immediate end.
#include <signal.h>

#include <algorithm>

#include "Skiffwatch/Model/ActionTexts.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/AppModel.inc"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProcessUtil.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

// The shell takes the tab back a moment after the ended program: it reaps it, and may still run what follows it
// in the tab's command line. The tab is tried this long after the end, and again as often while it is busy, for
// at most `closeBound`.
constexpr auto closeDelay = 800ms;
constexpr auto closeBound = 10s;
// The registry's start time is written after the process started, at most about this much later.
constexpr auto startSlack = 2s;

}  // namespace

WrapUpEngine::Hands AppModel::wrapUpHands() {
  WrapUpEngine::Hands hands;
  hands.type = [this](const std::string& command, const WrapUp& wrapUp, SessionControl::Typed done) {
    return session_->type(command, wrapUp.sessionId, wrapUp.tty, wrapUp.server, std::move(done));
  };
  hands.probe = [this](const WrapUp& wrapUp) { return probe(wrapUp); };
  hands.closeTab = [this](const std::string& tty) {
    closeTabOnceIdle(tty, std::chrono::steady_clock::now() + closeBound);
  };
  return hands;
}

void AppModel::closeTabOnceIdle(const std::string& tty, std::chrono::steady_clock::time_point giveUp) {
  QTimer::singleShot(closeDelay, this, [this, tty, giveUp] {
    if (!session_->live()) return;
    // Only Claude's own tab, and only once nothing else runs in it; what the user keeps there stays.
    onTerminal([tty](TerminalController& terminal) { return terminal.closeTab(tty); },
               [tty, giveUp](AppModel& model, const std::optional<TerminalError>& error) {
                 bool busy = error && error->kind == TerminalError::Kind::busy;
                 if (busy && std::chrono::steady_clock::now() < giveUp) model.closeTabOnceIdle(tty, giveUp);
               });
  });
}

WrapUpEngine::Probe AppModel::probe(const WrapUp& wrapUp) const {
  WrapUpEngine::Probe probe;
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

bool AppModel::endRemotely(const std::string& sessionId, bool immediately, Outcome done) {
  auto finish = [&](bool ok) {
    if (done) done(ok);
    return ok;
  };
  auto found = projects_.findSession(sessionId);
  if (!found) return finish(false);
  const auto& [project, session] = *found;
  if (immediately) return finish(endNow(*project, *session));
  // Under way only once "/abschluss" was typed: a confirmation nobody gave yet is started here.
  if (wrapUpEngine_.underWay(sessionId)) return finish(true);
  if (!session->tty) {
    session_->noteRemoteProblem(ActionTexts::noTerminalOf(session->server));
    return finish(false);
  }
  return wrapUpEngine_.startDocumenting(*session, project->name, std::move(done));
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
      session_->noteRemoteProblem(ActionTexts::serverNotConnected());
      return false;
    }
  } else if (Paths::isDemo() || !ownsProcess(session) || ::kill(session.pid, SIGTERM) != 0) {
    return false;
  }
  wrapUpEngine_.endedAtOnce(session, project.name);
  return true;
}

}  // namespace murvo
