#include "Base/Tmux.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "Base/Subprocess.hpp"
#include "Base/Text.hpp"

namespace murvo {

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return pieces;
    start = end + 1;
  }
}

bool isPositiveNumber(const std::string& field) {
  long long value = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size() && value > 0;
}

// Between a typed text and its Enter: a program that reads keys would take both at once as pasted text.
constexpr auto keyPause = std::chrono::milliseconds(150);
constexpr int maxSessionNameCandidates = 100;

CaptureResult captured(const Subprocess::Result& result) {
  if (result.spawnError != 0) {
    char text[256];
    return {127,
            ::strerror_r(result.spawnError, text, sizeof text)};  // the thread-safe form: capture runs on any thread
  }
  int status = result.signal != 0 ? result.signal : result.exitCode;
  // A child that ran out of time never counts as a success, even when it caught the signal and exited with 0.
  if (result.timedOut && status == 0) status = SIGTERM;
  return {status, Text::repairUTF8(result.out), result.timedOut};
}

}  // namespace

std::optional<std::string> which(const std::string& name, const std::vector<std::string>& extraFolders) {
  const char* pathVariable = std::getenv("PATH");
  std::vector<std::string> folders = split(pathVariable ? pathVariable : "", ':');
  folders.insert(folders.end(), extraFolders.begin(), extraFolders.end());
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    std::string candidate = folder + "/" + name;
    if (Subprocess::isExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

CaptureResult capture(const std::string& program, const std::vector<std::string>& arguments,
                      const std::optional<std::string>& input, std::chrono::milliseconds timeout) {
  // A name without a folder means the file in the working folder, never a PATH search.
  std::vector<std::string> argv{program.find('/') == std::string::npos ? "./" + program : program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Subprocess::Options options;
  options.input = input.value_or("");
  options.mergeErrorIntoOutput = true;
  options.timeout = timeout;
  return captured(Subprocess::run(argv, options));
}

namespace Tmux {

const std::optional<std::string>& path() {
  static const std::optional<std::string> found =
      which("tmux", {"/usr/local/bin", "/opt/homebrew/bin", "/usr/bin", "/bin"});
  return found;
}

std::map<std::string, Pane> parsePaneList(const std::string& listing) {
  std::map<std::string, Pane> panes;
  for (const auto& line : split(listing, '\n')) {
    if (line.empty()) continue;
    auto fields = split(line, '\t');
    if (fields.size() < 4 || fields[0].empty()) continue;
    panes[fields[0]] = Pane{fields[1], fields[2], isPositiveNumber(fields[3])};
  }
  return panes;
}

CaptureResult run(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout) {
  if (!path()) return {127, "tmux: not found"};
  // -u: without a UTF-8 locale (an ssh session on a server often has none) tmux writes the tabs of a format as "_".
  std::vector<std::string> argv{*path(), "-u"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Subprocess::Options options;
  options.mergeErrorIntoOutput = true;
  options.timeout = timeout;
  return captured(Subprocess::run(argv, options));
}

std::string literalArgument(const std::string& text) {
  if (!text.ends_with(';')) return text;
  return text.substr(0, text.size() - 1) + "\\;";
}

std::string formatLiteral(std::string_view text) {
  std::string literal;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != '#') {
      literal += text[at++];
      continue;
    }
    auto end = std::min(text.find_first_not_of('#', at), text.size());
    auto run = text.substr(at, end - at);
    literal += run;
    if (end == text.size() || text[end] != '[') literal += run;
    at = end;
  }
  return literal;
}

std::string sessionBase(const std::string& fileSafeName) {
  std::string name = "murvo-" + fileSafeName;
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

namespace {

// Runs tmux with these arguments on the server of `socket` (none: the default one).
CaptureResult runOn(const std::optional<std::string>& socket, std::vector<std::string> arguments) {
  if (socket) arguments.insert(arguments.begin(), {"-S", *socket});
  return run(arguments);
}

}  // namespace

void leaveModes(const std::string& target, const std::optional<std::string>& socket) {
  runOn(socket, {"copy-mode", "-q", "-t", target});
}

bool keysReachOnly(const std::string& target, const std::optional<std::string>& socket) {
  // The number of panes the keys reach: the window's with synchronize-panes on, else the one.
  auto reached = runOn(socket, {"display-message", "-p", "-t", target, "#{?synchronize-panes,#{window_panes},1}"});
  return reached.status == 0 && reached.output == "1\n";
}

namespace {

// Held from the first key of a typing to its last, so that two typings in this process never interleave.
std::mutex& typing() {
  static std::mutex lock;
  return lock;
}

// What `pressKeys` does, for a caller that holds the typing lock.
CaptureResult sendLiteral(const std::string& target, const std::string& keys,
                          const std::optional<std::string>& socket) {
  if (!keysReachOnly(target, socket)) return {1, "tmux: synchronize-panes would type into every pane of the window"};
  leaveModes(target, socket);
  // The keys are their own argument after "--": typed literally, never read as an option or a key name.
  return runOn(socket, {"send-keys", "-t", target, "-l", "--", literalArgument(keys)});
}

}  // namespace

CaptureResult pressKeys(const std::string& target, const std::string& keys, const std::optional<std::string>& socket) {
  std::lock_guard lock(typing());
  return sendLiteral(target, keys, socket);
}

CaptureResult typeLine(const std::string& target, const std::string& text, const std::optional<std::string>& socket) {
  std::lock_guard lock(typing());
  auto typed = sendLiteral(target, text, socket);
  if (typed.status != 0) return typed;
  std::this_thread::sleep_for(keyPause);
  return runOn(socket, {"send-keys", "-t", target, "Enter"});
}

std::string typeableText(std::string_view text) {
  return Text::withoutControls(text, Text::KeptControls::tabAndLineFeed);
}

bool hasSession(const std::string& name) { return run({"has-session", "-t", "=" + name}).status == 0; }

std::string freeSessionName(const std::string& base, const std::function<bool(const std::string& name)>& taken) {
  std::string name = base;
  for (int number = 1; number <= maxSessionNameCandidates; ++number) {
    name = number == 1 ? base : base + "-" + std::to_string(number);
    if (!taken(name)) break;
  }
  return name;
}

std::map<std::string, Pane> panes() {
  // A pane kept after its program ended (remain-on-exit) names no device: the one it had is free for another
  // terminal.
  auto listing =
      run({"list-panes", "-a", "-F", "#{?pane_dead,,#{pane_tty}}\t#{pane_id}\t#{session_name}\t#{session_attached}"});
  if (listing.status != 0) return {};
  return parsePaneList(listing.output);
}

}  // namespace Tmux

}  // namespace murvo
