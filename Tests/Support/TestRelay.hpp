#pragma once
// An in-memory relay service on 127.0.0.1 (a free port) for tests: channels, devices, wrapped keys, state,
// inbox and pairings with long polls, as the clients of this system expect them. Tests can read what was
// sent, inject refusals, stall the server and make long polls answer at once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace murvo::test {

class TestRelay {
 public:
  // The most items one inbox reply holds; the rest come with the next request, after the last one given.
  static constexpr std::size_t inboxPage = 200;

  struct Logged {
    std::string method;
    std::string path;
    std::string target;  // the request target as sent: path and query
    std::map<std::string, std::string> query;
    std::optional<std::string> authorization;
    std::string contentType;
    std::string userAgent;
    std::string body;
  };

  TestRelay();
  ~TestRelay();
  TestRelay(const TestRelay&) = delete;
  TestRelay& operator=(const TestRelay&) = delete;

  // "http://127.0.0.1:<port>"
  std::string url() const;

  std::vector<Logged> requests() const;
  void clearLog();

  // The next `times` requests with this method whose path ends with `pathSuffix` get this reply instead.
  void failNext(const std::string& method, const std::string& pathSuffix, int status, std::string body = {},
                int times = 1, std::map<std::string, std::string> headers = {});
  // A 200 reply whose body streams `chunk` again and again, `pause` before each, until `total` bytes are out (with
  // a Content-Length when `declared`, else in chunked encoding), the client hangs up or the relay stops.
  struct Stream {
    std::string chunk;
    std::chrono::milliseconds pause{0};
    std::size_t total = std::numeric_limits<std::size_t>::max();
    bool declared = false;
  };
  // The next request with this method whose path ends with `pathSuffix` gets the streamed reply.
  void streamNext(const std::string& method, const std::string& pathSuffix, Stream stream);
  // While stalled, every request is held without an answer (until unstalled or the relay stops).
  void setStalled(bool stalled);
  // Long polls answer at once with their empty reply instead of waiting.
  void setImmediatePolls(bool immediate);
  // Every open pairing ends as if its time to live had passed.
  void expirePairings();
  // Forgets a channel, as a relay that lost it.
  void dropChannel(const std::string& channel);

  bool hasChannel(const std::string& channel) const;
  std::vector<std::string> deviceIds(const std::string& channel) const;
  // The published key record {epoch, keys} of a channel; null when none was published.
  nlohmann::json publishedKeys(const std::string& channel) const;
  std::vector<nlohmann::json> notifications(const std::string& channel) const;
  std::optional<nlohmann::json> pushToken(const std::string& channel, const std::string& device) const;
  // Puts a command package (as base64 text) into a channel's inbox as if a device had posted it.
  void postCommand(const std::string& channel, const std::string& device, const std::string& base64Body);
  // Puts sealed command packages into a channel's inbox at once, in order, as if the device had posted each.
  void postPackages(const std::string& channel, const std::string& device, const std::vector<std::string>& packages);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace murvo::test
