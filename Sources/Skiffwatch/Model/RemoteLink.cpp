#include "Skiffwatch/Model/RemoteLink.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "Base/PipedChild.hpp"
#include "Base/Text.hpp"
#include "Skiffwatch/Model/Background.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

// The error output kept while the link runs, in bytes: enough for the last 2000 characters of any script.
constexpr std::size_t errorBytesKept = 4 * SshLink::errorTail * 2;
// After its program ended, the link waits this long for the rest of the error output before it reports the end.
constexpr auto lastErrorsWait = 200ms;
// A program told to end that is still running after this long is killed.
constexpr auto endGrace = 1s;
// A command line that the server's ssh does not take within this time breaks the link.
constexpr auto writeLimit = 5s;
// How often the reader looks whether the link is being torn down while no output comes.
constexpr int readerWakeMs = 100;

bool writeAll(int fd, std::string_view bytes) {
  auto deadline = std::chrono::steady_clock::now() + writeLimit;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return false;
    pollfd ready{fd, POLLOUT, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
  }
  return true;
}

// ssh's own exit status for every failure of its own (connection, login, host key, name).
constexpr int sshFailure = 255;
// The shell's exit status for a command it cannot find.
constexpr int commandNotFound = 127;

std::string hostKeyText() {
  return L("Server-Schl\u00fcssel unbekannt oder ge\u00e4ndert \u2013 einmal im Terminal per ssh verbinden",
           "Server key unknown or changed \u2013 connect once via ssh in Terminal");
}

// The first line of the error output that says something: not empty and not one of ssh's "Warning:" notes.
std::string firstMessageLine(std::string_view errors) {
  std::size_t start = 0;
  while (start <= errors.size()) {
    std::size_t end = errors.find('\n', start);
    if (end == std::string_view::npos) end = errors.size();
    std::string_view line = errors.substr(start, end - start);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    if (!line.empty() && !line.starts_with("Warning:")) return std::string(line);
    start = end + 1;
  }
  return L("Verbindung beendet", "Connection closed");
}

ServerLinkStatus problem(std::string text) { return {ServerLinkStatus::Kind::problem, {}, std::move(text)}; }

}  // namespace

ServerLinkStatus classifyLinkEnd(int code, std::string_view errors) {
  using Kind = ServerLinkStatus::Kind;
  if (code == commandNotFound) return {Kind::notInstalled, {}, {}};
  if (code != sshFailure) return problem(firstMessageLine(errors));
  std::string lower = Text::lowercased(errors);
  auto holds = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
  if (holds("permission denied") || holds("too many authentication")) return {Kind::authFailed, {}, {}};
  if (holds("host key verification failed") || holds("identification has changed")) return problem(hostKeyText());
  if (holds("could not resolve")) return problem(L("Rechnername unbekannt", "Unknown host name"));
  return problem(firstMessageLine(errors));
}

std::string linkStatusText(const ServerLinkStatus& status) {
  switch (status.kind) {
    case ServerLinkStatus::Kind::connected:
      return L("Verbunden", "Connected");
    case ServerLinkStatus::Kind::problem:
      return status.text;
    case ServerLinkStatus::Kind::off:
      return L("Aus", "Off");
    case ServerLinkStatus::Kind::connecting:
      return L("Verbinde \u2026", "Connecting \u2026");
    case ServerLinkStatus::Kind::notInstalled:
      return L("murvo fehlt auf dem Server \u2013 \u201eEinrichten\u201c",
               "murvo is missing on the server \u2013 \u201cSet up\u201d");
    case ServerLinkStatus::Kind::authFailed:
      return L("Anmeldung abgelehnt \u2013 ssh-Schl\u00fcssel pr\u00fcfen (Terminal: ssh <ziel>)",
               "Login rejected \u2013 check the ssh key (Terminal: ssh <target>)");
    case ServerLinkStatus::Kind::incompatible:
      return L("Andere Version der Schnittstelle \u2013 \u201eAktualisieren\u201c",
               "Different interface version \u2013 \u201cUpdate\u201d");
  }
  return {};
}

std::vector<std::string> sshArguments(const std::string& host) {
  return {"-o", "BatchMode=yes",
          "-o", "ConnectTimeout=10",
          "-o", "ServerAliveInterval=15",
          "-o", "ServerAliveCountMax=3",
          "-o", "StrictHostKeyChecking=accept-new",
          "--", host};
}

struct FeedDelivery::Inbox {
  std::chrono::milliseconds stateWait;
  std::mutex lock;
  std::condition_variable wake;
  std::vector<std::pair<QPointer<SshLink>, FeedMessage>> messages;  // in the order they came
  bool handedOver = false;  // a main-thread job that will take every waiting message is queued
  std::optional<std::chrono::steady_clock::time_point> due;  // when the waiting states (and pings) go
  bool ending = false;
};

namespace {

// Queues the job that takes every waiting message, unless one is queued; `inbox.lock` is held.
void handOver(const std::shared_ptr<FeedDelivery::Inbox>& inbox) {
  inbox->due.reset();
  if (std::exchange(inbox->handedOver, true)) return;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [inbox] {
        std::vector<std::pair<QPointer<SshLink>, FeedMessage>> messages;
        {
          std::lock_guard guard(inbox->lock);
          messages.swap(inbox->messages);
          inbox->handedOver = false;
          inbox->due.reset();
        }
        for (auto& [link, message] : messages)
          if (link) link->handle(std::move(message));
      },
      Qt::QueuedConnection);
}

}  // namespace

FeedDelivery::FeedDelivery(std::chrono::milliseconds stateWait) : inbox_(std::make_shared<Inbox>()) {
  inbox_->stateWait = stateWait;
  waiter_ = std::thread([inbox = inbox_] {
    std::unique_lock lock(inbox->lock);
    while (!inbox->ending) {
      if (!inbox->due) {
        inbox->wake.wait(lock);
      } else if (inbox->wake.wait_until(lock, *inbox->due) == std::cv_status::timeout && inbox->due &&
                 std::chrono::steady_clock::now() >= *inbox->due) {
        handOver(inbox);
      }
    }
  });
}

FeedDelivery::~FeedDelivery() {
  {
    std::lock_guard guard(inbox_->lock);
    inbox_->ending = true;
  }
  inbox_->wake.notify_all();
  waiter_.join();
}

void FeedDelivery::deliver(QPointer<SshLink> link, std::vector<FeedMessage> messages) {
  std::lock_guard guard(inbox_->lock);
  bool urgent = false;  // a hello or a result
  for (FeedMessage& message : messages) {
    if (message.t == FeedMessage::Kind::state)
      std::erase_if(inbox_->messages, [&](const auto& waiting) {
        return waiting.first == link && waiting.second.t == FeedMessage::Kind::state;
      });
    urgent = urgent || message.t == FeedMessage::Kind::hello || message.t == FeedMessage::Kind::result;
    inbox_->messages.emplace_back(link, std::move(message));
  }
  if (inbox_->messages.empty() || inbox_->handedOver) return;
  if (urgent) return handOver(inbox_);
  if (!inbox_->due) {
    inbox_->due = std::chrono::steady_clock::now() + inbox_->stateWait;
    inbox_->wake.notify_all();
  }
}

// What the link's two threads share with it. The reader alone touches the splitter; `lock` guards the rest.
struct SshLink::Shared {
  std::unique_ptr<PipedChild> child;
  std::atomic<bool> running{false};
  std::mutex lock;
  std::condition_variable changed;
  std::string errors;  // the last bytes of the error output
  bool outputsEnded = false;
  bool exited = false;
  bool closing = false;                    // the link is being destroyed: no more waiting
  std::shared_ptr<FeedDelivery> delivery;  // takes the reader's decoded messages to the main thread
};

namespace {

void readOutputs(const std::shared_ptr<SshLink::Shared>& shared, QPointer<SshLink> link);

}  // namespace

SshLink::SshLink(std::string host, std::string sshProgram, std::shared_ptr<FeedDelivery> delivery)
    : host_(std::move(host)), sshProgram_(std::move(sshProgram)), shared_(std::make_shared<Shared>()) {
  shared_->delivery = delivery ? std::move(delivery) : std::make_shared<FeedDelivery>();
}

SshLink::~SshLink() {
  stopped_ = true;
  if (shared_->child && shared_->child->pid() > 0) {
    shared_->child->signalGroup(SIGTERM);
    std::unique_lock lock(shared_->lock);
    if (!shared_->changed.wait_for(lock, endGrace, [&] { return shared_->exited; }))
      shared_->child->signalGroup(SIGKILL);
    shared_->closing = true;
    shared_->changed.notify_all();
  }
  if (reader_.joinable()) reader_.join();
  if (waiter_.joinable()) waiter_.join();
}

void SshLink::start() {
  std::vector<std::string> argv{sshProgram_, "-T"};
  for (std::string& argument : sshArguments(host_)) argv.push_back(std::move(argument));
  argv.emplace_back(feedCommand);
  shared_->child = std::make_unique<PipedChild>(argv);
  QPointer<SshLink> self(this);
  if (int error = shared_->child->launchError()) {
    // Reported even after a stop: nothing else would ever say that the link is gone.
    std::string description = sshProgram_ + ": " + std::strerror(error);
    onMainThread(self, [description](SshLink& link) { link.handlers_.exit(-1, description); });
    return;
  }
  ::fcntl(shared_->child->input(), F_SETFL, ::fcntl(shared_->child->input(), F_GETFL) | O_NONBLOCK);
  shared_->running = true;
  reader_ = std::thread(readOutputs, shared_, self);
  waiter_ = std::thread([shared = shared_, self] {
    int status = shared->child->wait();
    shared->running = false;
    std::string errors;
    {
      std::unique_lock lock(shared->lock);
      shared->exited = true;
      shared->changed.notify_all();
      shared->changed.wait_for(lock, lastErrorsWait, [&] { return shared->outputsEnded || shared->closing; });
      errors = shared->errors;
    }
    std::string tail = Text::suffix(Text::repairUTF8(errors), errorTail);
    onMainThread(self, [status, tail](SshLink& link) {
      if (!link.stopped_) link.handlers_.exit(status, tail);
    });
  });
}

bool SshLink::send(const FeedCommand& command, std::function<void(const FeedResult&)> done) {
  if (!shared_->running || stopped_) return false;
  std::string line;
  try {
    line = command.encode() + "\n";
  } catch (const std::exception&) {
    return false;
  }
  if (done) pending_[command.id] = std::move(done);
  if (writeAll(shared_->child->input(), line)) return true;
  pending_.erase(command.id);
  // A line cut in the middle would run into the next one: the link ends, and its end is reported.
  shared_->child->signalGroup(SIGTERM);
  return false;
}

void SshLink::stop() {
  stopped_ = true;
  if (shared_->child && shared_->running) shared_->child->signalGroup(SIGTERM);
}

void SshLink::handle(FeedMessage message) {
  if (stopped_) return;
  switch (message.t) {
    case FeedMessage::Kind::hello:
      if (message.hello) handlers_.hello(*message.hello);
      break;
    case FeedMessage::Kind::state:
      if (message.state) handlers_.state(std::move(*message.state));
      break;
    case FeedMessage::Kind::ping:
      break;
    case FeedMessage::Kind::result: {
      if (!message.result) break;
      auto waiting = pending_.find(message.result->id);
      if (waiting == pending_.end()) break;
      auto done = std::move(waiting->second);
      pending_.erase(waiting);
      done(*message.result);
      break;
    }
  }
}

LinkFactory sshLinks(std::string sshProgram, std::chrono::milliseconds stateWait) {
  auto delivery = std::make_shared<FeedDelivery>(stateWait);
  return
      [sshProgram, delivery](const std::string& host) { return std::make_unique<SshLink>(host, sshProgram, delivery); };
}

namespace {

// Reads both outputs until both end: feed lines become messages on the main thread, error bytes are kept.
void readOutputs(const std::shared_ptr<SshLink::Shared>& shared, QPointer<SshLink> link) {
  LineSplitter lines(maxFeedLine);
  std::vector<FeedMessage> read;  // the messages of one read, handed over together
  auto decode = [&](std::string_view line) {
    if (auto message = FeedMessage::decode(line)) read.push_back(std::move(*message));
  };
  std::vector<char> chunk(64 * 1024);
  pollfd fds[2] = {{shared->child->output(), POLLIN, 0}, {shared->child->errors(), POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    int ready = ::poll(fds, 2, readerWakeMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      std::lock_guard guard(shared->lock);
      if (shared->closing && shared->exited) break;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;  // poll skips a negative descriptor; the child object closes the real one
        --open;
        continue;
      }
      std::string_view bytes(chunk.data(), static_cast<std::size_t>(n));
      if (i == 0) {
        lines.append(bytes, decode);
        if (!read.empty()) shared->delivery->deliver(link, std::exchange(read, {}));
        continue;
      }
      std::lock_guard guard(shared->lock);
      shared->errors.append(bytes);
      if (shared->errors.size() > errorBytesKept) shared->errors.erase(0, shared->errors.size() - errorBytesKept);
    }
  }
  std::lock_guard guard(shared->lock);
  shared->outputsEnded = true;
  shared->changed.notify_all();
}

}  // namespace

}  // namespace murvo
