#pragma once
// The one HTTP client for the relay service. It knows no endpoint: callers name method, path, token, body,
// query and long-poll wait. Requests block the calling thread; one client may serve several threads at once.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "MurvoModels/Crypto.hpp"
#include "RelayAPI/RelayAPI.hpp"
#include "RelayAPI/WireJSON.hpp"

namespace murvo {

// No connection, a time-out, a TLS failure and the like: the request got no HTTP reply.
class RelayTransportError : public std::runtime_error {
 public:
  RelayTransportError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // The libcurl result code.
  int code() const { return code_; }
  bool isTimeout() const;
  // The reply passed RelayClient::maxReplyBytes and was not read further.
  bool isTooLarge() const;

 private:
  int code_;
};

class RelayClient {
 public:
  // The most bytes of a reply body that are read: four of the largest documents the relay stores. Beyond it a
  // request fails with "relay reply too large", so a broken or hostile relay cannot fill the memory.
  static constexpr std::size_t maxReplyBytes = 4 * static_cast<std::size_t>(RelayAPI::maxState);

  struct Reply {
    int status = 0;
    Bytes data;
    std::map<std::string, std::string> headers;

    // The value of the header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
  };

  struct Request {
    std::string method;
    std::string path;                    // appended to the base address; "" for the base itself
    std::optional<std::string> token;    // sent as bearer token
    std::optional<nlohmann::json> json;  // the body as "application/json"; wins over `body`
    std::optional<Bytes> body;           // the body as "application/octet-stream"
    std::map<std::string, std::string> query;
    int wait = 0;  // seconds the relay may hold the request
  };

  // `grace`: how long a request may take on top of its wait, from connecting to the last byte. Relay addresses
  // must be https, except loopback hosts, which may use http.
  explicit RelayClient(std::string base, std::chrono::seconds grace = std::chrono::seconds(20));
  ~RelayClient();
  RelayClient(const RelayClient&) = delete;
  RelayClient& operator=(const RelayClient&) = delete;

  const std::string& base() const { return base_; }

  // Every HTTP reply, whatever its status. Throws RelayError::badLink when no address can be formed (or it is
  // not allowed), RelayTransportError when no whole reply comes within wait and grace or it is too large.
  Reply call(const Request& request) const;
  // Ends the requests under way within about a second and refuses every later one, each with a
  // RelayTransportError: how a long poll is given up without waiting for its end.
  void cancel() { cancelled_ = true; }
  bool isCancelled() const { return cancelled_; }

  // As `call`, but only replies from 200 to 299; 401 and 403 are RelayError::unauthorized, others RelayError::http.
  Reply checked(const Request& request) const;

  // The reply body as a relay record; throws DecodingError.
  template <class T>
  static T decode(const Reply& reply) {
    return murvo::decode<T>(toText(reply.data));
  }

  // Whether requests can reach a relay at `base` at all: an address that is allowed (see the constructor) and
  // whose host is outside the reserved domain "invalid", which never resolves (the built-in placeholder's).
  static bool isUsableAddress(const std::string& base);

  // The first 200 bytes of a body as text, invalid UTF-8 replaced: the text of a refusal.
  static std::string bodyPrefix(const Bytes& data);

 private:
  struct Pool;
  std::string base_;
  std::chrono::seconds grace_;
  std::unique_ptr<Pool> pool_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace murvo
