#include "Platform/PaneProcesses.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Base/System.hpp"
#include "WayfellCore/ProcessUtil.hpp"

namespace murvo::PaneProcesses {

namespace {

constexpr std::array<std::string_view, 12> posixShells{"sh",  "bash",  "rbash", "dash", "ash",  "zsh",
                                                       "ksh", "ksh93", "mksh",  "oksh", "yash", "posh"};
constexpr std::array<std::string_view, 3> otherShells{"fish", "tcsh", "csh"};
// A process's command line or environment is read only this far: what is looked for comes first or is short.
constexpr std::size_t readLimit = 1 << 20;

std::string procFile(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
  std::string content;
  std::array<char, 4096> chunk{};
  while (content.size() < readLimit && in.read(chunk.data(), chunk.size()).gcount() > 0)
    content.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
  return content;
}

// NUL-separated entries, as the kernel lists a command line or an environment.
std::vector<std::string> entries(const std::string& block) {
  std::vector<std::string> list;
  std::size_t start = 0;
  while (start < block.size()) {
    auto end = block.find('\0', start);
    if (end == std::string::npos) end = block.size();
    list.push_back(block.substr(start, end - start));
    start = end + 1;
  }
  return list;
}

// The program name as a shell shows it: without its folder, and without the "-" that marks a login shell.
std::string_view programName(std::string_view argv0) {
  if (auto slash = argv0.rfind('/'); slash != std::string_view::npos) argv0.remove_prefix(slash + 1);
  if (argv0.starts_with('-')) argv0.remove_prefix(1);
  return argv0;
}

// An argument that leaves the shell waiting for input: an option, but not one that gives it a command to run.
bool keepsShellInteractive(std::string_view argument) {
  if (argument == "--command" || argument == "--init-command") return false;
  if (argument.starts_with("--")) return argument.size() > 2;
  if (!argument.starts_with('-') || argument.size() < 2) return false;
  return argument.find_first_of("cC") == std::string_view::npos;
}

// The socket path of a TMUX value: it comes first and may itself hold commas; the server's pid and the session
// index follow.
std::optional<std::string> socketOf(std::string_view value) {
  auto last = value.rfind(',');
  auto second = last == std::string_view::npos || last == 0 ? std::string_view::npos : value.rfind(',', last - 1);
  if (second == std::string_view::npos || second == 0) return std::nullopt;
  return std::string(value.substr(0, second));
}

}  // namespace

bool isPosixShell(std::string_view name) {
  return std::find(posixShells.begin(), posixShells.end(), name) != posixShells.end();
}

bool isShell(std::string_view name) {
  return isPosixShell(name) || std::find(otherShells.begin(), otherShells.end(), name) != otherShells.end();
}

ProcessTree ProcessTree::read() {
  ProcessTree tree;
  DIR* proc = ::opendir("/proc");
  if (!proc) return tree;
  while (auto* entry = ::readdir(proc)) {
    pid_t pid = 0;
    std::string_view name = entry->d_name;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size()) continue;
    if (auto parent = ProcessUtil::parentPid(pid)) tree.parents_.insert(*parent);
  }
  ::closedir(proc);
  return tree;
}

bool isIdleShell(pid_t pid, const ProcessTree& tree) {
  if (pid <= 0 || tree.hasChildren(pid)) return false;
  auto arguments = entries(procFile(pid, "cmdline"));
  if (arguments.empty() || !isShell(programName(arguments.front()))) return false;
  return std::all_of(arguments.begin() + 1, arguments.end(), keepsShellInteractive);
}

std::optional<std::string> tmuxSocket(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  for (const auto& variable : entries(procFile(pid, "environ"))) {
    if (!variable.starts_with("TMUX=")) continue;
    auto socket = socketOf(std::string_view(variable).substr(5));
    struct stat info {};
    if (!socket || !socket->starts_with('/') || ::lstat(socket->c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
        info.st_uid != ::geteuid())
      return std::nullopt;
    return socket;
  }
  return std::nullopt;
}

std::string defaultTmuxSocket() {
  if (auto inside = System::environment("TMUX")) {
    if (auto socket = socketOf(*inside)) return *socket;
  }
  // As tmux makes it: the user's folder resolved, then the socket's name.
  std::string folder = System::environment("TMUX_TMPDIR").value_or("/tmp") + "/tmux-" + std::to_string(::geteuid());
  std::error_code error;
  auto resolved = std::filesystem::canonical(folder, error);
  return (error ? folder : resolved.string()) + "/default";
}

}  // namespace murvo::PaneProcesses
