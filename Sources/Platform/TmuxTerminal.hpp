#pragma once
// The terminal on tmux. A window is a tmux session, a tab one of its windows (numbered from 1 in index order),
// a tab's device its pane's tty, and a tab is busy while something other than its shell runs in the foreground.
// The user sees a session in a terminal emulator window attached to it, found on the X display by the title
// that tmux gives it; each session's bounds are also kept as its option "@murvo_bounds", so that a layout reads
// back without a display. Calls run one at a time; "no server running" means no windows.
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/TerminalController.hpp"

namespace murvo {

class X11Windows;

class TmuxTerminal final : public TerminalController {
 public:
  struct Options {
    // The emulator's program and its arguments; "-e" and the command that attaches the session follow.
    std::vector<std::string> emulator = systemEmulator();
    std::chrono::milliseconds timeout{5000};     // for each tmux call
    std::chrono::milliseconds titleWait{2000};   // for a window to show the title that tmux gives it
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

  struct Pane;

 private:
  TerminalResult<std::vector<Pane>> listPanes();
  TerminalResult<Pane> paneOn(const std::string& tty);
  std::optional<TerminalError> tmux(const std::string& call, std::vector<std::string> arguments);
  std::optional<TerminalError> showInEmulator(const Pane& pane);
  X11Windows* display();
  std::optional<std::uint32_t> emulatorWindow(const Pane& pane, bool wait);

  Options options_;
  std::mutex mutex_;
  std::unique_ptr<X11Windows> x11_;
};

}  // namespace murvo
