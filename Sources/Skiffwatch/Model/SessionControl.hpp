#pragma once
// The one road by which the model acts on sessions: typing into them, bringing their tabs to the front, attaching
// local windows to servers' tmux sessions, starting or resuming Claude Code, and what went wrong on the way. Every
// call of the terminal runs on the terminal queue, one after another in the order asked for, and its outcome comes
// back to the main thread: the panel never waits for tmux. What the user asked for goes before the background scans
// waiting there (window layout, idle windows, tab titles). Session control also keeps what the terminals tab shows of
// the terminal windows: where each tab's window is and each session's last action.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <QObject>

#include "Base/SerialQueue.hpp"
#include "Platform/Screens.hpp"
#include "Platform/TerminalController.hpp"
#include "Skiffwatch/Model/Background.hpp"
#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/TerminalDetails.hpp"
#include "WayfellCore/Config.hpp"

namespace murvo {

class RemoteHub;
struct FeedResult;

class SessionControl : public QObject {
  Q_OBJECT

 public:
  // An action that reaches a terminal answers at once whether it was handed on, and tells how it ended through its
  // `done`, which is called exactly once on the main thread (before the action returns when it was refused at once).
  using Typed = std::function<void(const std::optional<std::string>& problem)>;  // none: typed
  using Outcome = std::function<void(bool ok)>;

  // What session control works with besides the servers and the terminal; each is set by the model that owns it.
  struct Hands {
    // The registry entry of the session's Claude Code while that process still runs here under its id; none when
    // it ended.
    std::function<std::optional<ClaudeSession>(const SessionItem& session)> ownProcess;
    // A reply was typed: the reply field it came from closes.
    std::function<void()> replySent;
    // The displays as they are now, for placing the terminal windows.
    std::function<std::vector<KeyedScreen>()> screens;
    // The git state of a project whose sessions the terminals tab shows.
    std::function<void(const std::string& path)> loadGit;
    // The idle windows that hold no Claude Code session were read.
    std::function<void(std::vector<TerminalController::IdleWindow> windows)> idleWindowsRead;
  };

  // `terminal`: none when there is no terminal backend.
  SessionControl(ModelContext& context, Hands hands, RemoteHub& remote, std::unique_ptr<TerminalController> terminal);

  // Where the views hear of changes.
  ModelContext& context() const { return context_; }

  // ---- Typing, focus and what went wrong ----
  // What a failed terminal call means for the user.
  static std::string terminalProblem(const TerminalError& error);
  // Types `text` and Enter into a session: into its tmux pane here while its Claude Code process still runs under
  // its pid (never while Claude Code holds a question other than a permission prompt open there, nor the user's
  // unsent text), or through its server's feed. Nothing when the text was handed on, else what went wrong as the
  // user reads it; a server's refusal is also kept in `remoteProblem`. A server's session counts as typed once its
  // feed took the text.
  std::optional<std::string> type(const std::string& text, const SessionItem& session, Typed done = {});
  // Types a slash command into a session that still runs; what went wrong otherwise (also told through `done`).
  // Here it is typed only while Claude Code waits at its empty prompt (else `done` hears why, which
  // `ClaudeScreen::waitsForUser` knows), its
  // own confirmation is answered, and `done` hears of success only once Claude Code shows the command taken.
  std::optional<std::string> typeCommand(const std::string& command, const SessionItem& session, Typed done = {});
  // Types a reply (trimmed) and says in a toast that it was sent or why not. `written`: when the user wrote it; a digit
  // written before the session's open approval request opened would answer that one, and is not typed.
  bool sendReply(const std::string& text, const SessionItem& session, const ProjectItem& project, Outcome done = {},
                 std::optional<Instant> written = std::nullopt);
  // Brings the session's tab to the front, or says in a toast why not.
  void focus(const SessionItem& session);
  // Opens a local window attached over ssh to a server's tmux session and remembers its tab.
  void attachTab(const ServerConfig& server, const std::string& tmuxSession);
  // The device of the local tab that shows the session: its own, or the tab attached to its server session.
  std::optional<std::string> localTTY(const SessionItem& session) const;
  // The last command for a server that could not be handed on, or reply without a tab, and when.
  const std::optional<std::pair<std::string, Instant>>& remoteProblem() const { return remoteProblem_; }
  void noteRemoteProblem(std::string problem);
  // What the last failed terminal call here meant for the user ("Terminal error: Terminal tab not found" before any).
  std::string terminalProblemText() const;

  // ---- Starting and resuming ----
  // Continues the folder's last conversation (when it has one) in a new session; here in a new terminal window, on
  // a server through its feed. `profileId` none: the project's profile.
  bool resume(const std::string& path, const std::optional<std::string>& profileId = std::nullopt, Outcome done = {});
  bool newSession(const std::string& path, const std::optional<std::string>& profileId = std::nullopt,
                  Outcome done = {});
  std::optional<StartProfile> profileWithId(const std::string& id) const;
  // The project's own profile when it has a choice (even one whose profile is gone), else the default one.
  std::optional<StartProfile> profileFor(const std::string& path) const;

  // ---- The terminal and its queue ----
  // The terminal to act on: none in demo mode or without a backend; `problem` then says why.
  TerminalController* live(std::string* problem = nullptr);
  // Runs `call(TerminalController&)` on the terminal queue and hands its result to `apply(SessionControl&, Result)` on
  // the main thread; a call that could not run gives a failed result. A user's action (`Place::ahead`) runs after
  // the call under way and the actions asked for before it; a background scan (`Place::last`) after every call.
  template <class Call, class Apply>
  void onTerminal(Call call, Apply apply, SerialQueue::Place place = SerialQueue::Place::ahead);
  // The terminal learns the sessions' processes (where their tabs are) whenever they change.
  void followProcesses(const std::vector<ClaudeSession>& sessions);
  // A terminal call is under way or its outcome not yet applied.
  bool hasPendingWork() const { return pending_ > 0; }
  // The tab's shell waits again: what ran in it has ended. Runs on the terminal queue.
  static TerminalResult<bool> shellWaitsIn(TerminalController& terminal, const std::string& tty);

  // ---- What the terminals tab shows of the terminal windows ----
  // Each local tab's window and display, by terminal device.
  const std::map<std::string, TerminalWindowInfo>& windows() const { return windows_; }
  // Each session's last action, by session id.
  const std::map<std::string, std::string>& lastActions() const { return lastActions_; }
  // Reads the windows, the idle windows and the last actions again behind the terminal calls waiting, unless a
  // read is under way; publishes what changed.
  void refreshTerminalDetails();

 private:
  void toast(std::string text) { context_.toast(std::move(text)); }
  // The completion of a command handed to a server's feed: what the server refused is told in a toast.
  std::function<void(const FeedResult&)> toastIfRefused();
  void focusRemote(const SessionItem& session, const std::string& server);
  struct CommandWatch;
  // Looks at the screen after a typed command until Claude Code shows it taken, answering its question once.
  void followCommand(std::shared_ptr<CommandWatch> watch);
  bool start(const std::string& path, const std::optional<std::string>& profileId, bool resume, Outcome done);
  bool startLocal(const std::string& path, const std::optional<StartProfile>& profile, bool resume, Outcome done);
  struct StartWatch;
  // Looks at the tab of a start until Claude Code's session shows up in it; when the tab's shell waits again before
  // that (the command was not found, or it ended at once), tells the user with what the shell said.
  void followStart(std::shared_ptr<StartWatch> watch);
  bool hasSessionIn(const std::string& tty) const;
  // A server's start counts as done once its feed took the command; the server's refusal comes later as a toast.
  bool startRemote(const std::string& server, const std::string& path, const std::vector<std::string>& arguments,
                   bool resume, Outcome done);

  // Publishes the details read unless they are what is shown already.
  void applyTerminalDetails(TerminalDetails details);

  ModelContext& context_;
  Hands hands_;
  RemoteHub& remote_;
  std::unique_ptr<TerminalController> terminal_;
  std::map<std::string, AttachedTab> remoteTabs_;  // by "<server>|<tmux session>"
  std::optional<std::pair<std::string, Instant>> remoteProblem_;
  std::optional<std::string> lastTerminalProblem_;
  std::vector<pid_t> sessionProcesses_;  // as the terminal last learnt them
  int pending_ = 0;
  std::map<std::string, TerminalWindowInfo> windows_;
  std::map<std::string, std::string> lastActions_;
  bool detailsRunning_ = false;
  // A tmux that does not answer holds up only the terminal's own calls, and those only up to their time-out.
  // Declared last, so it stops (and joins) before the terminal goes.
  SerialQueue queue_{"wayfell.terminal"};
};

namespace detail {
template <class Result>
Result failedTerminalCall() {
  TerminalError error{TerminalError::Kind::failed, "terminal", ""};
  if constexpr (std::is_same_v<Result, std::optional<TerminalError>>) return error;
  else return Result{{}, error};
}
}  // namespace detail

template <class Call, class Apply>
void SessionControl::onTerminal(Call call, Apply apply, SerialQueue::Place place) {
  using Result = std::invoke_result_t<Call&, TerminalController&>;
  ++pending_;
  runInBackground(
      queue_, this, [terminal = terminal_.get(), call = std::move(call)]() mutable { return call(*terminal); },
      [apply](SessionControl& control, Result&& result) mutable {
        --control.pending_;
        apply(control, std::move(result));
      },
      [apply](SessionControl& control) mutable {
        --control.pending_;
        apply(control, detail::failedTerminalCall<Result>());
      },
      place);
}

}  // namespace murvo
