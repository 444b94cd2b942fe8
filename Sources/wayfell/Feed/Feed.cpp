#include "wayfell/Feed/Feed.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "Base/Text.hpp"
#include "Base/Tmux.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/MachineId.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProcessUtil.hpp"
#include "wayfell/CommandSupport.hpp"

namespace murvo::Feed {

namespace {

// Both threads write whole lines under this lock, so their lines never interleave.
std::mutex& outLock() {
  static std::mutex lock;
  return lock;
}

// A uname field up to its first zero byte, as UTF-8 with invalid bytes replaced.
std::string unameText(const char* field, std::size_t size) {
  return Text::repairUTF8(std::string_view(field, ::strnlen(field, size)));
}

std::string userNameFromEnvironment() {
  for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
    if (const char* value = std::getenv(name)) return value;
  }
  return "";
}

}  // namespace

void emit(const FeedMessage& message) {
  std::string line;
  try {
    line = message.encode();
  } catch (const std::exception&) {
    return;
  }
  line += '\n';
  std::lock_guard guard(outLock());
  // The application closed the connection: nothing can be sent any more, so the feed is done.
  if (!helper::writeAll(STDOUT_FILENO, line)) ::_exit(0);
}

FeedHello hello() {
  FeedHello hello;
  struct utsname system {};
  if (::uname(&system) == 0) {
    hello.os = Text::lowercased(unameText(system.sysname, sizeof system.sysname));
    hello.arch = unameText(system.machine, sizeof system.machine);
  }
  hello.userName = userNameFromEnvironment();
  hello.murvoVersion = std::string(Brand::version);
  hello.hostName = ProcessUtil::hostName();
  hello.home = Paths::home().string();
  hello.tmux = Tmux::path().has_value();
  hello.claudeFound = findClaude().has_value();
  hello.machineId = MachineId::readOrCreate();
  return hello;
}

std::optional<std::string> findClaude() {
  std::string home = Paths::home().string();
  return which("claude", {home + "/.local/bin", home + "/.claude/local", home + "/.npm-global/bin", "/usr/local/bin",
                          "/opt/homebrew/bin"});
}

StateLoop::StateLoop(Sources sources) : sources_(std::move(sources)) {}

std::optional<FeedMessage> StateLoop::pass(Clock::time_point now) {
  if (!lastSlow_ || now - *lastSlow_ > slowInterval) {
    slow_ = sources_.slowParts();
    lastSlow_ = now;
  }
  FeedState state = sources_.state(slow_);
  if (!lastSent_ || state != *lastSent_) {
    lastSent_ = state;
    lastStateOrPing_ = now;
    return FeedMessage::makeState(std::move(state));
  }
  if (!lastStateOrPing_ || now - *lastStateOrPing_ > pingInterval) {
    lastStateOrPing_ = now;
    return FeedMessage::ping();
  }
  return std::nullopt;
}

void run() {
  // A write to a closed connection must come back as an error (handled in emit), not kill the process
  // halfway through a line.
  std::signal(SIGPIPE, SIG_IGN);
  emit(FeedMessage::makeHello(hello()));
  std::thread(readCommands).detach();
  StateLoop loop({slowParts, currentState});
  for (;;) {
    if (auto message = loop.pass(StateLoop::Clock::now())) emit(*message);
    std::this_thread::sleep_for(StateLoop::pause);
  }
}

}  // namespace murvo::Feed
