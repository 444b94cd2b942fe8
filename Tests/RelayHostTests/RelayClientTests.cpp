/*
 * Runs the HTTP client against a TestRelay, which logs each request and can be told beforehand how
 * to answer a coming one: with a status, a stream or silence. The tests follow a request from the
 * address check through its headers and body to the reply. `call` returns any status and throws
 * only for a bad address or a failed transfer, `checked` also turns refusals into RelayErrors, and
 * `decode` parses a reply's body. A planned answer has to be set before the request it is meant
 * for.
 */
#include <gtest/gtest.h>

#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "Paired.hpp"
#include "RelayAPI/RelayAPI.hpp"
#include "RelayHost/RelayClient.hpp"
#include "Support/TestRelay.hpp"

namespace murvo {
namespace {

using test::relayErrorOf;
using test::TestRelay;

TEST(RelayClient, FormsAddressesFromBasePathAndSortedQuery) {
  TestRelay relay;
  // The base loses its one trailing slash, so the path does not start with two. The query goes out
  // sorted by name, `after` before `wait`, whatever order the caller wrote.
  RelayClient(relay.url() + "/").call({.method = "GET", .path = "/v1/x", .query = {{"wait", "0"}, {"after", "5"}}});
  RelayClient(relay.url()).call({.method = "GET", .path = "/v1/x"});
  // Only one slash is taken off: "//" leaves "/", and with the path that makes "//v1/x".
  RelayClient(relay.url() + "//").call({.method = "GET", .path = "/v1/x"});
  auto log = relay.requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].target, "/v1/x?after=5&wait=0");
  EXPECT_EQ(log[1].target, "/v1/x");
  EXPECT_EQ(log[2].target, "//v1/x");
  EXPECT_EQ(RelayClient(relay.url() + "//").base(), relay.url() + "/");
}

TEST(RelayClient, SendsTokenBodyAndUserAgent) {
  TestRelay relay;
  RelayClient client(relay.url());
  // When both are given, the JSON is sent and the raw bytes are left out.
  client.call({.method = "PUT", .path = "/a", .token = "tok", .json = nlohmann::json{{"x", 1}}, .body = Bytes{1, 2}});
  client.call({.method = "POST", .path = "/b", .body = Bytes{1, 2, 3}});
  client.call({.method = "DELETE", .path = "/c"});
  auto log = relay.requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].authorization, "Bearer tok");
  EXPECT_EQ(log[0].contentType, "application/json");
  EXPECT_EQ(nlohmann::json::parse(log[0].body), (nlohmann::json{{"x", 1}}));
  // Without a token the header is absent, not empty.
  EXPECT_EQ(log[1].authorization, std::nullopt);
  EXPECT_EQ(log[1].contentType, "application/octet-stream");
  EXPECT_EQ(log[1].body, std::string("\x01\x02\x03", 3));
  EXPECT_EQ(log[2].method, "DELETE");
  // A request without a body names no content type.
  EXPECT_EQ(log[2].contentType, "");
  for (const auto& request : log) EXPECT_EQ(request.userAgent, "Murvo");
}

TEST(RelayClient, CheckedTurnsRefusalsIntoRelayErrors) {
  TestRelay relay;
  RelayClient client(relay.url());
  // 6 + 994 = 1000 bytes that are not JSON, so the text itself becomes the message, cut to its
  // first 200 bytes.
  std::string html = "<html>" + std::string(994, 'x');
  // 199 ASCII bytes, then a two-byte character that the 200-byte cut splits.
  std::string split = std::string(199, 'a') + "\xc3\xa4" + "tail";
  // Both 401 and 403 mean unauthorized, whatever the body says. For other refusals a JSON body
  // gives its "error" text. In the 502 case the cut leaves one byte of a two-byte character, which
  // becomes U+FFFD so that the message stays valid UTF-8.
  struct Case {
    int status;
    std::string body;
    RelayError expected;
  } cases[] = {
      {401, "", RelayError::unauthorized()},
      {403, R"({"error":"no"})", RelayError::unauthorized()},
      {404, R"({"error":"channel gone"})", RelayError::http(404, "channel gone")},
      {500, html, RelayError::http(500, html.substr(0, 200))},
      {502, split, RelayError::http(502, std::string(199, 'a') + "\xef\xbf\xbd")},
      {503, "", RelayError::http(503, "")},
  };
  for (const auto& c : cases) {
    relay.failNext("GET", "/x", c.status, c.body);
    EXPECT_EQ(relayErrorOf([&] { client.checked({.method = "GET", .path = "/x"}); }), c.expected) << c.status;
  }
  relay.failNext("GET", "/x", 204);
  auto reply = client.checked({.method = "GET", .path = "/x"});
  // A 204 is a success with an empty body, so callers of `checked` must be ready for no data.
  EXPECT_EQ(reply.status, 204);
  EXPECT_TRUE(reply.data.empty());
  // `call` hands every status back.
  relay.failNext("GET", "/x", 500, "boom");
  EXPECT_EQ(client.call({.method = "GET", .path = "/x"}).status, 500);
}

TEST(RelayClient, NeverFollowsRedirects) {
  TestRelay relay;
  RelayClient client(relay.url());
  // The target lies on the same relay, so a followed redirect would show up as a second request in
  // the log.
  relay.failNext("GET", "/moved", 302, "", 1, {{"Location", relay.url() + "/elsewhere"}});
  auto reply = client.call({.method = "GET", .path = "/moved"});
  EXPECT_EQ(reply.status, 302);
  EXPECT_EQ(reply.header("location"), relay.url() + "/elsewhere");
  EXPECT_EQ(relay.requests().size(), 1u);
}

TEST(RelayClient, RefusesAddressesThatAreNotAllowed) {
  // Plain http to another host, a scheme that is not http, text without a scheme, nothing at all,
  // and a space in the host. Each gives badLink rather than a transport error, so callers can tell
  // a bad address from a relay that is down.
  for (std::string base : {"http://relay.example.org", "ftp://127.0.0.1:9", "not a url", "", "https://exa mple.org"}) {
    EXPECT_EQ(relayErrorOf([&] { RelayClient(base).call({.method = "GET", .path = "/v1/x"}); }), RelayError::badLink())
        << base;
  }
}

TEST(RelayClient, AUsableAddressIsAllowedAndOutsideTheDomainThatNeverResolves) {
  // Plain http passes for the machine itself, by number or by name; other hosts need https.
  for (std::string base :
       {"https://relay.example.org", "https://relay.example.org/base/", "http://127.0.0.1:9", "http://localhost:8080"})
    EXPECT_TRUE(RelayClient::isUsableAddress(base)) << base;
  // The top-level domain "invalid" is reserved and never resolves. It is matched in either case,
  // with a closing dot and as the whole host name.
  for (std::string base : {"https://relay.murvo.invalid", "https://relay.murvo.INVALID.", "https://invalid",
                           "http://relay.example.org", "ftp://127.0.0.1:9", "not a url", ""})
    EXPECT_FALSE(RelayClient::isUsableAddress(base)) << base;
}

TEST(RelayClient, HeaderLookupIgnoresCase) {
  // One name is stored in lower case and one in mixed case, so the lookup has to ignore case on
  // both sides.
  RelayClient::Reply reply{200, {}, {{"murvo-version", "7"}, {"Content-Type", "text/plain"}}};
  EXPECT_EQ(reply.header("Murvo-Version"), "7");
  EXPECT_EQ(reply.header("CONTENT-TYPE"), "text/plain");
  EXPECT_EQ(reply.header("Missing"), std::nullopt);
}

TEST(RelayClient, DecodesReplyBodies) {
  RelayClient::Reply reply{200, toBytes(R"({"devices":3})"), {}};
  EXPECT_EQ(RelayClient::decode<RelayAPI::NotifyResult>(reply).devices, 3);
  // A reply that is not JSON, such as a proxy's HTML page, gives a DecodingError and not a default
  // result.
  EXPECT_THROW(RelayClient::decode<RelayAPI::NotifyResult>(RelayClient::Reply{200, toBytes("<html>"), {}}),
               DecodingError);
}

TEST(RelayClient, TransportFailuresReachTheCaller) {
  std::string closed;
  {
    // The relay ends with this block, which leaves an address where nothing listens any more.
    TestRelay gone;
    closed = gone.url();
  }
  EXPECT_THROW(RelayClient(closed).call({.method = "GET", .path = "/x"}), RelayTransportError);

  TestRelay relay;
  relay.setStalled(true);
  RelayClient client(relay.url(), std::chrono::seconds(1));
  try {
    client.call({.method = "GET", .path = "/stalled"});
    ADD_FAILURE() << "a stalled relay must time out";
  } catch (const RelayTransportError& error) {
    // The same exception type covers a refused connection and a time-out; `isTimeout` tells them
    // apart.
    EXPECT_TRUE(error.isTimeout()) << error.what();
  }
  relay.setStalled(false);
}

TEST(RelayClient, RepliesLargerThanTheCapAreRefused) {
  TestRelay relay;
  RelayClient client(relay.url());
  // Without end in chunked encoding, and announced as 100 MB: neither is read whole.
  const TestRelay::Stream streams[] = {{.chunk = std::string(65536, 'x')},
                                       {.chunk = std::string(65536, 'x'), .total = 100'000'000, .declared = true}};
  for (const auto& stream : streams) {
    // The first stream can only be stopped by counting what arrives, as nothing announces its
    // length.
    relay.streamNext("GET", "/big", stream);
    try {
      client.call({.method = "GET", .path = "/big"});
      ADD_FAILURE() << "a reply without bound must be refused";
    } catch (const RelayTransportError& error) {
      EXPECT_TRUE(error.isTooLarge()) << error.what();
      EXPECT_STREQ(error.what(), "relay reply too large");
    }
  }
  // A reply at the cap still comes through, and so does the next request on the same client.
  relay.streamNext("GET", "/full", {.chunk = std::string(1 << 20, 'y'), .total = RelayClient::maxReplyBytes});
  // The cap is inclusive: a reply of exactly `maxReplyBytes` is accepted whole.
  EXPECT_EQ(client.call({.method = "GET", .path = "/full"}).data.size(), RelayClient::maxReplyBytes);
  // The path is unknown to the relay, so a 404 is a real answer and shows that the client still
  // works after the refused replies.
  EXPECT_EQ(client.call({.method = "GET", .path = "/v1/x"}).status, 404);
}

TEST(RelayClient, ADripFeedingRelayMeetsTheDeadline) {
  TestRelay relay;
  RelayClient client(relay.url(), std::chrono::seconds(1));
  // Three bytes a second pass any minimum rate; the whole request still ends at its wait plus the grace.
  relay.streamNext("GET", "/drip", {.chunk = "x", .pause = std::chrono::milliseconds(300), .total = 30});
  auto started = std::chrono::steady_clock::now();
  try {
    // The deadline is 1 s of wait plus 1 s of grace. Thirty bytes at 300 ms each would take about
    // 9 s, so the bound of 5 s below tells a kept deadline from a reply read to its end.
    client.call({.method = "GET", .path = "/drip", .wait = 1});
    ADD_FAILURE() << "a dripping reply must time out";
  } catch (const RelayTransportError& error) {
    EXPECT_TRUE(error.isTimeout()) << error.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(RelayClient, LongPollsAllowForTheirWait) {
  TestRelay relay;
  // With 2 s of grace and 2 s of wait the client gives up after 4 s. The `wait` in the query tells
  // the relay how long to hold the poll, the field of the same name extends the client's time-out;
  // without the field, the poll would end right at the limit.
  RelayClient client(relay.url(), std::chrono::seconds(2));
  // The relay is given only the token's hash, while the poll below presents the token itself.
  client.checked(
      {.method = "PUT", .path = "/v1/ch/c1", .json = RelayAPI::CreateChannel{RelayCrypto::hash("tok")}.toJSON()});
  // The relay holds this poll for two seconds without data; the time-out is the wait plus the grace.
  auto reply = client.checked({.method = "GET",
                               .path = "/v1/ch/c1/inbox",
                               .token = "tok",
                               .query = {{"after", "0"}, {"wait", "2"}},
                               .wait = 2});
  // A poll that runs out is an ordinary reply with no items, not an error.
  EXPECT_TRUE(RelayClient::decode<RelayAPI::Inbox>(reply).items.empty());
}

}  // namespace
}  // namespace murvo
