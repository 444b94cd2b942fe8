#pragma once
// Finding and running other programs (which, capture) and the tmux pane map on top of them.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murvo {

// The first executable `name` in the folders of PATH, then in `extraFolders`; empty PATH pieces are skipped.
std::optional<std::string> which(const std::string& name, const std::vector<std::string>& extraFolders = {});

struct CaptureResult {
  int status = 0;         // the exit status, or the signal that ended the program; 127 when it could not be started
  std::string output;     // standard output and standard error as written, invalid UTF-8 replaced
  bool timedOut = false;  // it ran out of time and was ended
};
// Runs a program (no shell, no PATH search) with an optional standard input and waits for it, at most `timeout`;
// a program that runs out of time is ended with its process group and never reported as a success.
CaptureResult capture(const std::string& program, const std::vector<std::string>& arguments,
                      const std::optional<std::string>& input = std::nullopt,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));

namespace Tmux {

struct Pane {
  std::string id;
  std::string session;
  bool attached = false;

  bool operator==(const Pane&) const = default;
};

// The tmux program, looked up once per process.
const std::optional<std::string>& path();

// Runs tmux with these arguments and waits at most `timeout`; status 127 when tmux is missing.
CaptureResult run(const std::vector<std::string>& arguments,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Takes the pane `target` out of copy mode (and any other mode) that the user left it in by scrolling back: there
// tmux takes typed keys as its own commands ("q" leaves the mode, Enter copies), and they never reach the program.
// A tmux without the option leaves the pane as it is. `socket` names the pane's server when it is not the default.
void leaveModes(const std::string& target, const std::optional<std::string>& socket = std::nullopt);

// Whether keys sent to the pane `target` reach that pane alone: with synchronize-panes on, tmux copies them to every
// pane of its window. False when tmux cannot tell.
bool keysReachOnly(const std::string& target, const std::optional<std::string>& socket = std::nullopt);

// Types `keys` literally into the pane `target` (no key names, never an option); a pane in a mode leaves it first.
// Nothing is typed where the keys would reach other panes too. `socket` names the pane's server when it is not the
// default one.
CaptureResult pressKeys(const std::string& target, const std::string& keys,
                        const std::optional<std::string>& socket = std::nullopt);

// Types `text` as `pressKeys` does, then Enter after a short pause, so that a program reading keys takes the text as
// typed and not as pasted. Typing in this process is one at a time from the text to the Enter. The result is that
// of the first step that failed, else of the Enter.
CaptureResult typeLine(const std::string& target, const std::string& text,
                       const std::optional<std::string>& socket = std::nullopt);

// Text that came from outside (a phone, a server) as it may be typed into a pane: without control characters (C0,
// DEL, C1) and bidirectional formatting, tab and line feed aside. Typed, such a character would reach the program
// as a key: ^C or ^D, an Escape sequence that ends a paste or writes the clipboard, a carriage return.
std::string typeableText(std::string_view text);

// An argument that tmux takes as the text it holds: tmux reads an argument ending in ";" as the end of a
// command and drops the ";" (and a "\;" at the end as a plain ";"), so a final ";" is written as "\;".
std::string literalArgument(const std::string& text);

// Text as tmux gives it back from an argument that it expands as a format (a start folder after -c, a window name):
// every "#" doubled, so that "#(…)" runs nothing and "#{…}" names nothing; a run of "#" just before "[" stays as it
// is, since tmux keeps such a run (a style) unexpanded.
std::string formatLiteral(std::string_view text);

// "murvo-" and a file-safe name (letters, digits, "_", "-", ".") with the "." that tmux refuses in session
// names made "_".
std::string sessionBase(const std::string& fileSafeName);

// Whether a session of this exact name exists on the default server.
bool hasSession(const std::string& name);

// The first session name of "base", "base-2", "base-3"… that is not `taken`; the last candidate when all are
// taken, so that tmux itself refuses it.
std::string freeSessionName(const std::string& base,
                            const std::function<bool(const std::string& name)>& taken = hasSession);

// Terminal device (such as /dev/pts/3) to the tmux pane on it; empty when tmux is missing or lists nothing.
std::map<std::string, Pane> panes();

// Reads the output of `list-panes -a -F "#{pane_tty}\t#{pane_id}\t#{session_name}\t#{session_attached}"`; a line
// without a device is left out.
std::map<std::string, Pane> parsePaneList(const std::string& listing);

}  // namespace Tmux

}  // namespace murvo
