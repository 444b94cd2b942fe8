/*
 * Keeps a link to each enabled server and publishes what comes through it: the link's status, its
 * hello and its latest state. sync() compares the links with the server list, drops those that no
 * longer fit and opens missing ones once their retry time has come. A link's handlers carry its
 * pointer, and a report counts only while that link is the current one in links_. Dropped links
 * and replaced states are parked first: links until the handler that dropped them has returned,
 * states until a queue frees them. A set-up runs on its own thread, and meanwhile sync() opens no
 * link for its server.
 */
#include "Skiffwatch/Model/RemoteHub.hpp"

#include <algorithm>
#include <utility>

#include <QTimer>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/Background.hpp"
#include "Skiffwatch/Model/ModelContext.hpp"
#include "WayfellCore/JSONIO.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

// A demo server is shown as connected since this long before the demo was loaded.
constexpr auto demoConnectedAgo = 20s;

Instant systemNow() {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

ServerLinkStatus statusOfKind(ServerLinkStatus::Kind kind, Instant since = {}) { return {kind, since, {}}; }

}  // namespace

RemoteHub::RemoteHub(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
  // Hooks left empty get their defaults here, so the rest of the code calls them without a check.
  if (!options_.clock) options_.clock = systemNow;
  if (!options_.links) options_.links = sshLinks();
  if (!options_.log) options_.log = systemLog;
  // A time-out of zero would fire at the next turn of the event loop, most likely ahead of the
  // server's answer.
  if (options_.requestTimeout <= std::chrono::milliseconds::zero()) options_.requestTimeout = defaultRequestTimeout;
}

RemoteHub::~RemoteHub() {
  for (auto& [id, link] : links_) link->stop();
  links_.clear();
  retired_.clear();
  // A set-up may wait minutes for its server: its ssh command is killed, and its thread ends without a report.
  setupStop_.stop();
  // The set-up threads hold a pointer to setupStop_, so they must end before the members are
  // destroyed.
  for (auto& [id, thread] : setups_)
    if (thread.joinable()) thread.join();
}

void RemoteHub::sync(const std::vector<ServerConfig>& servers) {
  retired_.clear();
  freeReleased();
  if (Paths::isDemo()) {
    // In a demo no link is ever opened here; the servers come from a file, once.
    if (!demoLoaded_) loadDemo(servers);
    return;
  }
  if (servers != servers_) servers_ = servers;
  std::set<std::string> enabled;
  for (const ServerConfig& server : servers)
    if (server.enabled) enabled.insert(server.id);

  // Collected first, because dropLink() erases from links_ and would break the loop over it.
  std::vector<std::string> gone;
  for (const auto& [id, link] : links_) {
    auto config = this->server(id);
    // server() looks in servers_, which therefore had to be updated above. Only a missing or
    // disabled server or another host ends a link; other changes to the server leave it running.
    if (!enabled.count(id) || !config || config->host != link->host()) gone.push_back(id);
  }
  for (const std::string& id : gone) {
    dropLink(id);
    bool hadState = dropState(id);
    setStatus(id, statusOfKind(enabled.count(id) ? ServerLinkStatus::Kind::connecting : ServerLinkStatus::Kind::off));
    if (hadState) onChange();
  }

  for (const ServerConfig& server : servers) {
    if (!server.enabled) {
      setStatus(server.id, statusOfKind(ServerLinkStatus::Kind::off));
      continue;
    }
    // An incompatible server may still have its stopped link here, which keeps it from being tried
    // again.
    if (links_.count(server.id) || setupRunning_.count(server.id)) continue;
    // A time of Instant::max(), set by linkExit() for an incompatible server, holds it off until
    // the entry is erased or replaced.
    if (auto retry = retryAt_.find(server.id); retry != retryAt_.end() && retry->second > now()) continue;
    connect(server);
  }
}

std::optional<ServerConfig> RemoteHub::server(std::string_view id) const {
  for (const ServerConfig& server : servers_)
    if (server.id == id) return server;
  return std::nullopt;
}

ServerLinkStatus RemoteHub::statusOf(std::string_view server) const {
  auto status = status_.find(std::string(server));
  return status == status_.end() ? ServerLinkStatus{} : status->second;
}

bool RemoteHub::isConnected(std::string_view server) const { return statusOf(server).isConnected(); }

// Returns a copy, as the next state from the server replaces the one it was found in. Both the id
// and the pid have to match.
std::optional<FeedSession> RemoteHub::session(std::string_view sessionId, std::int32_t pid,
                                              std::string_view server) const {
  auto state = states_.find(std::string(server));
  if (state == states_.end()) return std::nullopt;
  for (const FeedSession& session : state->second->sessions)
    if (session.sessionId == sessionId && session.pid == pid) return session;
  return std::nullopt;
}

std::optional<LiveRecord> RemoteHub::live(std::string_view sessionId, std::string_view server) const {
  auto state = states_.find(std::string(server));
  if (state == states_.end()) return std::nullopt;
  for (const LiveRecord& live : state->second->lives)
    if (live.sessionId == sessionId) return live;
  return std::nullopt;
}

// False means the command was not handed to a link; no time-out runs for it then.
bool RemoteHub::send(const FeedCommand& command, const std::string& server,
                     std::function<void(const FeedResult&)> done) {
  if (!isConnected(server)) return false;
  auto link = links_.find(server);
  // A demo server shows as connected without having a link.
  if (link == links_.end()) return false;
  if (!done) return link->second->send(command, nullptr);
  // The server's answer or the time-out's, whichever comes first; the other finds nothing left to call.
  auto waiting = std::make_shared<std::function<void(const FeedResult&)>>(std::move(done));
  auto answer = [waiting](const FeedResult& result) {
    if (!*waiting) return;
    // Emptied before the call, so a second answer arriving while `done` runs finds nothing left.
    auto done = std::exchange(*waiting, nullptr);
    done(result);
  };
  if (!link->second->send(command, answer)) return false;
  // With `this` as its context the timer does not fire once the hub is gone. It starts only for a
  // command the link has accepted.
  QTimer::singleShot(options_.requestTimeout, this, [answer, id = command.id] {
    answer(FeedResult{id, false, noAnswerText()});
  });
  return true;
}

std::string RemoteHub::noAnswerText() {
  return L("Der Server hat nicht rechtzeitig geantwortet", "The server did not answer in time");
}

// Starts afresh: the wait is lifted, even the endless one of an incompatible server, and the next
// failure counts as the first. The state received so far stays until a new one replaces it or the
// link ends.
void RemoteHub::reconnect(const std::string& id) {
  dropLink(id);
  retryAt_.erase(id);
  failures_[id] = 0;
  if (auto config = server(id); config && config->enabled) connect(*config);
}

void RemoteHub::connect(const ServerConfig& server) {
  setStatus(server.id, statusOfKind(ServerLinkStatus::Kind::connecting));
  std::unique_ptr<FeedLink> link = options_.links(server.host);
  // Lets the handlers say which link is reporting; after a reconnection the old link's pointer no
  // longer matches the one in links_.
  FeedLink* raw = link.get();
  QPointer<RemoteHub> self(this);
  FeedLink::Handlers handlers;
  handlers.hello = [self, id = server.id, raw](const FeedHello& hello) {
    if (self) self->linkHello(id, raw, hello);
  };
  handlers.state = [self, id = server.id, raw](FeedState state) {
    if (self) self->linkState(id, raw, std::move(state));
  };
  handlers.exit = [self, server, raw](int code, const std::string& errors) {
    if (self) self->linkExit(server, raw, code, errors);
  };
  link->setHandlers(std::move(handlers));
  // Entered before start(), because a report made during start() would otherwise be taken for one
  // from an old link.
  links_[server.id] = std::move(link);
  raw->start();
}

void RemoteHub::linkHello(const std::string& id, FeedLink* link, const FeedHello& hello) {
  auto current = links_.find(id);
  if (current == links_.end() || current->second.get() != link) return;
  // Kept for an incompatible version as well, before the version is judged.
  hellos_[id] = hello;
  if (hello.protocolVersion == FeedProtocol::version) {
    failures_[id] = 0;
    setStatus(id, statusOfKind(ServerLinkStatus::Kind::connected, now()));
    return;
  }
  // It stays in `links`, so no new link starts until a reconnection, a set-up or a change of the server.
  link->stop();
  setStatus(id, statusOfKind(ServerLinkStatus::Kind::incompatible));
}

void RemoteHub::linkState(const std::string& id, FeedLink* link, FeedState state) {
  auto current = links_.find(id);
  // A state counts only after a hello with the right version, as that is what makes the server
  // connected.
  if (current == links_.end() || current->second.get() != link || !isConnected(id)) return;
  // The old state is parked for freeReleased(); for a server's first state this is just a null
  // pointer.
  released_.push_back(std::exchange(states_[id], std::make_shared<const FeedState>(std::move(state))));
  // `since` moves on with each state, so it tells when the server last reported and not when the
  // link came up.
  setStatus(id, statusOfKind(ServerLinkStatus::Kind::connected, now()));
  onChange();
}

// The server comes by value: dropping the link may free the handler that holds the caller's copy.
void RemoteHub::linkExit(ServerConfig server, FeedLink* link, int code, const std::string& errors) {
  const std::string& id = server.id;
  auto current = links_.find(id);
  if (current == links_.end() || current->second.get() != link) return;
  dropLink(id);
  if (dropState(id)) onChange();
  if (statusOf(id).kind == ServerLinkStatus::Kind::incompatible) {
    // dropLink() has just taken the link out of links_, so this endless wait now keeps sync() from
    // opening a new one.
    retryAt_[id] = Instant::max();
    return;
  }
  int failures = ++failures_[id];
  ServerLinkStatus status = classifyLinkEnd(code, errors);
  bool longWait =
      status.kind == ServerLinkStatus::Kind::notInstalled || status.kind == ServerLinkStatus::Kind::authFailed;
  // The count is at least 1 here: the first failure takes the first delay, the second the next,
  // and once the table is used up its last entry repeats. A server without the program or with a
  // refused login gets the long delay at once, as trying again soon would hardly help.
  auto delay = longWait ? longRetryDelay : retryDelays[std::min<std::size_t>(failures - 1, std::size(retryDelays) - 1)];
  setStatus(id, status);
  retryAt_[id] = now() + delay;
  std::string why = Text::trimWhitespaceAndNewlines(errors);
  options_.log("dunmerrow Murvo \u2013 Server " + server.host + ": " + why);
}

void RemoteHub::setup(const ServerConfig& server, const std::vector<std::string>& roots) {
  if (setupRunning_.count(server.id)) return;
  // Marked before the link goes and before the signal, so a sync() in between opens no new link.
  setupRunning_.insert(server.id);
  setupLog_[server.id] = {};
  dropLink(server.id);
  emit linksChanged();

  SetupRequest request{server.host, roots, L10n::isEnglish(), WayfellConfig::load().userName};
  QPointer<RemoteHub> self(this);
  std::string id = server.id;
  // The earlier set-up has already reported its end, so this join is short. It is needed because
  // assigning to a std::thread that is still joinable ends the program.
  if (auto old = setups_.find(id); old != setups_.end() && old->second.joinable()) old->second.join();
  SetupTools tools = options_.setup;
  tools.stopper = &setupStop_;
  setups_[id] = std::thread([self, id, request, tools] {
    // Called on the set-up thread; the lines reach setupLog_ only through the main thread.
    auto log = [self, id, stopper = tools.stopper](const std::string& line) {
      if (stopper->stopped()) return;  // the hub is going
      onMainThread(self, [id, line](RemoteHub& hub) {
        hub.setupLog_[id].push_back(line);
        emit hub.linksChanged();
      });
    };
    auto failure = RemoteSetup::perform(tools, request, log);
    if (!tools.stopper->stopped()) onMainThread(self, [id, failure](RemoteHub& hub) { hub.setupEnded(id, failure); });
  });
}

void RemoteHub::setupEnded(const std::string& id, const std::optional<ServerLinkStatus>& failure) {
  // Cleared first, so sync() may open links for this server again.
  setupRunning_.erase(id);
  if (!failure) {
    emit linksChanged();
    reconnect(id);
    return;
  }
  // What the server showed before is no longer true: its sessions go, and its status says what failed.
  if (dropState(id)) onChange();
  setStatus(id, *failure);
  retryAt_[id] = now() + longRetryDelay;
  // Sent besides the signal from setStatus(), which stays silent when the status is the same; the
  // end of the set-up has to be announced anyway.
  emit linksChanged();
}

// Once the link is out of links_, whatever it still reports no longer matches and is ignored. An
// id without a link is passed over.
void RemoteHub::dropLink(const std::string& id) {
  auto link = links_.find(id);
  if (link == links_.end()) return;
  link->second->stop();
  retired_.push_back(std::move(link->second));
  links_.erase(link);
  // A link may be dropped from inside its own handler: it is freed once that handler has returned.
  QMetaObject::invokeMethod(
      this, [this] { retired_.clear(); }, Qt::QueuedConnection);
}

// Tells whether there was a state, so callers announce a change only when something shown has
// gone.
bool RemoteHub::dropState(const std::string& id) {
  auto state = states_.find(id);
  if (state == states_.end()) return false;
  released_.push_back(std::move(state->second));
  states_.erase(state);
  return true;
}

// Moves the freeing of replaced states to the queue, so the main thread does not pay for taking
// them down. A state someone else still holds lives on; only the hub's hold ends.
void RemoteHub::freeReleased() {
  if (released_.empty()) return;
  auto batch = std::make_shared<decltype(released_)>(std::move(released_));
  // A moved-from container may hold anything, so it is emptied explicitly.
  released_.clear();
  releases_.post([batch = std::move(batch)]() mutable { batch.reset(); });
}

void RemoteHub::setStatus(const std::string& id, ServerLinkStatus status) {
  auto current = status_.find(id);
  if (current != status_.end() && current->second == status) return;
  status_[id] = std::move(status);
  emit linksChanged();
}

void RemoteHub::loadDemo(const std::vector<ServerConfig>& servers) {
  // Set before the file is read, so a missing or broken file is not tried again on each sync().
  demoLoaded_ = true;
  servers_ = servers;
  auto json = JSONIO::readJSON(Paths::base() / "demo-servers.json");
  if (!json || !json->is_object()) return;
  std::map<std::string, std::pair<FeedHello, FeedState>> entries;
  try {
    for (const auto& [id, entry] : json->items())
      entries[id] = {FeedHello::fromJSON(JSONIO::object(entry).at("hello")), FeedState::fromJSON(entry.at("state"))};
  } catch (const std::exception&) {
    return;  // any part that does not decode: nothing is loaded
  }
  Instant since = now() - demoConnectedAgo;
  for (const ServerConfig& server : servers) {
    auto entry = entries.find(server.id);
    // Servers without an entry keep their default status, and entries for servers not in the list
    // are ignored.
    if (entry == entries.end()) continue;
    hellos_[server.id] = entry->second.first;
    states_[server.id] = std::make_shared<const FeedState>(entry->second.second);
    // Written directly instead of through setStatus(), so one signal after the loop covers all
    // servers.
    status_[server.id] = statusOfKind(ServerLinkStatus::Kind::connected, since);
  }
  emit linksChanged();
  onChange();
}

}  // namespace murvo
