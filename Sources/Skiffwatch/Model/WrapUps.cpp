// Ending a session from the application: the model's side of the wrap-up engine (what a session's probe shows,
// closing its tab) and the phone's documented or immediate end.
#include <algorithm>

#include <QPointer>

#include "Skiffwatch/Model/ActionTexts.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/AppModel.inc"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProcessUtil.hpp"
#include "WayfellCore/Stores.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

// The shell takes the tab back a moment after the ended program: it reaps it, and may still run what follows it
// in the tab's command line. The tab is tried this long after the end, and again as often while it is busy, for
// at most `closeBound`.
constexpr auto closeDelay = 800ms;
constexpr auto closeBound = 10s;

}  // namespace

WrapUpEngine::Hands AppModel::wrapUpHands() {
  WrapUpEngine::Hands hands;
  hands.type = [this](const std::string& command, const WrapUp& wrapUp, SessionControl::Typed done) {
    SessionItem session{.id = wrapUp.sessionId, .pid = wrapUp.pid, .tty = wrapUp.tty, .server = wrapUp.server};
    return session_->type(command, session, std::move(done));
  };
  hands.probe = [this](const WrapUp& wrapUp) { return probe(wrapUp); };
  hands.closeTab = [this](const std::string& tty, std::uint64_t processStarted) {
    closeTabOnceIdle(tty, processStarted, std::chrono::steady_clock::now() + closeBound);
  };
  return hands;
}

void AppModel::closeTabOnceIdle(const std::string& tty, std::uint64_t processStarted,
                                std::chrono::steady_clock::time_point giveUp) {
  QTimer::singleShot(closeDelay, this, [this, tty, processStarted, giveUp] {
    if (!session_->live()) return;
    // Only Claude's own tab, and only once nothing else runs in it; what the user keeps there stays.
    onTerminal([tty, processStarted](TerminalController& terminal) { return terminal.closeTab(tty, processStarted); },
               [tty, processStarted, giveUp](AppModel& model, const std::optional<TerminalError>& error) {
                 bool busy = error && error->kind == TerminalError::Kind::busy;
                 if (busy && std::chrono::steady_clock::now() < giveUp)
                   model.closeTabOnceIdle(tty, processStarted, giveUp);
               });
  });
}

WrapUpEngine::Probe AppModel::probe(const WrapUp& wrapUp) const {
  WrapUpEngine::Probe probe;
  if (wrapUp.server) {
    auto session = remote_->session(wrapUp.sessionId, wrapUp.pid, *wrapUp.server);
    // A session missing from the state of a server that is not connected may still run there.
    probe.alive = session.has_value() || !remote_->isConnected(*wrapUp.server);
    if (session) {
      probe.busy = session->busy;
      if (session->statusDate) probe.statusDate = toInstant(*session->statusDate);
    }
    probe.live = remote_->live(wrapUp.sessionId, *wrapUp.server);
    return probe;
  }
  auto entry = std::find_if(sessions_.begin(), sessions_.end(), [&](const ClaudeSession& s) {
    return s.sessionId == wrapUp.sessionId && s.pid == wrapUp.pid;
  });
  if (entry != sessions_.end()) {
    probe.alive = true;
    probe.busy = entry->isBusy();
    probe.statusDate = entry->statusDate();
  } else {
    probe.alive = ProcessUtil::stillRuns(wrapUp.pid, wrapUp.processStarted);
  }
  if (auto live = lives_.find(wrapUp.sessionId); live != lives_.end()) probe.live = live->second;
  return probe;
}

bool AppModel::endRemotely(const std::string& projectPath, const std::string& sessionId, bool immediately,
                           Outcome done) {
  auto finish = [&](bool ok) {
    if (done) done(ok);
    return ok;
  };
  auto found = projects_.findSession(projectPath, sessionId);
  if (!found) return finish(false);
  const auto& [project, session] = *found;
  if (immediately) return finish(endNow(*project, *session));
  // Under way only once "/abschluss" was typed: a confirmation nobody gave yet is started here.
  if (wrapUpEngine_.underWay(sessionKey(*session))) return finish(true);
  if (!session->tty) {
    session_->noteRemoteProblem(ActionTexts::noTerminalOf(session->server));
    return finish(false);
  }
  return wrapUpEngine_.startDocumenting(*session, project->name, std::move(done));
}

const ClaudeSession* AppModel::registryEntryOf(const SessionItem& session) const {
  if (session.pid <= 0 || !ProcessUtil::looksLikeClaude(session.pid)) return nullptr;
  for (const ClaudeSession& entry : sessions_) {
    if (entry.sessionId == session.id && entry.pid == session.pid) return &entry;
  }
  return nullptr;
}

std::optional<ClaudeSession> AppModel::ownProcess(const SessionItem& session) const {
  const ClaudeSession* entry = registryEntryOf(session);
  if (!entry || !ClaudeSessionReader::isItsProcess(*entry)) return std::nullopt;
  return *entry;
}

bool AppModel::endNow(const ProjectItem& project, const SessionItem& session) {
  std::uint64_t processStarted = 0;
  if (session.server) {
    QPointer<AppModel> self(this);
    auto answered = [self](const FeedResult& result) {
      if (self && !result.ok) self->session_->noteRemoteProblem(result.message);
    };
    auto kill = FeedCommand::forProcess(FeedCommand::Kind::kill, session.id, session.pid);
    if (!remote_->send(kill, *session.server, answered)) {
      session_->noteRemoteProblem(ActionTexts::serverNotConnected());
      return false;
    }
  } else {
    const ClaudeSession* entry = Paths::isDemo() ? nullptr : registryEntryOf(session);
    // Read before the end: the process's start tells its tab from one opened later on the same device.
    auto process = entry ? ProcessUtil::kinfo(entry->pid) : std::nullopt;
    if (!entry || ClaudeSessionReader::terminate(*entry).outcome != ProcessUtil::SignalResult::Outcome::sent)
      return false;
    processStarted = process ? process->startTicks : 0;
  }
  wrapUpEngine_.endedAtOnce(session, project.name, processStarted);
  return true;
}

}  // namespace murvo
