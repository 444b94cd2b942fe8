#pragma once
// What runs in a tmux pane, read from the process table (/proc): whether the pane only waits in an interactive
// shell with nothing started from it (so closing it loses nothing), and which tmux server a process runs under.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace murvo::PaneProcesses {

// The shells a pane may wait in (bash, zsh, fish, sh, dash, ksh and their kin), by program name.
bool isShell(std::string_view programName);
// The shells that take a POSIX command line after "-c", so that the login options "-l" and "-i" mean the same.
bool isPosixShell(std::string_view programName);

// Which processes have started another one, as the process table says at one moment; read once per scan.
class ProcessTree {
 public:
  static ProcessTree read();
  bool hasChildren(pid_t pid) const { return parents_.count(pid) > 0; }

 private:
  std::unordered_set<pid_t> parents_;
};

// The process waits in an interactive shell: a shell started without a command or script (only options such as
// "-l" or "-i"), with no process started from it. Anything else, or a process that cannot be read, is busy.
bool isIdleShell(pid_t pid, const ProcessTree& tree);

// The socket of the tmux server that the process runs under, from its TMUX variable ("socket,pid,index"); only a
// socket that belongs to this user counts. None outside tmux or for a process that cannot be read.
std::optional<std::string> tmuxSocket(pid_t pid);
// The socket of the server that tmux reaches from this process without being told one: the one this process runs
// under, else "default" in the user's folder under TMUX_TMPDIR (or /tmp).
std::string defaultTmuxSocket();

}  // namespace murvo::PaneProcesses
