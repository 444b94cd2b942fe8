#pragma once
// The terminal on tmux. A window is a tmux session, a tab the pane that a program (Claude Code) runs in, numbered by
// its tmux window from 1 in index order, a tab's device its pane's tty; a tab is idle only while it waits in an
// interactive shell with nothing started from it. Tabs are looked for on the user's default server and on the
// servers that the sessions' processes run under (`tmux -L work`). The user sees a session in a terminal emulator
// window attached to it, found on the X display by the title that tmux gives it; each session's bounds are also
// kept as its option "@murvo_bounds", so that a layout reads back without a display. Calls run one at a time;
// "no server running" means no windows.
#include <chrono>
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
  TerminalResult<std::vector<RawWindow>> readWindowLayout() override;
  TerminalResult<std::vector<IdleWindow>> idleWindows() override;
  std::optional<TerminalError> closeWindows(const std::vector<int>& windowIds) override;
  TerminalResult<int> setBounds(const std::vector<Placement>& placements) override;
  std::optional<TerminalError> focus(const std::string& tty) override;
  std::optional<TerminalError> type(const std::string& tty, const std::string& text) override;
  std::optional<TerminalError> closeTab(const std::string& tty) override;
  // Reads which tmux server each process runs under, for the calls that follow.
  void setSessionProcesses(const std::vector<pid_t>& pids) override;

  struct Pane;

 private:
  // A tmux server by its socket; none: the one tmux reaches without being told (the user's default).
  using Server = std::optional<std::string>;
  enum class Servers { standard, all };  // the default server alone, or with the sessions' other servers

  CaptureResult run(const Server& server, std::vector<std::string> arguments);
  std::optional<TerminalError> tmux(const Server& server, const std::string& call, std::vector<std::string> arguments);
  // One line per pane in `format`, of the servers asked for.
  TerminalResult<std::string> listing(Servers servers, const char* format);
  TerminalResult<std::vector<Pane>> listPanes(Servers servers);
  TerminalResult<Pane> paneOn(const std::string& tty);
  std::optional<TerminalError> showInEmulator(const Pane& pane);
  X11Windows* display();
  // The title that tmux gives the windows of clients attached to the pane's session; none for a session of the
  // user's whose titles are off (its options are the user's).
  std::optional<std::string> windowTitle(const Pane& pane);
  std::optional<std::uint32_t> clientWindow(const Pane& pane);
  std::optional<std::uint32_t> emulatorWindow(const Pane& pane, bool wait);

  Options options_;
  std::mutex mutex_;
  std::unique_ptr<X11Windows> x11_;
  std::set<std::string> otherServers_;  // sockets of the sessions' servers besides the default one
};

}  // namespace murvo
