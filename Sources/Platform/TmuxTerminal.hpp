#pragma once
// The terminal on tmux. A window is a tmux session, a tab the pane that a program (Claude Code) runs in, numbered by
// its tmux window from 1 in index order, a tab's device its pane's tty; a tab is idle only while it waits in an
// interactive shell with nothing started from it. Tabs are looked for on the user's default server and on the
// servers that the sessions' processes run under (`tmux -L work`). The user sees a session in a terminal emulator
// window attached to it, found on the X display by the title that tmux gives it; each session's bounds are also
// kept as its option "@murvo_bounds", so that a layout reads back without a display. A window named by
// `setTitles` keeps the name it gave and how it was named before as its options "@murvo_title",
// "@murvo_title_before" and "@murvo_title_auto", so that `restoreTitles` can undo it. Calls run one at a time;
// "no server running" means no windows. A server that did not answer in time is not asked again for a while: the
// calls for it fail at once meanwhile, and the first one after that asks again (briefly).
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Base/Tmux.hpp"
#include "Platform/TerminalController.hpp"

namespace murvo {

class X11Windows;

class TmuxTerminal final : public TerminalController {
 public:
  struct Options {
    // The emulator's program and its arguments; "-e" and the command that attaches the session follow.
    std::vector<std::string> emulator = systemEmulator();
    std::chrono::milliseconds timeout{5000};    // for each tmux call
    std::chrono::milliseconds titleWait{2000};  // for a window to show the title that tmux gives it
    // How long a server that did not answer is left alone, and how long it then gets to answer again.
    std::chrono::milliseconds silenceRetry{5000};
    std::chrono::milliseconds retryTimeout{1000};
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
  };
  // The system's terminal emulator: x-terminal-emulator, else xterm.
  static std::vector<std::string> systemEmulator();
  // The emulator the setting "terminalApp" names: "Terminal" (or nothing) is the system's, anything else the
  // program of that name, taken whole as one word.
  static std::vector<std::string> emulatorFor(const std::string& terminalApp);

  TmuxTerminal();
  explicit TmuxTerminal(Options options);
  ~TmuxTerminal() override;

  TerminalResult<std::string> open(const std::string& commandLine, const std::optional<std::string>& folder,
                                   const std::string& name) override;
  TerminalResult<std::map<std::string, std::string>> tabTitles() override;
  std::optional<TerminalError> setTitles(const std::map<std::string, std::string>& titles) override;
  std::optional<TerminalError> restoreTitles(const std::set<std::string>& ttys) override;
  TerminalResult<std::vector<RawWindow>> readWindowLayout() override;
  TerminalResult<std::vector<IdleWindow>> idleWindows() override;
  std::optional<TerminalError> closeWindows(const std::vector<int>& windowIds) override;
  TerminalResult<int> setBounds(const std::vector<Placement>& placements) override;
  std::optional<TerminalError> focus(const std::string& tty) override;
  std::optional<TerminalError> type(const std::string& tty, const std::string& text) override;
  std::optional<TerminalError> press(const std::string& tty, const std::string& keys) override;
  TerminalResult<std::string> screen(const std::string& tty) override;
  TerminalResult<ScreenWithHistory> screenWithHistory(const std::string& tty) override;
  std::optional<TerminalError> closeTab(const std::string& tty, std::uint64_t programStarted) override;
  TerminalResult<std::uint64_t> tabOpened(const std::string& tty) override;
  // Reads which tmux server each process runs under, for the calls that follow; never waits for a call under way.
  void setSessionProcesses(const std::vector<pid_t>& pids) override;

  struct Pane;
  struct TitledTab;

 private:
  // A tmux server by its socket; none: the one tmux reaches without being told (the user's default).
  using Server = std::optional<std::string>;

  // Runs tmux on the server, unless it is one that did not answer a moment ago.
  CaptureResult run(const Server& server, std::vector<std::string> arguments);
  // Notes whether the server on `socket` answered.
  CaptureResult heardFrom(const std::string& socket, CaptureResult result);
  std::optional<TerminalError> tmux(const Server& server, const std::string& call, std::vector<std::string> arguments);
  // One line per pane in `format`, of the default server and the `others`.
  TerminalResult<std::string> listing(const std::set<std::string>& others, const char* format);
  TerminalResult<std::vector<Pane>> listPanes(const std::set<std::string>& others);
  TerminalResult<Pane> paneOn(const std::string& tty);
  // When the pane was opened: the start of its own process; `call` names the call that failed when it ended.
  static TerminalResult<std::uint64_t> paneOpened(const Pane& pane, const std::string& call);
  // Every tab with its window's name and what `setTitles` noted about it.
  TerminalResult<std::vector<TitledTab>> titledTabs();
  // Notes how the tab's window was named before `setTitles` names it, for `restoreTitles`.
  std::optional<TerminalError> noteTitleBefore(const TitledTab& tab);
  // The servers of the sessions' processes besides the default one, with the one the tab on `tty` was last seen on.
  std::set<std::string> sessionServers(const std::string& tty = "");
  std::optional<TerminalError> showInEmulator(const Pane& pane);
  X11Windows* display();
  // The title that tmux gives the windows of clients attached to the pane's session; none for a session of the
  // user's whose titles are off (its options are the user's).
  std::optional<std::string> windowTitle(const Pane& pane);
  std::set<pid_t> clientProcesses(const Pane& pane);
  std::optional<std::uint32_t> clientWindow(const Pane& pane);
  std::optional<std::uint32_t> titledWindow(const Pane& pane, const std::string& title);
  std::optional<std::uint32_t> emulatorWindow(const Pane& pane, bool wait);

  Options options_;
  std::mutex mutex_;
  std::unique_ptr<X11Windows> x11_;
  std::mutex serversMutex_;                        // for the two below, learnt while a call may be under way
  std::set<std::string> otherServers_;             // sockets of the sessions' servers besides the default one
  std::map<std::string, std::string> tabServers_;  // a session's device to its server besides the default one
  std::map<std::string, std::chrono::steady_clock::time_point> silentServers_;  // socket to when it was last asked
};

}  // namespace murvo
