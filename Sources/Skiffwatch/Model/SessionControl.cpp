// Typing into sessions, bringing their tabs to the front, attaching a local window to a server's tmux session, the
// terminal queue, and the texts that say what went wrong.
#include "Skiffwatch/Model/SessionControl.hpp"

#include <algorithm>

#include "Base/System.hpp"
#include "Base/Text.hpp"
#include "Skiffwatch/Model/ActionTexts.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {

namespace {

using ActionTexts::runsOnServerWithoutTmux;
using ActionTexts::serverNotConnected;
using ActionTexts::terminalTabNotFound;

std::string attachKey(const std::string& server, const std::string& tmuxSession) { return server + "|" + tmuxSession; }

// A name that a server's feed gives a tmux session goes into the ssh command line only when it is a plain word.
bool isPlainSessionName(const std::string& name) {
  auto plain = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  };
  return !name.empty() && std::all_of(name.begin(), name.end(), plain);
}

}  // namespace

SessionControl::SessionControl(Hands hands, RemoteHub& remote, std::unique_ptr<TerminalController> terminal)
    : hands_(std::move(hands)), remote_(remote), terminal_(std::move(terminal)) {}

std::string SessionControl::terminalProblem(const TerminalError& error) {
  using Kind = TerminalError::Kind;
  auto terminalError = [](const std::string& what) { return L("Terminal-Fehler: ", "Terminal error: ") + what; };
  switch (error.kind) {
    case Kind::tabNotFound:
      return terminalError(terminalTabNotFound());
    case Kind::notInTmux:
      return L("Session läuft nicht in tmux – Antworten nur dort möglich",
               "Session isn't running in tmux – replies need tmux");
    case Kind::unavailable:
      if (error.call.starts_with("tmux"))
        return L("tmux fehlt (z. B. sudo apt install tmux)", "tmux is missing (e.g. sudo apt install tmux)");
      return terminalError(error.call + ": " + error.detail);
    case Kind::refused:
      return L("tmux verweigert den Zugriff (der Server gehört einem anderen Benutzer)",
               "tmux refuses access (its server belongs to another user)");
    case Kind::timedOut:
      return terminalError(error.call + L(" antwortet nicht", " does not answer"));
    case Kind::failed:
      break;
  }
  return terminalError(error.detail.empty() ? error.call : error.detail);
}

TerminalController* SessionControl::live(std::string* problem) {
  if (Paths::isDemo()) {
    if (problem) *problem = L("Demo-Modus: keine Terminal-Aktionen", "Demo mode: no terminal actions");
    return nullptr;
  }
  if (!terminal_ && problem) *problem = L("Kein Terminal verfügbar", "No terminal available");
  return terminal_.get();
}

void SessionControl::followProcesses(const std::vector<ClaudeSession>& sessions) {
  if (!terminal_) return;
  std::vector<pid_t> pids;
  for (const ClaudeSession& session : sessions)
    if (session.pid > 0) pids.push_back(session.pid);
  std::sort(pids.begin(), pids.end());
  if (pids == sessionProcesses_) return;
  sessionProcesses_ = pids;
  // The actions waiting look for the sessions' tabs with it.
  queue_.post([terminal = terminal_.get(), pids] { terminal->setSessionProcesses(pids); }, SerialQueue::Place::ahead);
}

std::optional<std::string> SessionControl::type(const std::string& text, const std::string& sessionId,
                                                const std::string& tty, const std::optional<std::string>& server,
                                                Typed done) {
  auto finish = [done = std::move(done)](const std::optional<std::string>& problem) {
    if (done) done(problem);
    return problem;
  };
  if (server) {
    QPointer<SessionControl> self(this);
    FeedCommand command(FeedCommand::Kind::send, sessionId, text);
    bool handedOn = remote_.send(command, *server, [self](const FeedResult& result) {
      if (self && !result.ok) self->toast(result.message);
    });
    if (handedOn) return finish(std::nullopt);
    noteRemoteProblem(serverNotConnected());
    return finish(serverNotConnected());
  }
  std::string problem;
  if (!live(&problem)) return finish(lastTerminalProblem_ = problem);
  onTerminal([tty, text](TerminalController& terminal) { return terminal.type(tty, text); },
             [finish](SessionControl& control, const std::optional<TerminalError>& error) {
               if (error) finish(control.lastTerminalProblem_ = terminalProblem(*error));
               else finish(std::nullopt);
             });
  return std::nullopt;
}

void SessionControl::noteRemoteProblem(std::string problem) { remoteProblem_ = {std::move(problem), hands_.now()}; }

std::string SessionControl::terminalProblemText() const {
  return lastTerminalProblem_.value_or(L("Terminal-Fehler: ", "Terminal error: ") + terminalTabNotFound());
}

bool SessionControl::stillRuns(const SessionItem& session) const {
  if (session.server) return remote_.session(session.id, *session.server).has_value();
  return hands_.ownsProcess(session);
}

std::optional<std::string> SessionControl::typeCommand(const std::string& command, const SessionItem& session,
                                                       Typed done) {
  auto refuse = [&](const std::string& problem) {
    if (done) done(problem);
    return problem;
  };
  if (!session.tty) return refuse(terminalTabNotFound());
  // Its tab may hold a shell by now, which would run the command's words.
  if (!stillRuns(session)) return refuse(L("Session läuft nicht mehr", "Session is no longer running"));
  return type(command, session.id, *session.tty, session.server, std::move(done));
}

void SessionControl::focus(const SessionItem& session) {
  if (session.server) return focusRemote(session, *session.server);
  std::string problem;
  if (!live(&problem)) return toast(problem);
  if (!session.tty) return toast(terminalTabNotFound());
  onTerminal([tty = *session.tty](TerminalController& terminal) { return terminal.focus(tty); },
             [](SessionControl& control, const std::optional<TerminalError>& error) {
               if (!error) return;
               // A session outside tmux whose window could not be found is as lost as a closed tab.
               bool lost =
                   error->kind == TerminalError::Kind::tabNotFound || error->kind == TerminalError::Kind::notInTmux;
               control.toast(lost ? terminalTabNotFound() : terminalProblem(*error));
             });
}

void SessionControl::focusRemote(const SessionItem& session, const std::string& server) {
  auto config = remote_.server(server);
  if (!config) return toast(serverNotConnected());
  if (!session.tmuxSession) return toast(runsOnServerWithoutTmux());
  auto tab = remoteTabs_.find(attachKey(config->id, *session.tmuxSession));
  if (tab == remoteTabs_.end() || !live()) return attachTab(*config, *session.tmuxSession);
  // The tab attached before may have been closed since: then a new one is attached.
  onTerminal([tty = tab->second](TerminalController& terminal) { return terminal.focus(tty); },
             [config = *config, tmuxSession = *session.tmuxSession](SessionControl& control,
                                                                    const std::optional<TerminalError>& error) {
               if (error) control.attachTab(config, tmuxSession);
             });
}

void SessionControl::attachTab(const ServerConfig& server, const std::string& tmuxSession) {
  if (!isPlainSessionName(tmuxSession)) {
    return toast(L("Der Server nennt eine ungültige tmux-Session", "The server names an invalid tmux session"));
  }
  std::string problem;
  if (!live(&problem)) return toast(problem);
  // "--" ends ssh's options: a host from the settings is never read as one.
  std::string command =
      "ssh -t -- " + System::shellWord(server.host) + " " + System::shellWord("tmux attach -t =" + tmuxSession);
  onTerminal(
      [command, tmuxSession](TerminalController& terminal) {
        return terminal.open(command, std::nullopt, tmuxSession);
      },
      [key = attachKey(server.id, tmuxSession)](SessionControl& control, const TerminalResult<std::string>& opened) {
        if (!opened.ok()) return control.toast(terminalProblem(*opened.error));
        control.remoteTabs_[key] = opened.value;
      });
}

std::optional<std::string> SessionControl::localTTY(const SessionItem& session) const {
  if (!session.server) return session.tty;
  if (!session.tmuxSession) return std::nullopt;
  auto tab = remoteTabs_.find(attachKey(*session.server, *session.tmuxSession));
  if (tab == remoteTabs_.end()) return std::nullopt;
  return tab->second;
}

bool SessionControl::sendReply(const std::string& text, const SessionItem& session, const ProjectItem& project,
                               Outcome done) {
  std::string reply = Text::trimWhitespaceAndNewlines(text);
  if (reply.empty() || !session.tty) {
    if (session.server) noteRemoteProblem(runsOnServerWithoutTmux());
    if (done) done(false);
    return false;
  }
  QPointer<SessionControl> self(this);
  auto refused = type(reply, session.id, *session.tty, session.server,
                      [self, name = project.name, done = std::move(done)](const std::optional<std::string>& problem) {
                        if (!self) return;
                        if (problem) {
                          self->toast(*problem);
                        } else {
                          self->toast(L("An " + name + " gesendet", "Sent to " + name));
                          self->hands_.replySent();
                        }
                        if (done) done(!problem);
                      });
  return !refused;
}

}  // namespace murvo
