// Typing into sessions, bringing their tabs to the front, attaching a local window to a server's tmux session, the
// terminal queue, the texts that say what went wrong, and the terminal windows' details the terminals tab shows.
#include "Skiffwatch/Model/SessionControl.hpp"

#include <algorithm>
#include <chrono>

#include <QTimer>

#include "Base/System.hpp"
#include "Base/Text.hpp"
#include "Skiffwatch/Model/ActionTexts.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/ClaudeScreen.hpp"
#include "WayfellCore/ClaudeTyping.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProcessUtil.hpp"
#include "WayfellCore/Stores.hpp"

namespace murvo {

namespace {

using ActionTexts::runsOnServerWithoutTmux;
using ActionTexts::serverNotConnected;
using ActionTexts::terminalTabNotFound;

using namespace std::chrono_literals;

constexpr auto commandLook = 200ms;     // between two looks at a typed command's screen
constexpr auto commandShowLimit = 10s;  // Claude Code shows a command it took, or its question, well within this

// What a look at the screen after a typed command found.
enum class CommandSeen { nothingYet, answered, taken, ended };

// Why nothing is typed into a session whose Claude Code ended, here perhaps with its pid taken by another program.
std::string noLongerRunning() { return L("Session läuft nicht mehr", "Session no longer running"); }

// Why nothing is typed for `process` now: it ended, or it was suspended or sent to the background and another program
// (perhaps another session, at the same prompt) has its terminal.
std::optional<std::string> whyNotTypedFor(const ClaudeSession& process) {
  if (!ClaudeSessionReader::isItsProcess(process)) return noLongerRunning();
  if (ProcessUtil::leftItsTerminal(process.pid))
    return L("Claude Code ist in seinem Terminal nicht im Vordergrund",
             "Claude Code isn't in the foreground of its terminal");
  return std::nullopt;
}

// Types the line where Claude Code's screen shows it takes one (why not, else), the one way a line reaches it.
// `process` is checked when the terminal's turn comes: the session may have ended while the calls before ran, and
// another session taken over its pane.
TerminalResult<std::optional<std::string>> typeUnlessAsked(TerminalController& terminal, const std::string& tty,
                                                           const std::string& text, const ClaudeSession& process) {
  if (auto why = whyNotTypedFor(process)) return {*why, std::nullopt};
  std::optional<TerminalError> error;
  ClaudeTyping::Pane pane{[&]() -> std::optional<std::string> {
                            auto shown = terminal.screen(tty);
                            if (!shown.ok()) error = shown.error;
                            return shown.ok() ? std::optional(std::move(shown.value)) : std::nullopt;
                          },
                          [&] {
                            error = terminal.type(tty, text);
                            return !error;
                          }};
  auto typing = ClaudeTyping::typeLine(pane, text);
  if (typing.outcome == ClaudeTyping::Outcome::refused) return {typing.refusal, std::nullopt};
  return {std::nullopt, error};
}

using ScreenWithHistory = TerminalController::ScreenWithHistory;

ClaudeScreen::PaneText paneText(const ScreenWithHistory& read) { return {read.history, read.screen}; }

// What typing a command at Claude Code's prompt found: the pane it was typed on, or why nothing was typed.
struct TypedCommand {
  std::optional<ScreenWithHistory> before;
  std::string refused;
};

// Types the command while Claude Code waits at its empty prompt, and `process` still runs (as for a line).
TerminalResult<TypedCommand> typeAtPrompt(TerminalController& terminal, const std::string& tty,
                                          const ClaudeScreen::Command& command, const ClaudeSession& process) {
  if (auto why = whyNotTypedFor(process)) return {{std::nullopt, *why}, std::nullopt};
  auto shown = terminal.screenWithHistory(tty);
  if (!shown.ok()) return {{}, shown.error};
  if (auto refused = ClaudeScreen::commandRefused(ClaudeScreen::view(shown.value.screen)))
    return {{std::nullopt, *refused}, std::nullopt};
  if (auto error = terminal.type(tty, command.text)) return {{}, error};
  return {{std::move(shown.value), ""}, std::nullopt};
}

// Whether the command shows taken since the pane it was typed on; its question is answered when `answer` allows,
// and only while `process` still runs there.
TerminalResult<CommandSeen> lookAtCommand(TerminalController& terminal, const std::string& tty,
                                          const ClaudeScreen::Command& command, const ScreenWithHistory& before,
                                          bool answer, const ClaudeSession& process) {
  auto shown = terminal.screenWithHistory(tty);
  if (!shown.ok()) return {CommandSeen::nothingYet, shown.error};
  if (ClaudeScreen::taken(paneText(before), paneText(shown.value), command)) return {CommandSeen::taken, std::nullopt};
  if (!ClaudeSessionReader::isItsProcess(process)) return {CommandSeen::ended, std::nullopt};
  if (!answer || !ClaudeScreen::asks(shown.value.screen, command) || ProcessUtil::leftItsTerminal(process.pid))
    return {CommandSeen::nothingYet, std::nullopt};
  if (auto error = terminal.press(tty, command.answer)) return {CommandSeen::nothingYet, error};
  return {CommandSeen::answered, std::nullopt};
}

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

SessionControl::SessionControl(ModelContext& context, Hands hands, RemoteHub& remote,
                               std::unique_ptr<TerminalController> terminal)
    : context_(context), hands_(std::move(hands)), remote_(remote), terminal_(std::move(terminal)) {}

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
    case Kind::busy:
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

TerminalResult<bool> SessionControl::shellWaitsIn(TerminalController& terminal, const std::string& tty) {
  auto idle = terminal.idleWindows();
  if (!idle.ok()) return {false, idle.error};
  bool waits = std::any_of(idle.value.begin(), idle.value.end(), [&](const TerminalController::IdleWindow& window) {
    return std::find(window.ttys.begin(), window.ttys.end(), tty) != window.ttys.end();
  });
  return {waits, std::nullopt};
}

void SessionControl::followProcesses(const std::vector<ClaudeSession>& sessions) {
  if (!terminal_) return;
  std::vector<pid_t> pids;
  for (const ClaudeSession& session : sessions)
    if (session.pid > 0) pids.push_back(session.pid);
  std::sort(pids.begin(), pids.end());
  if (pids == sessionProcesses_) return;
  sessionProcesses_ = pids;
  // Read at once, while they run: a session ended right after it was seen still has its tab found (and closed)
  // where it ran; the actions waiting look for the sessions' tabs with it.
  terminal_->setSessionProcesses(pids);
}

std::function<void(const FeedResult&)> SessionControl::toastIfRefused() {
  return [self = QPointer<SessionControl>(this)](const FeedResult& result) {
    if (self && !result.ok) self->toast(result.message);
  };
}

std::optional<std::string> SessionControl::type(const std::string& text, const SessionItem& session, Typed done) {
  auto finish = [done = std::move(done)](const std::optional<std::string>& problem) {
    if (done) done(problem);
    return problem;
  };
  if (session.server) {
    auto command = FeedCommand::forProcess(FeedCommand::Kind::send, session.id, session.pid, text);
    bool handedOn = remote_.send(command, *session.server, toastIfRefused());
    if (handedOn) return finish(std::nullopt);
    noteRemoteProblem(serverNotConnected());
    return finish(serverNotConnected());
  }
  std::string problem;
  if (!live(&problem)) return finish(lastTerminalProblem_ = problem);
  if (!session.tty) return finish(lastTerminalProblem_ = terminalTabNotFound());
  // The tab was found through the session's pid: another program that holds the pid now has a pane of its own.
  auto process = hands_.ownProcess(session);
  if (!process) return finish(lastTerminalProblem_ = noLongerRunning());
  onTerminal([tty = *session.tty, text, process = *process](
                 TerminalController& terminal) { return typeUnlessAsked(terminal, tty, text, process); },
             [finish](SessionControl& control, const TerminalResult<std::optional<std::string>>& refused) {
               // The phone hears why, as the user does.
               if (refused.error) finish(control.lastTerminalProblem_ = terminalProblem(*refused.error));
               else if (refused.value) finish(control.lastTerminalProblem_ = refused.value);
               else finish(std::nullopt);
             });
  return std::nullopt;
}

struct SessionControl::CommandWatch {
  std::string tty;
  ClaudeScreen::Command command;
  Typed done;
  ScreenWithHistory before;  // the pane it was typed on
  ClaudeSession process;     // the session's Claude Code, which alone may get the answer to its question
  bool answered = false;     // its question is answered once, never again: a second key would land at the prompt
  std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + commandShowLimit;
};

void SessionControl::followCommand(std::shared_ptr<CommandWatch> watch) {
  ++pending_;  // the next look is work under way
  QTimer::singleShot(commandLook, this, [this, watch] {
    --pending_;
    onTerminal(
        [tty = watch->tty, command = watch->command, before = watch->before, answer = !watch->answered,
         process = watch->process](TerminalController& terminal) {
          return lookAtCommand(terminal, tty, command, before, answer, process);
        },
        [watch](SessionControl& control, const TerminalResult<CommandSeen>& seen) {
          if (seen.error) return watch->done(terminalProblem(*seen.error));
          if (seen.value == CommandSeen::taken) return watch->done(std::nullopt);
          if (seen.value == CommandSeen::ended) return watch->done(noLongerRunning());
          watch->answered = watch->answered || seen.value == CommandSeen::answered;
          if (std::chrono::steady_clock::now() >= watch->until)
            return watch->done(ActionTexts::commandNotShown(watch->command.text));
          control.followCommand(watch);
        });
  });
}

void SessionControl::noteRemoteProblem(std::string problem) { remoteProblem_ = {std::move(problem), context_.now()}; }

std::string SessionControl::terminalProblemText() const {
  return lastTerminalProblem_.value_or(L("Terminal-Fehler: ", "Terminal error: ") + terminalTabNotFound());
}

std::optional<std::string> SessionControl::typeCommand(const std::string& command, const SessionItem& session,
                                                       Typed done) {
  // Every refusal is the terminal's last problem, as the phone reads it; a server's goes through `type`.
  auto told = [this, done = std::move(done)](const std::optional<std::string>& problem) {
    if (problem) lastTerminalProblem_ = problem;
    if (done) done(problem);
  };
  auto refuse = [&](const std::string& problem) {
    told(problem);
    return problem;
  };
  if (!session.tty) return refuse(terminalTabNotFound());
  // Its tab may hold a shell by now, which would run the command's words.
  if (session.server) {
    if (!remote_.session(session.id, session.pid, *session.server)) return refuse(noLongerRunning());
    return type(command, session, [told](const std::optional<std::string>& problem) { told(problem); });
  }
  auto process = hands_.ownProcess(session);
  if (!process) return refuse(noLongerRunning());
  std::string problem;
  if (!live(&problem)) return refuse(problem);
  auto watch = std::make_shared<CommandWatch>();
  watch->tty = *session.tty;
  watch->command = ClaudeScreen::command(command);
  watch->process = *process;
  watch->done = std::move(told);
  onTerminal([tty = watch->tty, command = watch->command, process = *process](
                 TerminalController& terminal) { return typeAtPrompt(terminal, tty, command, process); },
             [watch](SessionControl& control, const TerminalResult<TypedCommand>& typed) {
               if (typed.error) return watch->done(terminalProblem(*typed.error));
               if (!typed.value.before) return watch->done(typed.value.refused);
               watch->before = *typed.value.before;
               control.followCommand(watch);
             });
  return std::nullopt;
}

void SessionControl::focus(const SessionItem& session) {
  if (session.server) return focusRemote(session, *session.server);
  std::string problem;
  if (!live(&problem)) return toast(problem);
  if (!session.tty) return toast(terminalTabNotFound());
  // A session that ended since the list was read left its terminal, which another program may hold by now.
  if (!hands_.ownProcess(session)) return toast(noLongerRunning());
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
  // The server makes the session's window the tmux session's current one first: a tmux session may hold other
  // windows, and the tab attached to it shows its current window, now or once it is attached.
  remote_.send(FeedCommand::forProcess(FeedCommand::Kind::focus, session.id, session.pid), server, toastIfRefused());
  auto tab = remoteTabs_.find(attachKey(config->id, *session.tmuxSession));
  if (tab == remoteTabs_.end() || !live()) return attachTab(*config, *session.tmuxSession);
  // The tab attached before may have been closed since, its device given to another tab, or its shell waits
  // again: its ssh ended with the connection, or with the server's tmux session, whose name a later session may
  // have taken. Then a new one is attached.
  onTerminal(
      [tab = tab->second](TerminalController& terminal) -> std::optional<TerminalError> {
        if (attachedTabGone(terminal, tab) || shellWaitsIn(terminal, tab.tty).value)
          return TerminalError{TerminalError::Kind::tabNotFound, "ssh", tab.tty + " no longer attached"};
        return terminal.focus(tab.tty);
      },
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
      [command, tmuxSession](TerminalController& terminal) -> TerminalResult<AttachedTab> {
        auto opened = terminal.open(command, std::nullopt, tmuxSession);
        if (!opened.ok()) return {{}, opened.error};
        auto since = terminal.tabOpened(opened.value);
        return {{opened.value, since.value}, since.error};
      },
      [key = attachKey(server.id, tmuxSession)](SessionControl& control, const TerminalResult<AttachedTab>& attached) {
        if (!attached.ok()) return control.toast(terminalProblem(*attached.error));
        control.remoteTabs_[key] = attached.value;
      });
}

std::optional<std::string> SessionControl::localTTY(const SessionItem& session) const {
  if (!session.server) return session.tty;
  if (!session.tmuxSession) return std::nullopt;
  auto tab = remoteTabs_.find(attachKey(*session.server, *session.tmuxSession));
  if (tab == remoteTabs_.end()) return std::nullopt;
  return tab->second.tty;
}

bool SessionControl::sendReply(const std::string& text, const SessionItem& session, const ProjectItem& project,
                               Outcome done, std::optional<Instant> written) {
  std::string reply = Text::trimWhitespaceAndNewlines(text);
  if (reply.empty() || !session.tty) {
    if (session.server) noteRemoteProblem(runsOnServerWithoutTmux());
    else if (!session.tty) lastTerminalProblem_ = terminalTabNotFound();
    if (done) done(false);
    return false;
  }
  if (written && session.state == LiveState::permission && session.since &&
      ClaudeScreen::answersANewerPrompt(reply, *written, *session.since)) {
    lastTerminalProblem_ = ClaudeScreen::newerPrompt();
    toast(*lastTerminalProblem_);
    if (done) done(false);
    return false;
  }
  QPointer<SessionControl> self(this);
  std::string sent = L("An " + project.name + " gesendet", "Sent to " + project.name);
  // Claude Code keeps a text typed at its permission prompt until the prompt is answered.
  if (session.state == LiveState::permission && !ClaudeScreen::picksPromptOption(reply))
    sent += L(" \u2013 wartet, bis die Freigabe beantwortet ist (\u201E1\u201C gibt frei)",
              " \u2013 it waits until the approval is answered (\u201C1\u201D approves)");
  auto refused = type(reply, session, [self, sent, done = std::move(done)](const std::optional<std::string>& problem) {
    if (!self) return;
    if (problem) {
      self->toast(*problem);
    } else {
      self->toast(sent);
      self->hands_.replySent();
    }
    if (done) done(!problem);
  });
  return !refused;
}

void SessionControl::refreshTerminalDetails() {
  if (detailsRunning_ || Paths::isDemo() || !terminal_) return;
  detailsRunning_ = true;
  std::set<std::string> claudeTerminals;
  std::vector<SessionRef> sessions;
  for (const ProjectItem& item : context_.items()) {
    if (item.sessions.empty()) continue;
    if (!item.isServerProject()) hands_.loadGit(item.path);
    for (const SessionItem& session : item.sessions) {
      sessions.push_back({session.id, session.cwd});
      if (auto tty = localTTY(session)) claudeTerminals.insert(*tty);
    }
  }
  ++pending_;
  runInBackground(
      queue_, this,
      [terminal = terminal_.get(), screens = hands_.screens(), claudeTerminals, sessions, attached = remoteTabs_] {
        return readTerminalDetails(*terminal, screens, claudeTerminals, sessions, attached);
      },
      [](SessionControl& control, TerminalDetails&& details) {
        --control.pending_;
        control.applyTerminalDetails(std::move(details));
      },
      [](SessionControl& control) {
        --control.pending_;
        control.detailsRunning_ = false;
      });
}

void SessionControl::applyTerminalDetails(TerminalDetails details) {
  // A server session whose tab is gone has no local window: it is attached anew when focused.
  for (const auto& [key, gone] : details.goneAttachedTabs) {
    auto tab = remoteTabs_.find(key);
    if (tab != remoteTabs_.end() && tab->second == gone) remoteTabs_.erase(tab);
  }
  if (!details.goneAttachedTabs.empty()) context_.publish(ModelValue::windows);
  context_.publishIfChanged(windows_, std::move(details.windows), ModelValue::windows);
  context_.publishIfChanged(lastActions_, std::move(details.lastActions), ModelValue::lastActions);
  hands_.idleWindowsRead(std::move(details.idleWindows));
  detailsRunning_ = false;
}

}  // namespace murvo
