#include "WayfellCore/ProcessUtil.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <vector>

#include "Base/AtomicFile.hpp"
#include "Base/FileDescriptor.hpp"
#include "Base/Text.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo::ProcessUtil {

namespace fs = std::filesystem;

namespace {

constexpr int maxAncestorSteps = 15;

template <class Int>
std::optional<Int> parseNumber(std::string_view text) {
  Int value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The blank-separated fields after the closing ")" of the command name, which may itself hold
// blanks and parentheses.
std::vector<std::string_view> fieldsAfterCommand(std::string_view stat) {
  std::vector<std::string_view> fields;
  size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return fields;
  std::string_view rest = stat.substr(close + 1);
  size_t pos = 0;
  while (pos < rest.size()) {
    size_t start = rest.find_first_not_of(" \n", pos);
    if (start == std::string_view::npos) break;
    size_t end = rest.find_first_of(" \n", start);
    if (end == std::string_view::npos) end = rest.size();
    fields.push_back(rest.substr(start, end - start));
    pos = end;
  }
  return fields;
}

bool isCharacterDevice(const fs::path& path, dev_t device) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device;
}

// The device node for a terminal device number: pseudo-terminals directly ("/dev/pts/N" for the
// Unix98 majors 136-143), anything else by looking through /dev for the node with that number.
std::optional<std::string> deviceName(dev_t device) {
  unsigned int major = ::major(device), minor = ::minor(device);
  if (major >= 136 && major <= 143) {
    std::string candidate = "/dev/pts/" + std::to_string((major - 136) * 256 + minor);
    if (isCharacterDevice(candidate, device)) return candidate;
  }
  std::error_code ec;
  for (const fs::path& folder : {fs::path("/dev/pts"), fs::path("/dev")}) {
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (isCharacterDevice(it->path(), device)) return it->path().string();
    }
  }
  return std::nullopt;
}

fs::path procPath(pid_t pid) { return fs::path("/proc") / std::to_string(pid); }

}  // namespace

std::optional<ProcessRecord> kinfo(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  auto stat = AtomicFile::read(procPath(pid) / "stat");
  if (!stat) return std::nullopt;
  size_t open = stat->find('(');
  size_t close = stat->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  auto ownPid = parseNumber<pid_t>(std::string_view(*stat).substr(0, open > 0 ? open - 1 : 0));
  auto fields = fieldsAfterCommand(*stat);
  // After the name: state, ppid, pgrp, session, tty_nr, tpgid, and the start time as the 20th.
  if (!ownPid || *ownPid != pid || fields.size() < 20) return std::nullopt;
  auto parent = parseNumber<pid_t>(fields[1]);
  auto group = parseNumber<pid_t>(fields[2]);
  auto ttyNumber = parseNumber<std::int64_t>(fields[4]);
  auto foreground = parseNumber<pid_t>(fields[5]);
  auto startTicks = parseNumber<std::uint64_t>(fields[19]);
  if (!parent || !group || !ttyNumber || !foreground || !startTicks) return std::nullopt;
  return ProcessRecord{pid,
                       *parent,
                       stat->substr(open + 1, close - open - 1),
                       static_cast<std::uint32_t>(*ttyNumber),
                       *group,
                       *foreground,
                       *startTicks,
                       fields[0] == "Z"};
}

std::optional<std::chrono::system_clock::time_point> bootTime() {
  auto stat = AtomicFile::read("/proc/stat");
  if (!stat) return std::nullopt;
  auto at = stat->find("\nbtime ");
  if (at == std::string::npos) return std::nullopt;
  auto line = std::string_view(*stat).substr(at + 7);
  auto bootSeconds = parseNumber<std::int64_t>(line.substr(0, line.find('\n')));
  if (!bootSeconds) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::seconds(*bootSeconds));
}

std::chrono::system_clock::time_point startTime(const ProcessRecord& record,
                                                std::chrono::system_clock::time_point bootTime) {
  static const auto ticksPerSecond = static_cast<std::uint64_t>(std::max(::sysconf(_SC_CLK_TCK), 1L));
  return bootTime + std::chrono::milliseconds(record.startTicks * 1000 / ticksPerSecond);
}

std::optional<std::chrono::system_clock::time_point> startTime(pid_t pid) {
  auto record = kinfo(pid);
  auto boot = bootTime();
  if (!record || !boot) return std::nullopt;
  return startTime(*record, *boot);
}

SignalResult signalIfStartedBy(pid_t pid, std::chrono::system_clock::time_point latestStart, int signal) {
  using Outcome = SignalResult::Outcome;
  if (pid <= 0) return {Outcome::ended};
  // glibc 2.36 declares these calls without C linkage; a kernel without them leaves only the plain signal.
  FileDescriptor handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (handle.fd < 0 && errno == ESRCH) return {Outcome::ended};
  // Read while the handle holds the process: a later owner of the id shows here with its own start.
  auto started = startTime(pid);
  if (!started) return {Outcome::ended};
  if (*started > latestStart) return {Outcome::otherProcess};
  long sent = handle.fd >= 0 ? ::syscall(SYS_pidfd_send_signal, handle.fd, signal, nullptr, 0) : ::kill(pid, signal);
  if (sent == 0) return {Outcome::sent};
  if (errno == ESRCH) return {Outcome::ended};
  return {Outcome::failed, errno};
}

std::optional<pid_t> parentPid(pid_t pid) {
  auto record = kinfo(pid);
  if (!record) return std::nullopt;
  return record->parentPid;
}

std::optional<std::string> command(pid_t pid) {
  auto record = kinfo(pid);
  if (!record) return std::nullopt;
  return record->command;
}

std::optional<std::string> executablePath(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  std::error_code ec;
  fs::path target = fs::read_symlink(procPath(pid) / "exe", ec);
  if (ec || target.empty()) return std::nullopt;
  // The kernel marks an executable that was removed or replaced since the start; the path is still
  // where the program was started from.
  std::string path = target.string();
  constexpr std::string_view deleted = " (deleted)";
  if (path.ends_with(deleted) && !fs::exists(target, ec)) path.resize(path.size() - deleted.size());
  return path;
}

std::optional<std::string> tty(pid_t pid) {
  auto record = kinfo(pid);
  return record ? tty(*record) : std::nullopt;
}

std::optional<std::string> tty(const ProcessRecord& record) {
  if (record.ttyNumber == 0) return std::nullopt;
  // tty_nr packs the minor number's low byte in bits 0-7, the major in bits 8-19 and the rest of
  // the minor in bits 20-31.
  std::uint32_t nr = record.ttyNumber;
  unsigned int major = (nr >> 8) & 0xfff;
  unsigned int minor = (nr & 0xff) | ((nr >> 12) & 0xfff00);
  return deviceName(makedev(major, minor));
}

bool isAlive(pid_t pid) { return isAlive(pid, kinfo(pid)); }

bool isAlive(pid_t pid, const std::optional<ProcessRecord>& record) {
  if (pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  // A process that has ended but was not yet reaped by its parent (a zombie) still takes signal 0.
  return !record || !record->zombie;
}

bool stillRuns(pid_t pid, std::uint64_t startTicks) {
  auto record = kinfo(pid);
  return isAlive(pid, record) && (startTicks == 0 || (record && record->startTicks == startTicks));
}

bool leftItsTerminal(pid_t pid) {
  auto record = kinfo(pid);
  return record && record->ttyNumber != 0 && record->foregroundGroup > 0 &&
         record->foregroundGroup != record->processGroup;
}

pid_t ownParent() { return ::getppid(); }

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

namespace {

// The executable's path names Claude Code. The words looked for are ASCII, so ASCII lowering finds them.
bool executableLooksLikeClaude(pid_t pid) {
  auto path = executablePath(pid);
  if (!path) return false;
  std::string lower = Text::asciiLowercased(*path);
  return lower.find("/claude/") != std::string::npos || lower.ends_with("/claude") || lower.ends_with("/claude.exe") ||
         lower.find("claude-code") != std::string::npos;
}

// Claude Code writes its registry entry once it runs, and again as its status changes. An entry last written
// before the process under its id started was left by an earlier process that had the id and did not end cleanly.
bool registeredAs(const fs::path& entry, const std::optional<ProcessRecord>& record) {
  std::error_code ec;
  auto written = fs::last_write_time(entry, ec);
  if (ec) return false;
  auto boot = bootTime();
  if (!record || !boot) return true;  // cannot tell
  // The start is known to the second of the boot time.
  constexpr auto slack = std::chrono::seconds(2);
  return startTime(*record, *boot) <= std::chrono::file_clock::to_sys(written) + slack;
}

}  // namespace

bool looksLikeClaude(pid_t pid, const std::optional<ProcessRecord>& record) {
  return (record && record->command == "claude") || executableLooksLikeClaude(pid);
}

bool looksLikeClaude(pid_t pid) { return looksLikeClaude(pid, kinfo(pid)); }

// Every hook event without a known Claude Code process walks up here, so each process's stat is read once.
std::optional<pid_t> findClaudeAncestor(pid_t start) {
  fs::path sessions = Paths::claudeSessions();
  pid_t pid = start;
  for (int step = 0; pid > 1 && step < maxAncestorSteps; ++step) {
    auto record = kinfo(pid);
    if (registeredAs(sessions / (std::to_string(pid) + ".json"), record)) return pid;
    if (looksLikeClaude(pid, record)) return pid;
    if (!record || record->parentPid == pid) break;
    pid = record->parentPid;
  }
  return std::nullopt;
}

}  // namespace murvo::ProcessUtil
