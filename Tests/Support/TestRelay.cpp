/*
 * Runs a relay as an HTTP server on the loopback interface, inside the test process. A machine
 * registers a channel, its devices, keys and state; phones pair through a code, poll that state
 * and post commands, which the machine polls from its inbox. Each request first passes
 * intercepted(), which logs it and may hold it or answer it with a prepared failure, and only then
 * reaches its route. Server threads and the test's own calls share one State under one mutex, and
 * the condition variable `changed` wakes waiting polls, so code that makes a poll ready notifies
 * it.
 */
#include "Support/TestRelay.hpp"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "MurvoModels/RelayCrypto.hpp"
#include "Support/LoopbackHttp.hpp"

namespace murvo::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// tokenHash is compared with the hash of the bearer token a request carries. lastSeen stays empty
// until the device's first authenticated request, push until it registers one.
struct Device {
  std::string tokenHash;
  std::optional<double> lastSeen;
  std::optional<json> push;
};

// stateVersion is 0 until the first publish, so a phone asking with the default `since` of 0 waits
// for that one. Reading the inbox removes nothing; the reader moves on through `after`.
struct Channel {
  std::string machineHash;
  std::map<std::string, Device> devices;
  json keys;  // null until published
  std::string state;
  std::int64_t stateVersion = 0;
  json inbox = json::array();
  std::int64_t nextSeq = 1;
  std::vector<json> notifications;
};

// `delivered` is set once the machine has been handed the request, so later polls do not repeat
// it; `answer` is what the machine sent back for the phone.
struct PairRequest {
  std::string id;
  std::string request;
  bool delivered = false;
  std::optional<json> answer;
};

// An expired pairing stays in the map, which lets the phone's routes tell 410 (expired) from 404
// (unknown).
struct Pairing {
  std::string channel;
  Clock::time_point expires;
  std::vector<PairRequest> requests;
};

// One prepared reply, used for `times` matching requests; a set `stream` takes the place of
// `body`.
struct Failure {
  std::string method;
  std::string pathSuffix;
  int status;
  std::string body;
  int times;
  std::map<std::string, std::string> headers;
  std::optional<TestRelay::Stream> stream;
};

// Wall-clock time, because lastSeen is reported to clients; pairing expiry uses the steady Clock
// instead, which clock changes do not move.
double secondsSince1970() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The scheme must match exactly, including case and the space: "Bearer abc" gives "abc". A missing
// header reads as an empty string and gives nullopt.
std::optional<std::string> bearer(const httplib::Request& req) {
  std::string value = req.get_header_value("Authorization");
  if (!value.starts_with("Bearer ")) return std::nullopt;
  return value.substr(7);
}

void reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void problem(httplib::Response& res, int status, const std::string& message) {
  reply(res, status, json{{"error", message}});
}

// The `false` makes json::parse return a discarded value instead of throwing. On failure the 400
// is already set; callers that then report their own problem just replace its message.
std::optional<json> parseBody(const httplib::Request& req, httplib::Response& res) {
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    problem(res, 400, "bad json");
    return std::nullopt;
  }
  return body;
}

// The command body as standard base64 with padding, which the machine must read as well.
std::string standardBase64(const std::string& package) {
  // Swaps the two URL-safe letters for the standard ones, then pads to a multiple of four: a text
  // of 6 characters gets two '='.
  std::string text = RelayCrypto::b64(toBytes(package));
  for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (text.size() % 4 != 0) text += '=';
  return text;
}

// Appends an item with the channel's next sequence number to its inbox.
void enqueue(Channel& channel, const std::string& device, std::string base64Body) {
  // The caller holds the mutex and notifies `changed` afterwards. Numbers only rise and items are
  // only appended, which keeps the inbox sorted for the binary search in the inbox route.
  channel.inbox.push_back(json{{"seq", channel.nextSeq++}, {"device", device}, {"body", std::move(base64Body)}});
}

}  // namespace

// The mutex guards everything from `stopping` down; `port` is set once in the constructor and read
// without it.
struct TestRelay::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  bool stalled = false;
  bool immediatePolls = false;
  std::vector<Logged> log;
  std::vector<Failure> failures;
  std::map<std::string, Channel> channels;
  std::map<std::string, Pairing> pairings;  // by code
  std::int64_t nextRequestId = 1;

  using Lock = std::unique_lock<std::mutex>;

  // Waits up to the request's "wait" seconds for `ready`; true when it holds.
  template <class Ready>
  bool longPoll(Lock& lock, const httplib::Request& req, Ready ready) {
    // Without "wait" this is 0, and wait_for then just checks the condition once and returns.
    int wait = req.has_param("wait") ? std::stoi(req.get_param_value("wait")) : 0;
    if (immediatePolls) wait = 0;
    // The wait releases the lock, so other handlers may change or erase channels and pairings
    // meanwhile. Callers must look their data up again afterwards instead of using pointers from
    // before.
    changed.wait_for(lock, std::chrono::seconds(wait), [&] { return stopping || ready(); });
    // Asked again because the wait also ends when the relay stops, which does not make the poll
    // ready.
    return ready();
  }

  // On nullptr the error reply is already set and the handler just returns. The pointer holds only
  // as long as the lock is kept, so not across longPoll.
  Channel* machineChannel(const httplib::Request& req, httplib::Response& res) {
    auto it = channels.find(req.matches[1]);
    if (it == channels.end()) {
      problem(res, 404, "unknown channel");
      return nullptr;
    }
    auto token = bearer(req);
    if (!token || RelayCrypto::hash(*token) != it->second.machineHash) {
      problem(res, 401, "bad token");
      return nullptr;
    }
    return &it->second;
  }

  // The channel and id of the device whose token the request carries.
  std::pair<Channel*, std::string> deviceChannel(const httplib::Request& req, httplib::Response& res) {
    // Devices are found by their token, not by an id in the path. An unknown channel and a wrong
    // token both give 401, whereas machineChannel answers 404 for the former.
    auto it = channels.find(req.matches[1]);
    auto token = bearer(req);
    if (it != channels.end() && token) {
      for (auto& [id, device] : it->second.devices) {
        if (device.tokenHash == RelayCrypto::hash(*token)) {
          // Each authenticated device request counts as a sign of life, whatever route it uses.
          device.lastSeen = secondsSince1970();
          return {&it->second, id};
        }
      }
    }
    problem(res, 401, "bad token");
    return {nullptr, {}};
  }

  // Logs the request, holds it while stalled and answers it when a failure is injected; true when answered.
  bool intercepted(const httplib::Request& req, httplib::Response& res) {
    // This lock ends with the function, so the handler that runs next can take the mutex, which is
    // not recursive.
    Lock lock(mutex);
    std::map<std::string, std::string> query(req.params.begin(), req.params.end());
    auto auth = req.has_header("Authorization") ? std::optional(req.get_header_value("Authorization")) : std::nullopt;
    // Logged before the stall, so a test can see a request that is still being held.
    log.push_back({req.method, req.path, req.target, query, auth, req.get_header_value("Content-Type"),
                   req.get_header_value("User-Agent"), req.body});
    changed.wait(lock, [&] { return stopping || !stalled; });
    if (stopping) {
      problem(res, 503, "stopping");
      return true;
    }
    // The oldest matching entry wins, so several failures for one route are used up in the order
    // they were added.
    for (auto it = failures.begin(); it != failures.end(); ++it) {
      if (it->method == req.method && req.path.ends_with(it->pathSuffix)) {
        if (it->stream) streamReply(res, *it->stream);
        else res.set_content(it->body, "text/plain");
        res.status = it->status;
        for (const auto& [name, value] : it->headers) res.set_header(name, value);
        // Erasing invalidates `it`, hence the return right after. With times 2, the first match
        // leaves 1 and the second removes the entry.
        if (--it->times == 0) failures.erase(it);
        return true;
      }
    }
    return false;
  }

  // Hands out the stream's bytes from the server's connection thread; ends early when the relay stops.
  void streamReply(httplib::Response& res, const Stream& stream) {
    // The stream is captured by value: the bytes go out after intercepted() has returned, when its
    // Failure entry may be erased.
    auto provide = [this, stream](std::size_t offset, httplib::DataSink& sink) {
      {
        Lock lock(mutex);
        // The pause between chunks doubles as the stop check; returning false breaks off the
        // transfer. The lock ends before the write, so a slow client does not block other
        // requests.
        if (changed.wait_for(lock, stream.pause, [&] { return stopping; })) return false;
      }
      // The last piece is cut to fit: a total of 10 with a chunk of 4 goes out as 4, 4 and 2.
      std::size_t size = std::min(stream.chunk.size(), stream.total - offset);
      if (!sink.write(stream.chunk.data(), size)) return false;
      // A chunked reply has no length, so done() must mark its end; with a declared length the
      // server knows it from the total.
      if (offset + size == stream.total && !stream.declared) sink.done();
      return true;
    };
    if (stream.declared) {
      res.set_content_provider(
          stream.total, "application/octet-stream",
          [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) { return provide(offset, sink); });
    } else {
      res.set_chunked_content_provider("application/octet-stream", provide);
    }
  }

  // Wraps the handler so that logging, stalls and failures come before it on each route. Any
  // method other than GET, PUT and POST is registered as DELETE.
  void on(const std::string& method, const std::string& pattern, httplib::Server::Handler handler) {
    auto wrapped = [this, handler](const httplib::Request& req, httplib::Response& res) {
      if (!intercepted(req, res)) handler(req, res);
    };
    if (method == "GET") server.Get(pattern, wrapped);
    else if (method == "PUT") server.Put(pattern, wrapped);
    else if (method == "POST") server.Post(pattern, wrapped);
    else server.Delete(pattern, wrapped);
  }

  void routes();
  void machineRoutes();
  void pairingRoutes();
  void phoneRoutes();
};

// The catch-all patterns must come last, since the server takes the first registered pattern that
// matches. They go through on() too, so unknown paths are logged and can be made to fail.
void TestRelay::State::routes() {
  machineRoutes();
  pairingRoutes();
  phoneRoutes();
  for (const char* method : {"GET", "PUT", "POST", "DELETE"})
    on(method, ".*", [](const httplib::Request&, httplib::Response& res) { problem(res, 404, "not found"); });
}

void TestRelay::State::machineRoutes() {
  on("PUT", R"(/v1/ch/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    auto body = parseBody(req, res);
    // operator[] adds a null for a missing key, so the type check covers both absent and wrong
    // values.
    if (!body || !(*body)["machine"].is_string()) return problem(res, 400, "machine missing");
    // Registering again with the same machine hash gives 200 and keeps the channel's content; a
    // new channel gives 201, a different hash 403.
    auto [it, created] = channels.try_emplace(req.matches[1]);
    if (!created && it->second.machineHash != (*body)["machine"]) return problem(res, 403, "channel taken");
    it->second.machineHash = (*body)["machine"];
    res.status = created ? 201 : 200;
  });
  on("DELETE", R"(/v1/ch/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    if (!machineChannel(req, res)) return;
    channels.erase(req.matches[1]);
    res.status = 204;
  });
  on("PUT", R"(/v1/ch/([^/]+)/devices/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    Channel* channel = machineChannel(req, res);
    if (!channel) return;
    auto body = parseBody(req, res);
    if (!body || !(*body)["token"].is_string()) return problem(res, 400, "token missing");
    // The token arrives as a hash and is stored unchanged. Registering a known id replaces only
    // the hash; lastSeen and push stay.
    channel->devices[req.matches[2]].tokenHash = (*body)["token"];
    res.status = 204;
  });
  on("DELETE", R"(/v1/ch/([^/]+)/devices/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    // A device removes itself as "me" with its own token; removing any other id takes the
    // machine's token.
    if (req.matches[2] == "me") {
      auto [channel, id] = deviceChannel(req, res);
      if (!channel) return;
      channel->devices.erase(id);
      res.status = 204;
      return;
    }
    Channel* channel = machineChannel(req, res);
    if (!channel) return;
    if (channel->devices.erase(req.matches[2]) == 0) return problem(res, 404, "unknown device");
    res.status = 204;
  });
  on("GET", R"(/v1/ch/([^/]+)/devices)", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    Channel* channel = machineChannel(req, res);
    if (!channel) return;
    json list = json::array();
    for (const auto& [id, device] : channel->devices) {
      json entry{{"id", id}};
      // Left out for a device that has not called yet.
      if (device.lastSeen) entry["lastSeen"] = *device.lastSeen;
      list.push_back(entry);
    }
    reply(res, 200, list);
  });
  on("PUT", R"(/v1/ch/([^/]+)/keys)", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    Channel* channel = machineChannel(req, res);
    if (!channel) return;
    auto body = parseBody(req, res);
    if (!body || !(*body)["epoch"].is_number_unsigned() || !(*body)["keys"].is_object())
      return problem(res, 400, "bad keys");
    // Replaces the whole set, so a device missing from the new "keys" gets 404 from the key route.
    channel->keys = *body;
    res.status = 204;
  });
  on("PUT", R"(/v1/ch/([^/]+)/state)", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    Channel* channel = machineChannel(req, res);
    if (!channel) return;
    // The state is kept as raw bytes and never parsed. Each publish raises the version, even with
    // the same content, and wakes phones that are waiting.
    channel->state = req.body;
    ++channel->stateVersion;
    reply(res, 200, json{{"version", channel->stateVersion}});
    changed.notify_all();
  });
  on("GET", R"(/v1/ch/([^/]+)/inbox)", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    if (!machineChannel(req, res)) return;
    std::int64_t after = req.has_param("after") ? std::stoll(req.get_param_value("after")) : 0;
    // The channel is looked up by this copy each time, because it may be erased while the poll
    // waits.
    std::string id = req.matches[1];
    // One page of the items after `after`, lowest sequence numbers first, as a relay answers a long queue.
    auto newer = [&] {
      json items = json::array();
      auto it = channels.find(id);
      if (it == channels.end()) return items;
      const json& inbox = it->second.inbox;  // in the order of posting, so by rising sequence number
      // Finds the first item past `after`: with numbers 1 to 5 and after=3 it is item 4. The
      // machine gets the rest of a long queue by asking again with the last number it received.
      auto first = std::partition_point(inbox.begin(), inbox.end(),
                                        [&](const json& item) { return item["seq"].get<std::int64_t>() <= after; });
      for (auto item = first; item != inbox.end() && items.size() < inboxPage; ++item) items.push_back(*item);
      return items;
    };
    // A channel forgotten while the poll waits ends it as the relay would answer it then.
    longPoll(lock, req, [&] { return !channels.count(id) || !newer().empty(); });
    if (!channels.count(id)) return problem(res, 404, "unknown channel");
    // A poll that runs out gives 200 with an empty list, unlike the phone's state poll, which
    // gives 204.
    reply(res, 200, json{{"items", newer()}});
  });
  on("POST", R"(/v1/ch/([^/]+)/notify)", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    Channel* channel = machineChannel(req, res);
    if (!channel) return;
    auto body = parseBody(req, res);
    if (!body || !(*body)["body"].is_string()) return problem(res, 400, "body missing");
    channel->notifications.push_back(*body);
    std::int64_t reached = 0;
    // Only devices with a registered push count as reached; the notification itself is just
    // recorded for the test.
    for (const auto& [id, device] : channel->devices) reached += device.push ? 1 : 0;
    reply(res, 200, json{{"devices", reached}});
  });
}

void TestRelay::State::pairingRoutes() {
  on("POST", R"(/v1/ch/([^/]+)/pairing)", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    if (!machineChannel(req, res)) return;
    auto body = parseBody(req, res);
    if (!body || !(*body)["code"].is_string() || !(*body)["ttl"].is_number_integer())
      return problem(res, 400, "bad pairing");
    // Posting a code again replaces its pairing, dropping the earlier requests and starting a new
    // ttl.
    pairings[(*body)["code"]] =
        Pairing{req.matches[1], Clock::now() + std::chrono::seconds((*body)["ttl"].get<int>()), {}};
    res.status = 204;
  });
  on("GET", R"(/v1/ch/([^/]+)/pairing)", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    if (!machineChannel(req, res)) return;
    std::string channel = req.matches[1];
    // The pointers found are valid only while the lock is held, so the list is built anew after
    // the wait.
    auto pending = [&] {
      std::vector<PairRequest*> found;
      for (auto& [code, pairing] : pairings)
        if (pairing.channel == channel && pairing.expires > Clock::now())
          for (auto& request : pairing.requests)
            if (!request.delivered && !request.answer) found.push_back(&request);
      return found;
    };
    longPoll(lock, req, [&] { return !pending().empty(); });
    json requests = json::array();
    for (PairRequest* request : pending()) {
      // Marked under the same lock that found it, so two polls cannot both hand out one request.
      request->delivered = true;
      requests.push_back(json{{"id", request->id}, {"request", request->request}});
    }
    reply(res, 200, json{{"requests", requests}});
  });
  on("PUT", R"(/v1/ch/([^/]+)/pairing/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    if (!machineChannel(req, res)) return;
    auto body = parseBody(req, res);
    if (!body) return;
    for (auto& [code, pairing] : pairings)
      for (auto& request : pairing.requests)
        if (pairing.channel == req.matches[1] && request.id == req.matches[2]) {
          // A later answer to the same request overwrites the earlier one. The notify wakes the
          // phone's poll for it.
          request.answer = *body;
          res.status = 204;
          changed.notify_all();
          return;
        }
    problem(res, 404, "unknown request");
  });
  on("POST", R"(/v1/pair/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    // The phone has no token yet; the code in the path is what leads it to the pairing.
    auto it = pairings.find(req.matches[1]);
    if (it == pairings.end()) return problem(res, 404, "no pairing");
    if (it->second.expires <= Clock::now()) return problem(res, 410, "pairing expired");
    auto body = parseBody(req, res);
    if (!body || !(*body)["request"].is_string()) return problem(res, 400, "request missing");
    // Ids count across all pairings ("req1", "req2"), so the machine's answer route can find a
    // request without its code.
    std::string id = "req" + std::to_string(nextRequestId++);
    it->second.requests.push_back(PairRequest{id, (*body)["request"], false, std::nullopt});
    reply(res, 200, json{{"id", id}});
    changed.notify_all();
  });
  on("GET", R"(/v1/pair/([^/]+)/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    std::string code = req.matches[1], id = req.matches[2];
    // Searched afresh on each call, because requests added during the wait may move the vector's
    // elements.
    auto find = [&]() -> PairRequest* {
      auto it = pairings.find(code);
      if (it == pairings.end()) return nullptr;
      for (auto& request : it->second.requests)
        if (request.id == id) return &request;
      return nullptr;
    };
    // count() comes first because operator[] would create a pairing for an unknown code.
    auto expired = [&] { return pairings.count(code) && pairings[code].expires <= Clock::now(); };
    if (!find()) return problem(res, 404, "unknown request");
    longPoll(lock, req, [&] { return expired() || (find() && find()->answer); });
    // Checked before the answer, so an expired pairing gives 410 even when the machine has
    // answered.
    if (expired()) return problem(res, 410, "pairing expired");
    // 204 means no answer yet and the phone may ask again.
    if (!find() || !find()->answer) return void(res.status = 204);
    reply(res, 200, *find()->answer);
  });
}

void TestRelay::State::phoneRoutes() {
  on("GET", R"(/v1/ch/([^/]+)/state)", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    auto [channel, device] = deviceChannel(req, res);
    if (!channel) return;
    std::string id = req.matches[1];
    std::int64_t since = req.has_param("since") ? std::stoll(req.get_param_value("since")) : 0;
    // With since=3, version 4 is answered at once, while version 3 waits. The count() check keeps
    // operator[] from recreating a channel dropped during the wait.
    auto newer = [&] { return channels.count(id) && channels[id].stateVersion > since; };
    if (!longPoll(lock, req, newer)) return void(res.status = 204);
    res.status = 200;
    // The phone passes this back as `since` to wait for the next version.
    res.set_header("Murvo-Version", std::to_string(channels[id].stateVersion));
    res.set_content(channels[id].state, "application/octet-stream");
  });
  on("GET", R"(/v1/ch/([^/]+)/key)", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    auto [channel, device] = deviceChannel(req, res);
    if (!channel) return;
    // The null check comes first: before the first publish there is no "keys" object to search.
    if (channel->keys.is_null() || !channel->keys["keys"].contains(device)) return problem(res, 404, "no key");
    reply(res, 200, json{{"epoch", channel->keys["epoch"]}, {"key", channel->keys["keys"][device]}});
  });
  on("POST", R"(/v1/ch/([^/]+)/commands)", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    auto [channel, device] = deviceChannel(req, res);
    if (!channel) return;
    // The sender's id comes from its token, so a phone cannot post under another device's id.
    enqueue(*channel, device, standardBase64(req.body));
    res.status = 204;
    changed.notify_all();
  });
  on("PUT", R"(/v1/ch/([^/]+)/devices/me/push)", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    auto [channel, device] = deviceChannel(req, res);
    if (!channel) return;
    auto body = parseBody(req, res);
    if (!body) return;
    channel->devices[device].push = *body;
    res.status = 204;
  });
  on("DELETE", R"(/v1/ch/([^/]+)/devices/me/push)", [this](const httplib::Request& req, httplib::Response& res) {
    Lock lock(mutex);
    auto [channel, device] = deviceChannel(req, res);
    if (!channel) return;
    // Only the registration goes; the device stays, but no longer counts as reached by notify.
    channel->devices[device].push.reset();
    res.status = 204;
  });
}

// Routes are registered before listening starts, so no request can meet a server without them.
TestRelay::TestRelay() : state_(std::make_unique<State>()) {
  state_->routes();
  state_->port = listenOnLoopback(state_->server, state_->thread, "test relay");
}

// The order matters: `stopping` is set under the mutex so that no waiting handler misses it, the
// notify frees stalled requests, polls and streams, and only then can the server stop and its
// thread be joined. State must outlive that thread.
TestRelay::~TestRelay() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  state_->server.stop();
  state_->thread.join();
}

std::string TestRelay::url() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

// Returns a copy, since server threads may extend the log at any time.
std::vector<TestRelay::Logged> TestRelay::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}

void TestRelay::clearLog() {
  std::lock_guard lock(state_->mutex);
  state_->log.clear();
}

void TestRelay::failNext(const std::string& method, const std::string& pathSuffix, int status, std::string body,
                         int times, std::map<std::string, std::string> headers) {
  std::lock_guard lock(state_->mutex);
  state_->failures.push_back({method, pathSuffix, status, std::move(body), times, std::move(headers)});
}

// A stream is a failure entry with status 200 that is used once, so it queues with those of
// failNext.
void TestRelay::streamNext(const std::string& method, const std::string& pathSuffix, Stream stream) {
  std::lock_guard lock(state_->mutex);
  state_->failures.push_back({method, pathSuffix, 200, {}, 1, {}, std::move(stream)});
}

// Lifting the stall releases the held requests. Setting it affects only requests that have yet to
// pass intercepted(); polls already waiting in their route go on.
void TestRelay::setStalled(bool stalled) {
  {
    std::lock_guard lock(state_->mutex);
    state_->stalled = stalled;
  }
  state_->changed.notify_all();
}

// Read when a poll begins, so one that is already waiting keeps its original time.
void TestRelay::setImmediatePolls(bool immediate) {
  std::lock_guard lock(state_->mutex);
  state_->immediatePolls = immediate;
}

void TestRelay::expirePairings() {
  {
    std::lock_guard lock(state_->mutex);
    // The routes treat a pairing as expired from this very moment on, so the phone polls woken
    // below answer 410 at once.
    for (auto& [code, pairing] : state_->pairings) pairing.expires = Clock::now();
  }
  state_->changed.notify_all();
}

// Forgets the channel without a token, and the notify lets a waiting inbox poll end with 404.
void TestRelay::dropChannel(const std::string& channel) {
  {
    std::lock_guard lock(state_->mutex);
    state_->channels.erase(channel);
  }
  state_->changed.notify_all();
}

bool TestRelay::hasChannel(const std::string& channel) const {
  std::lock_guard lock(state_->mutex);
  return state_->channels.count(channel) > 0;
}

std::vector<std::string> TestRelay::deviceIds(const std::string& channel) const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> ids;
  if (auto it = state_->channels.find(channel); it != state_->channels.end())
    for (const auto& [id, device] : it->second.devices) ids.push_back(id);
  return ids;
}

// Gives null both for an unknown channel and for one without published keys.
nlohmann::json TestRelay::publishedKeys(const std::string& channel) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->channels.find(channel);
  return it == state_->channels.end() ? json() : it->second.keys;
}

std::vector<nlohmann::json> TestRelay::notifications(const std::string& channel) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->channels.find(channel);
  return it == state_->channels.end() ? std::vector<json>{} : it->second.notifications;
}

// nullopt covers an unknown channel, an unknown device and a device without a push registration.
std::optional<nlohmann::json> TestRelay::pushToken(const std::string& channel, const std::string& device) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->channels.find(channel);
  if (it == state_->channels.end() || !it->second.devices.count(device)) return std::nullopt;
  return it->second.devices.at(device).push;
}

// The body is queued exactly as given, without the conversion postPackages makes. The channel must
// exist, since at() throws otherwise; the device id is not checked.
void TestRelay::postCommand(const std::string& channel, const std::string& device, const std::string& base64Body) {
  {
    std::lock_guard lock(state_->mutex);
    enqueue(state_->channels.at(channel), device, base64Body);
  }
  state_->changed.notify_all();
}

// All packages are queued under one lock, so a waiting poll sees them together, up to its page
// size.
void TestRelay::postPackages(const std::string& channel, const std::string& device,
                             const std::vector<std::string>& packages) {
  {
    std::lock_guard lock(state_->mutex);
    Channel& c = state_->channels.at(channel);
    for (const std::string& package : packages) enqueue(c, device, standardBase64(package));
  }
  state_->changed.notify_all();
}

}  // namespace murvo::test
