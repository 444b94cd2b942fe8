#pragma once
// The terminal that the application acts on. A window holds tabs; a tab is always found by its terminal device
// ("/dev/pts/3"), never by position. Every call is synchronous (the model makes them on its terminal queue, off the
// main thread), never throws, and answers with its own result and, when it failed, its own error: nothing is kept
// between calls, so callers on any thread see only theirs.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace murvo {

struct TerminalError {
  enum class Kind {
    tabNotFound,  // no tab has this terminal device (it was closed)
    notInTmux,    // the device is in use but is no tmux pane (a session started by hand): shown, not typed into
    unavailable,  // the terminal program (tmux, the emulator) is not installed
    refused,      // the terminal does not let this user drive it (its server belongs to someone else)
    failed,       // the program refused the call; `detail` holds what it said
    busy,         // the tab still runs a program besides its idle shell, so it stays open
    timedOut,     // the program did not answer in time
  };
  Kind kind = Kind::failed;
  std::string call;    // the call that failed, such as "tmux send-keys"
  std::string detail;  // what the program wrote, trimmed; may be empty

  bool operator==(const TerminalError&) const = default;
};

// A value and, when the call failed, why; a failed call leaves the value empty (0, an empty text or list).
template <class Value>
struct TerminalResult {
  Value value{};
  std::optional<TerminalError> error;

  bool ok() const { return !error; }
};

class TerminalController {
 public:
  // One tab as the window layout reads it. Bounds are the window's left, top, right and bottom edges in the
  // desktop's coordinates (origin at the top left of the virtual desktop, y downward), as `ScreenInfo::frame`.
  struct RawWindow {
    std::string tty;
    int tab = 1;       // 1-based position of the tab in its window
    int tabCount = 1;  // tabs of that window
    std::array<double, 4> bounds{};

    bool operator==(const RawWindow&) const = default;
  };
  // A window each of whose tabs only waits in an interactive shell with nothing started from it, with the devices
  // of its tabs in tab order and its name as the user knows it. The terminal numbers its windows anew once all of
  // them were closed: a window is this one only with its number and the time it was made (seconds) together.
  struct IdleWindow {
    int id = 0;
    std::vector<std::string> ttys;
    std::string name;
    std::int64_t made = 0;

    bool operator==(const IdleWindow&) const = default;
  };
  // Where the window of the tab on `tty` goes: left, top, right, bottom as whole desktop coordinates.
  struct Placement {
    std::string tty;
    std::array<int, 4> bounds{};

    bool operator==(const Placement&) const = default;
  };

  // A tab's text at one moment.
  struct ScreenWithHistory {
    std::string history;  // the lines that scrolled out of sight, oldest first, wrapped lines joined; may be empty
    std::string screen;   // what the tab shows, as `screen`

    bool operator==(const ScreenWithHistory&) const = default;
  };

  virtual ~TerminalController() = default;

  // Opens a new window whose one tab runs `commandLine` (a shell command line) in `folder` (the user's home
  // when absent) and shows it to the user; answers the new tab's terminal device. Nothing is typed: the folder is
  // the tab's starting folder and the command line an argument of the shell that runs it, which stays for the user
  // when the command ends. `name` is a hint for the window's name (a project name); the controller makes it unique.
  virtual TerminalResult<std::string> open(const std::string& commandLine, const std::optional<std::string>& folder,
                                           const std::string& name) = 0;
  // Every tab's device with its custom title: the name the tab was given (by the user or by `setTitles`), else the
  // title that the program in it set, else the empty text. A later tab on the same device wins.
  virtual TerminalResult<std::map<std::string, std::string>> tabTitles() = 0;
  // Gives every tab whose device is a key the key's title; devices that no tab has are skipped.
  virtual std::optional<TerminalError> setTitles(const std::map<std::string, std::string>& titles) = 0;
  // Gives the tabs on these devices back the title they had before `setTitles` named them: the name given before,
  // or the title their program sets. Only tabs that still show the title `setTitles` gave; a tab that was named
  // since keeps that name.
  virtual std::optional<TerminalError> restoreTitles(const std::set<std::string>& ttys) = 0;
  // Every tab whose window has known bounds, windows in the terminal's order, tabs in window order.
  virtual TerminalResult<std::vector<RawWindow>> readWindowLayout() = 0;
  virtual TerminalResult<std::vector<IdleWindow>> idleWindows() = 0;
  // Closes these windows with all their tabs; ids that no longer exist are skipped.
  virtual std::optional<TerminalError> closeWindows(const std::vector<int>& windowIds) = 0;
  // Moves the window of each listed tab and brings it to the front; answers how many windows on the screen took
  // their bounds (two tabs of one window move it once, with the first entry's bounds, and count once).
  virtual TerminalResult<int> setBounds(const std::vector<Placement>& placements) = 0;
  // Selects the tab in its window and raises the window.
  virtual std::optional<TerminalError> focus(const std::string& tty) = 0;
  // Types `text` literally into the tab (no key names, no shell), then Enter.
  virtual std::optional<TerminalError> type(const std::string& tty, const std::string& text) = 0;
  // Types `keys` literally into the tab without Enter: the answer to a question that takes a single key.
  virtual std::optional<TerminalError> press(const std::string& tty, const std::string& keys) = 0;
  // The text the tab shows now, lines the terminal wrapped joined: what the program in it shows at this moment is
  // read from this alone, never from what scrolled away.
  virtual TerminalResult<std::string> screen(const std::string& tty) = 0;
  // The tab's text as `screen` gives it, and the last lines that scrolled out of sight above it, read at the same
  // moment: only for finding what a program printed before its screen moved on.
  virtual TerminalResult<ScreenWithHistory> screenWithHistory(const std::string& tty) = 0;
  // Closes the tab once the program that ran in it ended: only when all it still runs is an idle shell, never
  // another program of the user's (`busy` then); its window goes with it when nothing else is left there.
  // `programStarted` is when that program started, in clock ticks since boot (`ProcessRecord::startTicks`): a tab
  // whose own process started later was opened after it, on a device that was free again, and is another's
  // (`tabNotFound` then).
  virtual std::optional<TerminalError> closeTab(const std::string& tty, std::uint64_t programStarted) = 0;
  // When the tab on `tty` was opened: the start of its own process (its shell), in clock ticks since boot
  // (`ProcessRecord::startTicks`). A tab opened on the device after another one closed there answers a later time.
  virtual TerminalResult<std::uint64_t> tabOpened(const std::string& tty) = 0;
  // The processes of the Claude Code sessions: a tab of one of them is found where its process runs (another tmux
  // server than the user's default one, say). Sessions not listed are looked for in the usual place. Made on the
  // caller's thread as soon as the processes are known, so that they are read while they run: it never waits for
  // the other calls.
  virtual void setSessionProcesses(const std::vector<pid_t>& pids) { (void)pids; }
};

}  // namespace murvo
