/*
 * Runs one blocking HTTP request per call through libcurl and returns its status, headers and
 * body, or throws. A call borrows an easy handle from a pool the client's threads share, forms and
 * vets the address, sets the options anew, runs the transfer and gives the handle back on return
 * or exception. Meanwhile libcurl's callbacks fill the reply, stop a body that grows too large and
 * watch the cancel flag. A stricter variant lets only success statuses through and turns the
 * others into relay errors.
 */
#include "RelayHost/RelayClient.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <strings.h>

#include <algorithm>

#include "Base/Text.hpp"
#include "MurvoModels/Relay.hpp"
#include "RelayAPI/RelayAPI.hpp"

namespace murvo {
namespace {

constexpr std::size_t maxConnections = 8;
constexpr std::size_t refusalTextBytes = 200;

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// The local static runs curl_global_init once, even when several threads arrive together.
// isUsableAddress calls this too, since it can run before any client exists.
void ensureCurl() { static CurlGlobal global; }

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

std::string part(CURLU* url, CURLUPart which) {
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, 0) != CURLUE_OK) return {};
  std::unique_ptr<char, CurlFree> owned(raw);
  return raw;
}

bool isLoopback(std::string host) {
  // libcurl gives an IPv6 host in brackets, which inet_pton refuses: "[::1]" becomes "::1".
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (strcasecmp(host.c_str(), "localhost") == 0) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string escape(CURL* handle, const std::string& text) {
  std::unique_ptr<char, CurlFree> escaped(curl_easy_escape(handle, text.data(), static_cast<int>(text.size())));
  return escaped ? std::string(escaped.get()) : std::string();
}

// Relay addresses must be https, except loopback hosts, which may use http.
bool allowed(const std::string& scheme, const std::string& host) {
  return scheme == "https" || (scheme == "http" && isLoopback(host));
}

struct Target {
  std::string url;
  bool loopback = false;
};

// The request address from base, path and query; throws RelayError::badLink when none can be formed or the
// scheme is not allowed for the host.
Target target(CURL* handle, const std::string& base, const RelayClient::Request& request) {
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  std::string text = base + request.path;
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) throw RelayError::badLink();
  if (!request.query.empty()) {
    std::string query;
    for (const auto& [name, value] : request.query) {  // std::map keeps the names in ascending order
      if (!query.empty()) query += '&';
      // Escaping each name and value on its own keeps an '&' or '=' inside a value from splitting
      // the pair; since 5 and wait 25 give "since=5&wait=25".
      query += escape(handle, name) + "=" + escape(handle, value);
    }
    if (curl_url_set(url.get(), CURLUPART_QUERY, query.c_str(), 0) != CURLUE_OK) throw RelayError::badLink();
  }
  // Scheme and host come from libcurl's own parse, and the address returned is formed from that
  // same parse, so the one checked is the one requested. A "localhost" before an '@' is user info
  // and does not count as the host.
  std::string host = part(url.get(), CURLUPART_HOST);
  if (!allowed(part(url.get(), CURLUPART_SCHEME), host)) throw RelayError::badLink();
  bool loopback = isLoopback(host);
  std::string formed = part(url.get(), CURLUPART_URL);
  if (formed.empty()) throw RelayError::badLink();
  return {formed, loopback};
}

// The reply body as it arrives, up to RelayClient::maxReplyBytes.
struct BodySink {
  Bytes* body;
  bool tooLarge = false;
};

size_t collectBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  // Checked before the chunk is added, so the body never passes the limit; exactly maxReplyBytes
  // still fits. libcurl reports the stop as a plain write error, and the flag lets call() tell it
  // from other failures.
  if (sink->body->size() + size * count > RelayClient::maxReplyBytes) {
    sink->tooLarge = true;
    return 0;  // anything but the size given ends the transfer
  }
  sink->body->insert(sink->body->end(), data, data + size * count);
  return size * count;
}

std::string trimmedHeaderPart(std::string_view text) {
  constexpr std::string_view space = " \t\r\n";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

size_t collectHeader(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<std::map<std::string, std::string>*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    headers->clear();  // a new response (after 100 Continue, say) starts over
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string name = trimmedHeaderPart(line.substr(0, colon));
    std::string value = trimmedHeaderPart(line.substr(colon + 1));
    auto [it, inserted] = headers->emplace(name, value);
    // A repeated name keeps its values in order of arrival: "a" and then "b" become "a, b".
    if (!inserted) it->second += ", " + value;
  }
  return size * count;
}

// Called by libcurl about once a second during a transfer; a non-zero answer ends it.
int abortWhenCancelled(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(cancelled)->load() ? 1 : 0;
}

}  // namespace

bool RelayTransportError::isTimeout() const { return code_ == CURLE_OPERATION_TIMEDOUT; }

bool RelayTransportError::isTooLarge() const { return code_ == CURLE_FILESIZE_EXCEEDED; }

// Reusable easy handles, at most eight: each keeps its connection to the relay for the next request.
struct RelayClient::Pool {
  std::mutex mutex;
  std::condition_variable available;
  std::vector<CURL*> idle;
  // Handles made so far, lent or idle. It never goes down, because a lent handle returns to
  // `idle`.
  std::size_t created = 0;

  // Frees only idle handles, so every call must have ended before the client is destroyed.
  ~Pool() {
    for (CURL* handle : idle) curl_easy_cleanup(handle);
  }

  // Prefers the handle given back last, makes a new one only when none is idle, and blocks while
  // all eight are lent.
  CURL* take() {
    std::unique_lock lock(mutex);
    available.wait(lock, [&] { return !idle.empty() || created < maxConnections; });
    if (!idle.empty()) {
      CURL* handle = idle.back();
      idle.pop_back();
      return handle;
    }
    CURL* handle = curl_easy_init();
    if (!handle) throw RelayTransportError(CURLE_FAILED_INIT, "cannot start an HTTP request");
    // Counted only after success, so a failed start uses up none of the eight places.
    ++created;
    return handle;
  }

  // The reset clears the options, among them pointers to the finished call's local variables, but
  // keeps the open connections. It runs before the handle is in `idle`, while no other thread can
  // take it.
  void give(CURL* handle) {
    curl_easy_reset(handle);
    {
      std::lock_guard lock(mutex);
      idle.push_back(handle);
    }
    available.notify_one();
  }
};

std::optional<std::string> RelayClient::Reply::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
  return std::nullopt;
}

RelayClient::RelayClient(std::string base, std::chrono::seconds grace)
    : base_(std::move(base)), grace_(grace), pool_(std::make_unique<Pool>()) {
  ensureCurl();
  // Paths start with '/', so a base ending in one would otherwise give "//v1".
  if (!base_.empty() && base_.back() == '/') base_.pop_back();
}

RelayClient::~RelayClient() = default;

RelayClient::Reply RelayClient::call(const Request& request) const {
  if (cancelled_) throw RelayTransportError(CURLE_ABORTED_BY_CALLBACK, "request cancelled");
  CURL* handle = pool_->take();
  // Declared before anything that can throw, target() included; a handle not given back would
  // shrink the pool for good.
  struct Return {
    Pool& pool;
    CURL* handle;
    ~Return() { pool.give(handle); }
  } giveBack{*pool_, handle};

  Target to = target(handle, base_, request);
  std::unique_ptr<curl_slist, SlistFree> headers;
  auto addHeader = [&](const std::string& line) { headers.reset(curl_slist_append(headers.release(), line.c_str())); };
  if (request.token) addHeader("Authorization: Bearer " + *request.token);
  std::string body;
  if (request.json) {
    body = wire::dump(*request.json);
    addHeader("Content-Type: application/json");
  } else if (request.body) {
    body = toText(*request.body);
    addHeader("Content-Type: application/octet-stream");
  }
  addHeader("Expect:");  // send bodies at once, without waiting for "100 Continue"

  Reply reply;
  BodySink sink{&reply.data};
  char errorText[CURL_ERROR_SIZE] = {};
  // A wait of 25 seconds with the default grace of 20 gives a limit of 45.
  long timeout = static_cast<long>(request.wait + grace_.count());
  curl_easy_setopt(handle, CURLOPT_URL, to.url.c_str());
  curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Only the address from target() has been vetted, so a redirect is not followed: its 3xx status
  // comes back as the reply.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "Murvo");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  // A long poll the relay holds for its whole wait ends within it; the grace covers connecting and the transfer,
  // so a relay that drips its reply cannot hold a request longer either.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeout);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, timeout);
  // Refuses a reply by its announced length before the body is read; collectBody stops one that
  // announces none.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxReplyBytes));
  // A proxy from the environment would look for a loopback address on its own machine.
  if (to.loopback) curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
  // CUSTOMREQUEST changes only the method's word; these options decide how the transfer runs. A
  // DELETE without a body matches no branch and runs like a GET, while HEAD needs NOBODY or
  // libcurl would wait for a body.
  if (request.json || request.body) {
    // libcurl does not copy these bytes, so `body` must live until the transfer ends.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  } else if (request.method == "GET") {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  }
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, collectHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &reply.headers);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
  // Without this libcurl never calls the progress function, and cancel() could not end a running
  // transfer.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancelled_));

  CURLcode result = curl_easy_perform(handle);
  if (sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
    throw RelayTransportError(CURLE_FILESIZE_EXCEEDED, "relay reply too large");
  if (result != CURLE_OK)
    throw RelayTransportError(result, errorText[0] ? std::string(errorText) : curl_easy_strerror(result));
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  reply.status = static_cast<int>(status);
  return reply;
}

RelayClient::Reply RelayClient::checked(const Request& request) const {
  Reply reply = call(request);
  if (reply.status >= 200 && reply.status <= 299) return reply;
  if (reply.status == 401 || reply.status == 403) throw RelayError::unauthorized();
  try {
    // The body is decoded before the throw takes place, so one that is no problem record raises
    // DecodingError, and its first bytes become the text instead.
    throw RelayError::http(reply.status, decode<RelayAPI::Problem>(reply).error);
  } catch (const DecodingError&) {
    throw RelayError::http(reply.status, bodyPrefix(reply.data));
  }
}

bool RelayClient::isUsableAddress(const std::string& base) {
  ensureCurl();
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return false;
  std::string host = Text::lowercased(part(url.get(), CURLUPART_HOST));
  if (host.empty() || !allowed(part(url.get(), CURLUPART_SCHEME), host)) return false;
  while (host.ends_with('.')) host.pop_back();
  // By now "Relay.INVALID." has become "relay.invalid" and is refused; "myinvalid" has no dot
  // before the word and passes.
  return host != "invalid" && !host.ends_with(".invalid");
}

// The cut can fall inside a multi-byte character, so the repair comes after it.
std::string RelayClient::bodyPrefix(const Bytes& data) {
  return Text::repairUTF8(toText(ByteView(data).first(std::min(data.size(), refusalTextBytes))));
}

}  // namespace murvo
