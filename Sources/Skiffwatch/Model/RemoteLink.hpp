#pragma once
// One server's feed connection: an ssh child that runs the helper's `feed` there, whose output lines become feed
// messages on the main thread and whose standard input takes command lines. The hub creates, starts, stops and
// drops links; a link is never restarted.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QObject>
#include <QPointer>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "WayfellCore/FeedProtocol.hpp"
#include "WayfellCore/LineSplitter.hpp"

namespace murvo {

// The status that the end of a link (or of a set-up's ssh command) means: by its exit status first (255 is ssh's
// own failure, 127 a missing helper, anything else the helper's or the command's), then by its error output.
ServerLinkStatus classifyLinkEnd(int code, std::string_view errors);
// The text shown for a status, in the interface language.
std::string linkStatusText(const ServerLinkStatus& status);

// The ssh options of every connection to a server: no questions (no password or pass phrase prompt), 10 s to
// connect, keep-alives, a new server's key remembered and a changed one refused; "--" ends the options, so the
// host is never read as one.
std::vector<std::string> sshArguments(const std::string& host);
// What the server's login shell runs for a feed.
inline constexpr std::string_view feedCommand = R"(exec "$HOME/.murvo/bin/murvo" feed)";
// The longest feed line a link takes; a longer one is skipped whole, and the link never holds more of it.
inline constexpr std::size_t maxFeedLine = std::size_t{16} << 20;

// A feed connection as the hub drives it. Handlers run on the main thread; none runs after `stop`, except the
// report of a launch failure.
class FeedLink {
 public:
  struct Handlers {
    std::function<void(const FeedHello&)> hello = [](const FeedHello&) {};
    std::function<void(FeedState)> state = [](FeedState) {};
    // The exit status (-1 when the program could not be started) and the end of its error output; at most once.
    std::function<void(int status, const std::string& errors)> exit = [](int, const std::string&) {};
  };
  virtual ~FeedLink() = default;
  virtual const std::string& host() const = 0;
  virtual void setHandlers(Handlers handlers) = 0;
  virtual void start() = 0;
  // Writes one command line; false, keeping no completion, when the link is not running or the write fails.
  // `done` gets the command's result on the main thread, never when the link ends first.
  virtual bool send(const FeedCommand& command, std::function<void(const FeedResult&)> done) = 0;
  // Ends the link for good: no handler runs any more and its program is told to end.
  virtual void stop() = 0;
};

using LinkFactory = std::function<std::unique_ptr<FeedLink>(const std::string& host)>;

class SshLink;

// Hands the messages that links decoded on their reading threads to the main thread in few jobs, so that many
// servers do not wake it once per message. The messages of one read go together; a hello or a result goes at
// once, and takes along whatever waits; states (and pings) wait up to `stateWait` for the states of the other
// links that share this delivery. A link's messages are handled in the order of their lines; a state that a newer state
// of its link overtakes while it waits is skipped, since each state is the server's whole picture.
class FeedDelivery {
 public:
  static constexpr std::chrono::milliseconds defaultStateWait{250};

  explicit FeedDelivery(std::chrono::milliseconds stateWait = defaultStateWait);
  // Ends the waiting thread; its links are gone by then.
  ~FeedDelivery();
  FeedDelivery(const FeedDelivery&) = delete;
  FeedDelivery& operator=(const FeedDelivery&) = delete;

  // Callable from any thread; `link` handles the messages on the main thread unless it is gone by then.
  void deliver(QPointer<SshLink> link, std::vector<FeedMessage> messages);

  // What the delivery shares with its waiting thread and with the main-thread job that takes the messages.
  struct Inbox;

 private:
  std::shared_ptr<Inbox> inbox_;
  std::thread waiter_;  // hands the states over once their wait is up
};

// The real link: `<ssh> -T <sshArguments> <feedCommand>`. Requires a QCoreApplication; SIGPIPE must be ignored in
// the process (the application does), so a write to an ended program fails instead of ending the application.
class SshLink : public QObject, public FeedLink {
 public:
  // How much of the error output the exit report carries, in characters.
  static constexpr std::size_t errorTail = 2000;

  // Links that share a delivery have their states handed over together; without one the link has its own.
  SshLink(std::string host, std::string sshProgram, std::shared_ptr<FeedDelivery> delivery = nullptr);
  // Stops the link, ends its program (its process group: SIGTERM, SIGKILL a second later) and waits for its
  // threads.
  ~SshLink() override;

  const std::string& host() const override { return host_; }
  void setHandlers(Handlers handlers) override { handlers_ = std::move(handlers); }
  void start() override;
  bool send(const FeedCommand& command, std::function<void(const FeedResult&)> done) override;
  void stop() override;

  // The handling of one decoded message on the main thread.
  void handle(FeedMessage message);

  // What the link shares with its reading and waiting threads.
  struct Shared;

 private:
  std::string host_;
  std::string sshProgram_;
  Handlers handlers_;
  std::map<std::string, std::function<void(const FeedResult&)>> pending_;  // main thread only
  bool stopped_ = false;                                                   // main thread only
  std::shared_ptr<Shared> shared_;
  std::thread reader_;
  std::thread waiter_;
};

// Ssh links that run `sshProgram` (the system's ssh unless a test or a wrapper names another), all sharing one
// delivery.
LinkFactory sshLinks(std::string sshProgram = "/usr/bin/ssh",
                     std::chrono::milliseconds stateWait = FeedDelivery::defaultStateWait);

}  // namespace murvo
