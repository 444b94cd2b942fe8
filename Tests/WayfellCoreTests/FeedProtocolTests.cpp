/*
 * Checks the messages of the feed: how states, hellos, results and commands are encoded to JSON,
 * and which input decoding refuses. sampleState builds one filled state that most tests start
 * from; they encode it and read it back, damage its JSON in one place, or change one field of a
 * copy and compare. Decoding reports bad input by an empty optional, while encoding a value that
 * JSON cannot hold throws. The remaining tests cover the order sortLists gives the lists, what
 * state equality looks at, and a session's remote URL.
 */
#include <gtest/gtest.h>

#include "Base/Dates.hpp"
#include "Base/Text.hpp"
#include "Support/IsoDate.hpp"
#include "WayfellCore/FeedProtocol.hpp"

using namespace murvo;

namespace {

using test::at;

// The lists are filled out of order (s2 before s1, /w/b before /w/app), so the checks on the first
// elements hold only because sortLists runs at the end.
FeedState sampleState() {
  FeedState s;
  s.sessions.emplace_back(4242, "s2", "/w/app/src", ProjectRef{"app", "/w/app"}, true, at("2026-03-01T14:05:09Z"),
                          at("2026-03-01T14:00:00Z"), std::string("bridge-1"), std::string("/dev/pts/3"), true);
  // This session has its optional fields unset, which gives the encoder something to leave out;
  // the test for "null" in the line depends on it.
  s.sessions.emplace_back(17, "s1", "/w/b", ProjectRef{"b", "/w/b"}, false, std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, false);
  LiveRecord live("s2", "/w/app/src", ProjectRef{"app", "/w/app"}, LiveState::permission, at("2026-03-01T14:05:00Z"));
  live.tty = "/dev/pts/3";
  s.lives.push_back(live);
  ProjectStatus status(ProjectRef{"app", "/w/app"}, at("2026-03-01T13:00:00Z"));
  status.todos.emplace_back(1, "a/b", TodoState::active, false, at("2026-03-01T13:00:00Z"));
  s.statuses.push_back(status);
  s.folders = {{"b", "/w/b"}, {"app", "/w/app"}};
  s.recent = {{"/w/app", at("2026-03-01T12:00:00Z")}};
  s.planSteps = {{"/w/app", {"step 1"}}};
  s.withHistory = {"/w/b", "/w/app"};
  s.inbox = {{"app-1234abcd", 2}};
  s.usage = UsageSnapshot{{UsageLimit{"five_hour", "5h", 23.7, at("2026-03-01T15:00:00Z"), at("2026-03-01T14:05:00Z")}},
                          at("2026-03-01T14:05:00Z")};
  s.sortLists();
  return s;
}

}  // namespace

TEST(FeedProtocol, StateRoundTripsThroughOneCompactLine) {
  FeedState state = sampleState();
  EXPECT_EQ(state.sessions[0].sessionId, "s1");
  EXPECT_EQ(state.folders[0].path, "/w/app");
  EXPECT_EQ(state.withHistory, (std::vector<std::string>{"/w/app", "/w/b"}));

  std::string line = FeedMessage::makeState(state).encode();
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NE(line.find(R"("cwd":"/w/app/src")"), std::string::npos) << "slashes are not escaped";
  EXPECT_LT(line.find(R"("folders")"), line.find(R"("lives")")) << "keys are sorted";
  EXPECT_EQ(line.find("null"), std::string::npos) << "absent fields are left out";
  EXPECT_NE(line.find(R"("usedPercent":23.7)"), std::string::npos);
  EXPECT_NE(line.find(R"("statusDate":"2026-03-01T14:05:09Z")"), std::string::npos);

  auto decoded = FeedMessage::decode(line);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->t, FeedMessage::Kind::state);
  ASSERT_TRUE(decoded->state);
  EXPECT_EQ(*decoded->state, state);
  // The tty needs its own check: state equality ignores it, so the comparison above would pass
  // even if it were lost on the way.
  EXPECT_EQ(decoded->state->lives[0].tty, "/dev/pts/3");
  EXPECT_EQ(decoded->state->usage, state.usage);

  // JSON allows a slash to be written as "\/" as well, so the same line with its slashes escaped
  // must decode to an equal state.
  std::string escaped;
  for (char c : line) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
  auto fromEscaped = FeedMessage::decode(escaped);
  ASSERT_TRUE(fromEscaped && fromEscaped->state);
  EXPECT_EQ(*fromEscaped->state, state) << "escaped slashes are read too";
}

TEST(FeedProtocol, StrictDecodingDropsBadLines) {
  Json good = FeedMessage::makeState(sampleState()).toJSON();
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    bool decodes;
  };
  // An optional part may be absent or null, but once present it must be complete: no usage is
  // fine, usage without limits is not. Dates take whole seconds only. The pid 2147483648 is one
  // more than a signed 32-bit integer holds. Unknown keys and an unknown phase are let through, an
  // unknown message kind is not.
  const Case cases[] = {
      {"no withHistory", [](Json& j) { j["state"].erase("withHistory"); }, false},
      {"no inbox", [](Json& j) { j["state"].erase("inbox"); }, false},
      {"no usage", [](Json& j) { j["state"].erase("usage"); }, true},
      {"null usage", [](Json& j) { j["state"]["usage"] = nullptr; }, true},
      {"usage without limits", [](Json& j) { j["state"]["usage"].erase("limits"); }, false},
      {"fractional date", [](Json& j) { j["state"]["recent"]["/w/app"] = "2026-03-01T12:00:00.250Z"; }, false},
      {"fractional live date", [](Json& j) { j["state"]["lives"][0]["updatedAt"] = "2026-03-01T14:05:00.1Z"; }, false},
      {"pid beyond 32 bits", [](Json& j) { j["state"]["sessions"][0]["pid"] = 2147483648LL; }, false},
      {"session without hasStatus", [](Json& j) { j["state"]["sessions"][0].erase("hasStatus"); }, false},
      {"unknown kind", [](Json& j) { j["t"] = "status"; }, false},
      {"unknown extra key", [](Json& j) { j["state"]["more"] = 1; }, true},
      {"inbox count as text", [](Json& j) { j["state"]["inbox"]["x"] = "2"; }, false},
      {"status title wrong type", [](Json& j) { j["state"]["statuses"][0]["title"] = 1; }, false},
      {"status phase unknown", [](Json& j) { j["state"]["statuses"][0]["phase"] = "x"; }, true},
  };
  for (const auto& c : cases) {
    // Each case changes its own copy, so a refusal comes from that one change.
    Json j = good;
    c.change(j);
    EXPECT_EQ(FeedMessage::decode(j.dump()).has_value(), c.decodes) << c.name;
  }
  // JSON has no way to write NaN, so encode throws instead of producing a line the other side
  // would misread.
  FeedState notFinite = sampleState();
  notFinite.usage->limits[0].usedPercent = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(FeedMessage::makeState(notFinite).encode(), std::exception) << "such a message is not sent";

  // In turn: empty, not JSON, not an object, a kind that is no text, an object left open, and a
  // byte that is not valid UTF-8 inside a string.
  for (const char* line : {"", "not json", "[]", R"({"t":1})", "{\"t\":\"ping\"", "{\"t\":\"ping\",\"x\":\"\xff\"}"})
    EXPECT_FALSE(FeedMessage::decode(line)) << line;
  const std::string deep = R"({"t":"ping","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_FALSE(FeedMessage::decode(deep)) << "nested too deep";
  // The same unknown key with shallow nesting decodes, which shows that the line before fails for
  // its depth and not for the key.
  EXPECT_TRUE(FeedMessage::decode(R"({"t":"ping","x":[[[]]]})"));
}

TEST(FeedProtocol, PingHelloAndResult) {
  auto ping = FeedMessage::decode(R"({"t":"ping"})");
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->t, FeedMessage::Kind::ping);
  EXPECT_EQ(FeedMessage::ping().encode(), R"({"t":"ping"})");
  auto bare = FeedMessage::decode(R"({"t":"hello"})");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->hello) << "a kind without its payload still decodes";

  FeedHello hello{1, "0.17.0", "Linux", "x86_64", "srv", "/home/ada", "ada", true, false, std::nullopt};
  Json j = FeedMessage::makeHello(hello).toJSON();
  auto decoded = FeedMessage::decode(j.dump());
  ASSERT_TRUE(decoded && decoded->hello);
  EXPECT_EQ(*decoded->hello, hello);
  // Decoding is strict inside the payload: a hello with a field missing fails the whole message,
  // whereas a message with no hello at all decodes with the payload unset.
  j["hello"].erase("userName");
  EXPECT_FALSE(FeedMessage::decode(j.dump())) << "userName is required";

  FeedResult result{"ID-1", false, "Kein tmux-Fenster"};
  auto back = FeedMessage::decode(FeedMessage::makeResult(result).encode());
  ASSERT_TRUE(back && back->result);
  EXPECT_EQ(*back->result, result);
}

TEST(FeedProtocol, Commands) {
  FeedCommand a(FeedCommand::Kind::send, "s1", "hello");
  FeedCommand b(FeedCommand::Kind::send, "s1", "hello");
  // Two commands with the same content still get different ids, so one can be told from the other.
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.id.size(), 36u);
  EXPECT_EQ(a.id, Text::uppercased(a.id));

  FeedCommand todos(FeedCommand::Kind::todos, std::nullopt, std::nullopt, "/w/app", std::nullopt, std::nullopt,
                    std::nullopt,
                    std::vector<TodoItem>{TodoItem(3, "x", TodoState::done, true, at("2026-03-01T10:00:00Z"))});
  // The id must survive the trip unchanged; decoding takes it from the text and does not make a
  // new one.
  auto decoded = FeedCommand::decode(todos.encode());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->id, todos.id);
  EXPECT_EQ(decoded->kind, FeedCommand::Kind::todos);
  EXPECT_EQ(decoded->todos, todos.todos);
  EXPECT_EQ(decoded->path, "/w/app");

  auto kill = FeedCommand::decode(R"({"id":"X","kind":"kill"})");
  ASSERT_TRUE(kill);
  // Fields missing from the text stay unset instead of becoming empty strings or lists.
  EXPECT_FALSE(kill->session || kill->text || kill->path || kill->args || kill->resume || kill->input || kill->todos);
  EXPECT_FALSE(FeedCommand::decode(R"({"id":"X","kind":"reboot"})"));
  EXPECT_FALSE(FeedCommand::decode(R"({"kind":"kill"})"));
  // The args given as plain text make the whole command fail; the field is not skipped.
  EXPECT_FALSE(FeedCommand::decode(R"({"id":"X","kind":"start","args":"--resume"})"));
}

TEST(FeedProtocol, StateEqualityIgnoresWhatTheLiveRecordIgnores) {
  FeedState a = sampleState();
  FeedState b = a;
  b.lives[0].tty = "/dev/pts/9";
  b.lives[0].claudePid = 77;
  b.lives[0].cwd = "/elsewhere";
  EXPECT_EQ(a, b);
  b.lives[0].state = LiveState::working;
  EXPECT_FALSE(a == b);
  // Starting again from a keeps the differences from piling up, so each comparison rests on the
  // field changed just before it.
  b = a;
  b.lives[0].updatedAt += std::chrono::seconds{1};
  EXPECT_FALSE(a == b);
  b = a;
  b.statuses[0].todos[0].state = TodoState::done;
  EXPECT_FALSE(a == b);
  b = a;
  b.sessions[1].tmuxPane = "%3";
  EXPECT_FALSE(a == b);
  b = a;
  b.usage->updatedAt += std::chrono::seconds{1};
  EXPECT_FALSE(a == b);
  b.usage.reset();
  EXPECT_FALSE(a == b);
  b = a;
  std::swap(b.folders[0], b.folders[1]);
  EXPECT_FALSE(a == b) << "lists compare in order";
  b.sortLists();
  EXPECT_EQ(a, b);
}

TEST(FeedProtocol, SortOrderUsesCanonicalForm) {
  FeedState s;
  // "é" written decomposed sorts as its composed form, after "z" by scalar value.
  s.withHistory = {"/w/e\u0301", "/w/z", "/w/B", "/w/a"};
  // Sorting compares the composed form, where é is U+00E9 and comes after z (U+007A); the bytes as
  // written start with a plain e and would come before it. Only the comparison uses that form: the
  // path keeps its decomposed spelling. Capitals come before small letters, as B is U+0042 and a
  // is U+0061.
  s.sortLists();
  EXPECT_EQ(s.withHistory, (std::vector<std::string>{"/w/B", "/w/a", "/w/z", "/w/e\u0301"}));
}

TEST(FeedProtocol, SessionRemoteURL) {
  FeedSession s(1, "s", "/w", ProjectRef{"w", "/w"}, false, std::nullopt, std::nullopt, std::string(""), std::nullopt,
                false);
  // An empty bridge id counts as none, so no URL is built that ends in nothing.
  EXPECT_FALSE(s.remoteURL());
  s.bridgeSessionId = "session_01XY";
  ASSERT_TRUE(s.remoteURL());
  EXPECT_TRUE(s.remoteURL()->ends_with("/code/session_01XY"));
  EXPECT_TRUE(s.remoteURL()->starts_with("https://"));
  EXPECT_FALSE(s.tmuxPane || s.tmuxSession || s.tmuxAttached || s.window);
}
