// The desktop's phone road end to end: the real model with its relay engine against the test relay, `murvo
// debug-phone` as the phone, the stand-in claude in a private tmux server, and restarts of the application.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "MurvoModels/RelayCrypto.hpp"
#include "Platform/TmuxTerminal.hpp"
#include "RelayHost/RelayDeviceLink.hpp"
#include "RelayHost/RelayPairing.hpp"
#include "Skiffwatch/Model/CloudBridge.hpp"
#include "Skiffwatch/Model/RelayBridge.hpp"
#include "SkiffwatchModelTests/ModelFixture.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TerminalWorld.hpp"
#include "Support/TestRelay.hpp"
#include "WayfellCore/Stores.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

Instant realNow() { return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()); }

// The longest pause of the main thread's event loop while it is watched, told by a timer that shoots every 10 ms.
class Heartbeat {
 public:
  Heartbeat() {
    beat_.setInterval(10);
    QObject::connect(&beat_, &QTimer::timeout, [this] { mark(); });
    since_.start();
    beat_.start();
  }
  std::chrono::milliseconds longestGap() {
    mark();
    return std::chrono::milliseconds(longest_);
  }

 private:
  void mark() {
    qint64 now = since_.elapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QTimer beat_;
  QElapsedTimer since_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

struct PhoneRoad : test::ModelFixture, ::testing::Test {
  test::TestRelay relay;
  std::unique_ptr<test::TerminalWorld> world;
  test::ScopedLanguage language{"en"};
  std::unique_ptr<AppModel> model;
  RelayBridge* engine = nullptr;

  std::string phoneFile() const { return (home.path() / "phone.json").string(); }
  std::string app() const { return root() + "/app"; }

  void SetUp() override {
    world = std::make_unique<test::TerminalWorld>(home, std::nullopt, true);
    world->folder("code/app");
    configure([&](WayfellConfig& c) {
      c.projectRoots = {root()};
      c.language = "en";
    });
  }
  // The application as it starts: a model with the cloud link and the relay engine.
  void launch() {
    model.reset();
    clock = realNow();
    terminal = std::make_unique<TmuxTerminal>(TmuxTerminal::Options{{"xterm"}});
    AppModel::Options parts = options();
    auto mobile = std::make_unique<CloudBridge>(preferencesFile());
    RelayBridge::Options relayOptions;
    relayOptions.firstBackOff = 1s;
    relayOptions.log = [this](const std::string& line) { logLines.push_back(line); };
    auto relayEngine = std::make_unique<RelayBridge>(relayOptions);
    engine = relayEngine.get();
    parts.mobile = std::move(mobile);
    parts.relay = std::move(relayEngine);
    model = std::make_unique<AppModel>(std::move(parts));
    settle(*model);
  }
  // Ticks at the real time until `done` holds.
  bool tickUntil(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      clock = realNow();
      model->tick();
      settle(*model);
      if (done()) return true;
      test::waitUntil([] { return false; }, 200ms);
    }
    return false;
  }
  // Pairs `murvo debug-phone` through the machine's side of pairing on the test relay.
  void pairPhone() {
    auto pairing = RelayPairing::open(relay.url(), std::string("desk"), std::nullopt);
    test::ChildProcess phone(
        {murvo::test::helperBinary(), "debug-phone", "pair", pairing->link().url(), "--file", phoneFile()},
        test::environmentWith({}));
    std::vector<RelayPairing::Request> requests;
    for (int i = 0; i < 10 && requests.empty(); ++i) requests = pairing->waitForRequests();
    ASSERT_FALSE(requests.empty());
    pairing->accept(requests.front());
    ASSERT_EQ(phone.waitExit(20s), 0);
  }
  test::RunResult phone(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {murvo::test::helperBinary(), "debug-phone"});
    arguments.insert(arguments.end(), {"--file", phoneFile()});
    return test::runProgram(arguments);
  }
  const SessionItem* session() const {
    for (const ProjectItem& item : model->projects().items())
      for (const SessionItem& each : item.sessions)
        if (item.path == app() && each.tty) return &each;
    return nullptr;
  }
  std::size_t count(const std::string& text) const {
    std::string screen = world->screen(session()->tty.value());
    std::size_t n = 0;
    for (auto at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++n;
    return n;
  }
  std::string channel() const { return RelaySetup::load().value().channel; }
  RelayDevicePairing::Result paired() const {
    return RelayDevicePairing::Result::fromJSON(nlohmann::json::parse(home.read("phone.json")));
  }
  // Commands sealed as the paired phone seals them: for each number a todo toggle in the folder "/nowhere/<number>",
  // so that the log tells every command's outcome apart.
  std::vector<std::string> sealedToggles(int count) const {
    RelayDevicePairing::Result phone = paired();
    Crypto::X25519PrivateKey device(RelayCrypto::unb64(phone.deviceKey).value());
    Crypto::X25519PublicKey machine(RelayCrypto::unb64(phone.machineKey).value());
    Bytes key = RelayCrypto::pairKey(device, machine, phone.channel, RelayCrypto::Purpose::command);
    std::vector<std::string> packages;
    for (int n = 1; n <= count; ++n) {
      MobileCommand command(MobileCommand::Kind::todoToggle, phone.machineId, "/nowhere/" + std::to_string(n),
                            std::nullopt, std::nullopt, std::nullopt, 1, "Test-Handy");
      packages.push_back(
          toText(RelayCrypto::seal(toBytes(encode(command)), key, 0, RelayCrypto::Purpose::command, phone.channel)));
    }
    return packages;
  }
  std::int64_t inboxPosition() const {
    RelaySetup setup = RelaySetup::load().value();
    return RelayInboxMark::load(RelayBridge::defaultInboxMarkFile(), setup.relay, setup.channel).after();
  }
};

// The folder number of a carried-out toggle from `sealedToggles` in a log line; none for other lines.
std::optional<int> toggledFolder(const std::string& line) {
  const std::string marker = ": todoToggle ";
  auto at = line.find(marker);
  if (at == std::string::npos) return std::nullopt;
  return std::atoi(line.c_str() + at + marker.size());
}

}  // namespace

TEST_F(PhoneRoad, ThePhoneSeesTheDesktopAndItsCommandsActThroughTheModelOnce) {
  pairPhone();
  launch();
  ASSERT_TRUE(model->sessionControl().newSession(app()));
  ASSERT_TRUE(tickUntil([&] { return session() != nullptr; }));
  ASSERT_TRUE(tickUntil([&] { return engine->status().kind == RelayBridge::Status::Kind::connected; }));
  test::RunResult state;
  ASSERT_TRUE(tickUntil([&] {
    state = phone({"state"});
    return state.out.find(" app · 1 Sessions") != std::string::npos;
  })) << state.out
      << state.err;
  EXPECT_NE(state.out.find(" · " + model->machines().localName() + " · "), std::string::npos) << state.out;

  ASSERT_EQ(phone({"send", "reply", app(), "hello from the phone"}).status, 0);
  ASSERT_EQ(phone({"send", "todoAdd", app(), "write the docs"}).status, 0);
  ASSERT_TRUE(tickUntil([&] { return engine->results().size() == 2; }));
  EXPECT_TRUE(world->shows(session()->tty.value(), "got: hello from the phone"));
  auto status = StatusStore::load(ProjectRef{"app", app()});
  ASSERT_TRUE(status);
  ASSERT_EQ(status->todos.size(), 1u);
  EXPECT_EQ(status->todos[0].text, "write the docs");
  ASSERT_TRUE(tickUntil([&] { return phone({"state"}).out.find("Ergebnis ok: Sent to app") != std::string::npos; }));

  // Restarted while the relay still holds both commands: neither runs again.
  launch();
  ASSERT_TRUE(tickUntil([&] { return engine->status().kind == RelayBridge::Status::Kind::connected && session(); }));
  ASSERT_EQ(phone({"send", "reply", app(), "second words"}).status, 0);
  ASSERT_TRUE(tickUntil([&] { return engine->results().size() == 1; }));
  EXPECT_TRUE(world->shows(session()->tty.value(), "got: second words"));
  EXPECT_EQ(count("got: hello from the phone"), 1u);
  EXPECT_EQ(StatusStore::load(ProjectRef{"app", app()})->todos.size(), 1u);
}

TEST_F(PhoneRoad, APermissionRequestReachesThePhoneAsAnAlert) {
  configure([](WayfellConfig& c) { c.mobile.pushOnlyWhenAway = false; });
  pairPhone();
  launch();
  ASSERT_TRUE(model->sessionControl().newSession(app()));
  ASSERT_TRUE(tickUntil([&] { return session() != nullptr; }));
  ASSERT_EQ(phone({"send", "reply", app(), "ask deploy to production"}).status, 0);
  ASSERT_TRUE(tickUntil([&] { return !relay.notifications(channel()).empty(); }, 40s));

  RelayDeviceLink link(RelayDevicePairing::Result::fromJSON(nlohmann::json::parse(home.read("phone.json"))));
  nlohmann::json sent = relay.notifications(channel()).front();
  RelayAPI::NotifyContent content = link.openNotify(sent.at("body").get<std::string>());
  EXPECT_NE(content.body.find("deploy to production"), std::string::npos) << content.body;
  EXPECT_EQ(content.project, app());
}

TEST_F(PhoneRoad, ACommandFromAnUnpairedDeviceIsDroppedAndAnEmptySetupStaysOff) {
  launch();
  EXPECT_FALSE(tickUntil([&] { return engine->status().kind != RelayBridge::Status::Kind::off; }, 2s))
      << "an empty set-up stays off";
  pairPhone();
  ASSERT_TRUE(tickUntil([&] { return engine->status().kind == RelayBridge::Status::Kind::connected; }));
  relay.postCommand(channel(), "stranger", "bm90IGEgY29tbWFuZA");
  ASSERT_TRUE(tickUntil([&] {
    return std::any_of(logLines.begin(), logLines.end(),
                       [](const auto& l) { return l.find("Befehl verworfen") != std::string::npos; });
  }));
  EXPECT_TRUE(engine->results().empty());
}

// A relay holding a flood of commands hands them out a page per request. The application opens each page off the
// main thread and handles it there in one short turn, so the panel keeps answering; every command is carried out
// once, and the inbox position ends at the last item.
TEST_F(PhoneRoad, AFloodOfCommandsIsCarriedOutOnceEachWhileTheMainThreadKeepsAnswering) {
  constexpr int flood = 10000;
  pairPhone();
  std::vector<std::string> posted;
  for (std::string& package : sealedToggles(flood)) {
    // Every hundredth command comes twice in a row, as from a phone that posted it again.
    if (posted.size() % 100 == 0) posted.push_back(package);
    posted.push_back(std::move(package));
  }
  relay.postPackages(channel(), paired().deviceId, posted);
  launch();
  model->tick();  // starts the inbox loop

  Heartbeat heartbeat;
  std::vector<int> runs(flood + 1, 0);
  int distinct = 0;
  std::size_t read = 0;
  bool done = test::runEventsUntil(
      [&] {
        for (; read < logLines.size(); ++read)
          if (auto n = toggledFolder(logLines[read]); n && *n >= 1 && *n <= flood && runs[*n]++ == 0) ++distinct;
        return distinct == flood && inboxPosition() == static_cast<std::int64_t>(posted.size());
      },
      240s);
  std::chrono::milliseconds longestGap = heartbeat.longestGap();
  ASSERT_TRUE(done) << distinct << " of " << flood << " carried out, inbox at " << inboxPosition();
  // One page's turn is short; its one durable save of the position can take most of a second on a busy disk. A
  // turn per item, or all pages in one turn, held the loop for tens of seconds.
  EXPECT_LT(longestGap, 3s);
  EXPECT_EQ(std::count(runs.begin() + 1, runs.end(), 1), flood);
}

namespace {

// A relay that answers too much is told apart from one that cannot be reached.
TEST(RelayFailureText, AReplyTooLargeIsNotAnUnreachableRelay) {
  test::ScopedLanguage english("en");
  auto failureOf = [](const RelayClient& client, const std::string& path) {
    try {
      client.call({.method = "GET", .path = path});
    } catch (...) {
      return relayFailureText(std::current_exception());
    }
    return std::string("no failure");
  };
  test::TestRelay relay;
  relay.streamNext("GET", "/big", {.chunk = std::string(65536, 'x'), .total = 100'000'000, .declared = true});
  EXPECT_EQ(failureOf(RelayClient(relay.url()), "/big"), "Relay reply too large");
  EXPECT_EQ(failureOf(RelayClient("http://127.0.0.1:1", std::chrono::seconds(2)), "/inbox"), "Relay unreachable");
}

}  // namespace
