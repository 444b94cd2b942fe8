#pragma once
// Finding and running other programs (which, capture) and the tmux pane map on top of them.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murvo {

// The first executable `name` in the folders of PATH, then in `extraFolders`; empty PATH pieces are skipped.
std::optional<std::string> which(const std::string& name, const std::vector<std::string>& extraFolders = {});

struct CaptureResult {
  int status = 0;      // the exit status, or the signal that ended the program; 127 when it could not be started
  std::string output;  // standard output and standard error as written, invalid UTF-8 replaced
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

// Terminal device (such as /dev/pts/3) to the tmux pane on it; empty when tmux is missing or lists nothing.
std::map<std::string, Pane> panes();

// Reads the output of `list-panes -a -F "#{pane_tty}\t#{pane_id}\t#{session_name}\t#{session_attached}"`.
std::map<std::string, Pane> parsePaneList(const std::string& listing);

}  // namespace Tmux

}  // namespace murvo
