// The phone road end to end: the test relay, `murvo pair` and `murvo agent` as real processes, `murvo
// debug-phone` as the phone, and a stand-in `claude` in a private tmux server.
#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "Base/Text.hpp"
#include "RelayHost/PairingQR.hpp"
#include "RelayHost/RelayClient.hpp"
#include "RelayHost/RelaySetup.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/FakeClaude.hpp"
#include "Support/PrivateTmux.hpp"
#include "Support/TempHome.hpp"
#include "Support/TestRelay.hpp"
#include "WayfellCore/ProjectResolver.hpp"
#include "WayfellCore/Stores.hpp"
#include "wayfell/PhoneLink/RelayPair.hpp"

using namespace murvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct PhoneWorld {
  test::TempHome home;
  test::PrivateTmux tmux{home.path().string()};
  test::TestRelay relay;

  PhoneWorld() {
    home.write("bin/claude", test::fakeClaude);
    fs::permissions(home.path() / "bin/claude", fs::perms::owner_all);
    home.write(".profile", "PATH=\"" + (home.path() / "bin").string() + ":$PATH\"; export PATH\n");
    home.write(".murvo/config.json", R"({"language":"en","projectRoots":[")" + root() + R"("]})");
    fs::create_directories(project());
  }
  std::string root() const { return (home.path() / "code").string(); }
  std::string project() const { return root() + "/app"; }
  std::string phoneFile() const { return (home.path() / "phone.json").string(); }
  std::vector<std::string> environment() const {
    auto changes = tmux.environment();
    changes["WAYFELL_HOME"] = home.path().string();
    changes["HOME"] = home.path().string();
    changes["PATH"] = (home.path() / "bin").string() + ":/usr/local/bin:/usr/bin:/bin";
    changes["MURVO_RELAY"] = std::nullopt;
    return test::environmentWith(changes);
  }
  test::RunResult murvo(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), murvo::test::helperBinary());
    auto env = environment();
    return test::runProgram(arguments, "", env);
  }
  test::RunResult phone(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "debug-phone");
    arguments.insert(arguments.end(), {"--file", phoneFile()});
    return murvo(arguments);
  }
  std::string pane() const { return tmux.capturePane("=app:"); }
  std::size_t count(const std::string& text) const {
    std::string screen = pane();
    std::size_t n = 0;
    for (auto at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++n;
    return n;
  }
};

// Pairs debug-phone through `murvo pair --yes`, reading the link from the pairing's output.
void pairPhone(PhoneWorld& world) {
  test::ChildProcess pair({murvo::test::helperBinary(), "pair", "--yes", "--relay", world.relay.url(), "--name", "box"},
                          world.environment());
  std::string link, shown;
  while (auto line = pair.readLine(20s)) {
    shown += *line + "\n";
    if (line->starts_with("  murvo://pair?")) {
      link = line->substr(2);
      break;
    }
  }
  ASSERT_FALSE(link.empty());
  // The QR code, drawn without colours into a pipe, is the link's symbol.
  auto modules = PairingQR::modules(link, PairingQR::Correction::low);
  ASSERT_TRUE(modules);
  EXPECT_EQ(shown.rfind("\n" + RelayPair::qrBlock(*modules, false) + "\nScan with the iPhone camera", 0), 0u) << shown;
  auto paired = world.phone({"pair", link});
  ASSERT_EQ(paired.status, 0) << paired.err;
  EXPECT_NE(paired.out.find("✓ gekoppelt mit box"), std::string::npos) << paired.out;
  std::string rest;
  while (auto line = pair.readLine(10s)) rest += *line + "\n";
  EXPECT_NE(rest.find("✓ Paired: Test-Handy (test)"), std::string::npos) << rest;
  EXPECT_EQ(pair.waitExit(10s), 0);
  EXPECT_EQ(fs::status(world.phoneFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// Polls the phone's view of the snapshot until `accept` holds.
bool phoneSees(PhoneWorld& world, const std::function<bool(const std::string&)>& accept) {
  return test::eventually(
      [&] {
        auto state = world.phone({"state"});
        return state.status == 0 && accept(state.out);
      },
      30s);
}

// The relay's state version in the first line of `debug-phone state`.
std::int64_t stateVersion(const std::string& out) {
  if (!out.starts_with("Stand v")) return -1;
  return std::stoll(out.substr(7));
}

// Reads lines until one contains `wanted`; all lines read, the matching one last (empty when none came).
std::vector<std::string> linesUntil(test::ChildProcess& child, const std::string& wanted) {
  std::vector<std::string> lines;
  while (auto line = child.readLine(60s)) {
    lines.push_back(*line);
    if (line->find(wanted) != std::string::npos) return lines;
  }
  return {};
}

std::size_t countContaining(const std::vector<std::string>& lines, const std::string& text) {
  return std::count_if(lines.begin(), lines.end(),
                       [&](const auto& line) { return line.find(text) != std::string::npos; });
}

std::string sendCommand(PhoneWorld& world, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "send");
  auto sent = world.phone(arguments);
  EXPECT_EQ(sent.status, 0) << sent.err;
  return sent.out;
}

}  // namespace

TEST(AgentEndToEnd, PhonePairsRepliesEditsTodosAndEndsASessionWithoutRunningCommandsTwice) {
  PhoneWorld world;
  EXPECT_EQ(world.murvo({"agent"}).status, 1) << "not paired yet";
  pairPhone(world);
  ASSERT_EQ(world.murvo({"pair", "--start", "on", "--replies", "on"}).status, 0);

  ASSERT_TRUE(world.tmux
                  .run({"new-session", "-d", "-s", "app", "-c", world.project(),
                        (world.home.path() / "bin/claude").string(), "--session-id", "S1"})
                  .ok());
  ASSERT_TRUE(test::eventually([&] { return fs::exists(world.home.path() / ".claude/sessions"); }));

  auto agent = std::make_unique<test::ChildProcess>(std::vector<std::string>{murvo::test::helperBinary(), "agent"},
                                                    world.environment());
  ASSERT_TRUE(phoneSees(world, [&](const std::string& out) {
    return out.find("Stand v") == 0 && out.find(
                                           " · box · 1 Projekte · 0 Ordner · Rechte MobilePermissions(startStop: "
                                           "true, replies: true)\n  waitingUser     app · 1 Sessions · 0 Todos · " +
                                           world.project()) != std::string::npos;
  }));

  sendCommand(world, {"reply", world.project(), "hello phone"});
  ASSERT_TRUE(test::eventually([&] { return world.count("got: hello phone") == 1; }, 30s)) << world.pane();
  ASSERT_TRUE(phoneSees(
      world, [](const std::string& out) { return out.find("Ergebnis ok: Reply sent to app") != std::string::npos; }));

  sendCommand(world, {"todoAdd", world.project(), "write the tests"});
  ASSERT_TRUE(phoneSees(world, [](const std::string& out) { return out.find("1 Todos") != std::string::npos; }));
  sendCommand(world, {"todoToggle", world.project(), "1"});
  ProjectRef ref = ProjectResolver::resolve(world.project(), {world.root()});
  ASSERT_TRUE(test::eventually(
      [&] {
        auto status = StatusStore::load(ref);
        return status && status->todos.size() == 1 && status->todos[0].state == TodoState::done;
      },
      30s));

  // Restarted, the agent starts after the commands it handled: the reply is not typed again. Its first upload
  // (a newer state version) tells that it knows the running session.
  std::int64_t before = stateVersion(world.phone({"state"}).out);
  agent.reset();
  agent = std::make_unique<test::ChildProcess>(std::vector<std::string>{murvo::test::helperBinary(), "agent"},
                                               world.environment());
  ASSERT_TRUE(phoneSees(world, [&](const std::string& out) { return stateVersion(out) > before; }));
  sendCommand(world, {"reply", world.project(), "second"});
  ASSERT_TRUE(test::eventually([&] { return world.count("got: second") == 1; }, 30s)) << world.pane();
  // A reply arrives as typed text: a control character in it neither interrupts the session nor drives its terminal.
  sendCommand(world, {"reply", world.project(), "stop\x03here\x1b[2J"});
  ASSERT_TRUE(test::eventually([&] { return world.count("got: stophere[2J") == 1; }, 30s)) << world.pane();
  EXPECT_EQ(world.count("got: hello phone"), 1u);
  auto status = StatusStore::load(ref);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->todos[0].state, TodoState::done) << "the toggle did not run again";

  // A permission request of the session is pushed to the phone. The session asks once it has handled the lines
  // typed before: its registry entry, written anew after each of them, is newer than a request made meanwhile and
  // rightly outweighs it. The helper is not on the session's PATH here, so the test writes what its hook would.
  ASSERT_TRUE(world.tmux.run({"send-keys", "-t", "=app:", "-l", "ask Allow Bash?"}).ok());
  ASSERT_TRUE(world.tmux.run({"send-keys", "-t", "=app:", "Enter"}).ok());
  ASSERT_TRUE(test::eventually([&] { return world.count("got: ask Allow Bash?") == 1; }, 30s)) << world.pane();
  auto asking = LiveRecord("S1", world.project(), ref, LiveState::permission);
  asking.message = "Allow Bash?";
  LiveStore::save(asking);
  std::string channel = RelaySetup::load()->channel;
  ASSERT_TRUE(test::eventually([&] { return !world.relay.notifications(channel).empty(); }, 30s));

  // A documented wrap-up: "/abschluss", the session's report, then "/exit" once it waits.
  sendCommand(world, {"end", world.project()});
  ASSERT_TRUE(test::eventually([&] { return world.count("got: /abschluss") == 1; }, 30s)) << world.pane();
  auto live = LiveStore::load("S1");
  LiveRecord record = live ? *live : LiveRecord("S1", world.project(), ref, LiveState::waiting);
  record.wrapUpDoneAt = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  record.state = LiveState::waiting;
  record.updatedAt = *record.wrapUpDoneAt + std::chrono::seconds(1);
  LiveStore::save(record);
  EXPECT_TRUE(test::eventually([&] { return !world.tmux.hasSession("app"); }, 30s)) << "the session ended itself";
}

TEST(AgentEndToEnd, DebugPhoneUsageAndVectors) {
  PhoneWorld world;
  auto usage = world.murvo({"debug-phone"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err,
            "murvo debug-phone pair LINK | state | send ART PROJEKT [TEXT] | probe URL | vectors [--file DATEI]\n");
  EXPECT_EQ(world.phone({"send", "Reply", "/p"}).err, "send ART PROJEKT [TEXT]\n");
  EXPECT_EQ(world.phone({"pair", "https://example.com"}).err, "Link fehlt/ungültig\n");
  // A relative state file is found, but its argument stays among the positional ones.
  auto relative = world.murvo({"debug-phone", "--file", "phone.json", "state"});
  EXPECT_EQ(relative.status, 2);
  EXPECT_EQ(relative.err.rfind("murvo debug-phone pair LINK", 0), 0u);
  auto missing = world.phone({"state"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.rfind("Fehler: ", 0), 0u);
  auto vectors = world.murvo({"debug-phone", "vectors"});
  EXPECT_EQ(vectors.status, 0);
  EXPECT_TRUE(nlohmann::json::parse(vectors.out).is_object());
  auto probe = world.murvo({"debug-phone", "probe", world.relay.url() + "/nothing"});
  EXPECT_EQ(probe.status, 0);
  EXPECT_EQ(probe.out.rfind("HTTP 404 · ", 0), 0u) << probe.out;
}

TEST(AgentEndToEnd, PairWithoutTerminalNeedsYesAndListsTheSetup) {
  PhoneWorld world;
  auto refused = world.murvo({"pair", "--relay", world.relay.url()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "murvo pair asks for confirmation – run it in a terminal (or pass --yes).\n");
  auto list = world.murvo({"pair", "--list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "Not paired yet (murvo pair).\n");
  EXPECT_EQ(world.murvo({"pair", "--start", "ON"}).status, 2);
}

TEST(AgentEndToEnd, PairShowsARelayRefusalWithoutControlCharacters) {
  PhoneWorld world;
  world.relay.failNext("POST", "/pairing", 500,
                       "\x1b]0;owned\x07\x1b[2Jgone\u202E\u009b"
                       "31m");
  auto refused = world.murvo({"pair", "--yes", "--relay", world.relay.url()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("]0;owned[2Jgone31m"), std::string::npos) << refused.err;
  for (std::string control : {"\x1b", "\x07", "\u202E", "\u009b"})
    EXPECT_EQ(refused.err.find(control), std::string::npos);
}

TEST(AgentEndToEnd, PairManagesDevicesPermissionsAndTestPush) {
  PhoneWorld world;
  pairPhone(world);
  auto list = world.murvo({"pair", "--list", "--reset"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out.rfind("box · " + world.relay.url() +
                               "\nStart/end: allowed · Replies/todos: allowed · "
                               "Notifications: with content\n  1. Test-Handy (test) · paired ",
                           0),
            0u)
      << list.out;

  auto changed = world.murvo({"pair", "--start", "nein", "--details", "0"});
  EXPECT_EQ(changed.status, 0);
  EXPECT_NE(changed.out.find("Start/end: off · Replies/todos: allowed · Notifications: without content\n"),
            std::string::npos)
      << changed.out;
  EXPECT_EQ(world.murvo({"pair", "--replies", "off", "--push", "ON"}).status, 2);
  EXPECT_NE(world.murvo({"pair", "--list"}).out.find("Replies/todos: allowed"), std::string::npos)
      << "a refused word saves nothing";

  EXPECT_EQ(world.murvo({"pair", "--test-push"}).out, "No paired device has push enabled.\n");
  auto push = world.phone({"push", "tok", "sandbox"});
  EXPECT_EQ(push.out, "Push-Token gesetzt (apns-sandbox)\n") << push.err;
  EXPECT_EQ(world.murvo({"pair", "--test-push"}).out, "✓ sent to 1 device(s) with push\n");

  auto unknown = world.murvo({"pair", "--remove", "2"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "No such device – murvo pair --list\n");
  auto removed = world.murvo({"pair", "--remove", "test-handy"});
  EXPECT_EQ(removed.out, "Removed: Test-Handy (new key for the remaining devices)\n") << removed.err;
  EXPECT_NE(world.murvo({"pair", "--list"}).out.find("No devices paired."), std::string::npos);

  EXPECT_EQ(world.murvo({"pair", "--reset"}).out,
            "Pairing deleted – on the relay and on this machine. All devices are disconnected.\n");
  EXPECT_EQ(world.murvo({"pair", "--list"}).out, "Not paired yet (murvo pair).\n");
}

TEST(AgentEndToEnd, PairAsksInTheTerminalAndADeclinedPhoneIsTold) {
  PhoneWorld world;
  // `script` gives the pairing a terminal: the QR code comes in colour and the question is asked.
  test::ChildProcess pair(
      {"/usr/bin/script", "-qec", std::string(murvo::test::helperBinary()) + " pair --relay " + world.relay.url(),
       "/dev/null"},
      world.environment());
  std::string link, shown;
  while (auto line = pair.readLine(20s)) {
    shown += *line + "\n";
    if (line->starts_with("  murvo://pair?")) {
      link = line->substr(2, line->find_last_not_of('\r') - 1);
      break;
    }
  }
  ASSERT_FALSE(link.empty()) << shown;
  EXPECT_NE(shown.find("\x1b[97;107m▀"), std::string::npos);
  pair.writeLine("n");
  auto phone = world.phone({"pair", link});
  EXPECT_EQ(phone.status, 1);
  EXPECT_EQ(phone.err, "Fehler: Kopplung abgelehnt\n");
  std::string rest;
  while (auto line = pair.readLine(10s)) rest += *line + "\n";
  EXPECT_NE(rest.find("“Test-Handy” wants to pair. Allow? [y/N] "), std::string::npos) << rest;
  EXPECT_NE(rest.find("Declined."), std::string::npos) << rest;
  EXPECT_EQ(pair.waitExit(10s), 1);
}

TEST(AgentEndToEnd, PairOptionsDecideTheActionInOrder) {
  PhoneWorld world;
  pairPhone(world);
  auto devices = [] { return RelaySetup::load()->devices.size(); };
  // "--remove" as the last word has no value: nothing is removed, the command goes on to pairing.
  auto bare = world.murvo({"pair", "--remove"});
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.err, "murvo pair asks for confirmation – run it in a terminal (or pass --yes).\n");
  // "--list" wins over every other option.
  auto listed = world.murvo({"pair", "--remove", "1", "--start", "off", "--list"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find("Start/end: allowed"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("  1. Test-Handy (test) · paired "), std::string::npos) << listed.out;
  // Numbers outside the listing are tried as ids and names.
  for (const char* target : {"0", "99"}) {
    auto none = world.murvo({"pair", "--remove", target});
    EXPECT_EQ(none.status, 2) << target;
    EXPECT_EQ(none.err, "No such device – murvo pair --list\n") << target;
  }
  // The first value of an option counts.
  auto set = world.murvo({"pair", "--push", "0", "--start", "ja", "--start", "off"});
  EXPECT_EQ(set.status, 0);
  EXPECT_NE(set.out.find("Start/end: allowed · Replies/todos: allowed · Notifications: off\n"), std::string::npos)
      << set.out;
  EXPECT_EQ(devices(), 1u);
  // A removal comes before a reset: the device goes, the pairing stays.
  auto removed = world.murvo({"pair", "--reset", "--remove", "1"});
  EXPECT_EQ(removed.out, "Removed: Test-Handy (new key for the remaining devices)\n") << removed.err;
  ASSERT_TRUE(RelaySetup::load());
  EXPECT_EQ(devices(), 0u);
}

TEST(AgentEndToEnd, AnEmptyMurvoRelayPairsThroughTheSavedRelay) {
  PhoneWorld world;
  pairPhone(world);
  auto environment = world.environment();
  environment.push_back("MURVO_RELAY=");
  test::ChildProcess pair({murvo::test::helperBinary(), "pair", "--yes"}, environment);
  std::vector<std::string> shown = linesUntil(pair, "  murvo://pair?");
  ASSERT_FALSE(shown.empty()) << "no pairing link";
  EXPECT_EQ(countContaining(shown, "Different relay"), 0u);
  auto setup = RelaySetup::load();
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->relay, world.relay.url());
  EXPECT_EQ(setup->devices.size(), 1u);
}

TEST(AgentEndToEnd, PairingGoesThroughTheRelayAddressOfTheConfiguration) {
  PhoneWorld world;
  world.home.write(".murvo/config.json", nlohmann::json{{"language", "en"}, {"relay", world.relay.url()}}.dump());
  test::ChildProcess pair({murvo::test::helperBinary(), "pair", "--yes"}, world.environment());
  std::vector<std::string> shown = linesUntil(pair, "  murvo://pair?");
  ASSERT_FALSE(shown.empty()) << "no pairing link";
  auto setup = RelaySetup::load();
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->relay, world.relay.url());
}

TEST(AgentEndToEnd, PhoneStateShowsTwelveProjectsAndEveryResult) {
  PhoneWorld world;
  pairPhone(world);
  MobileSnapshot snapshot("M", "box", "1", MobileDate::now(), MobilePermissions{true, false});
  for (int i = 1; i <= 20; ++i) {
    std::string n = std::to_string(i);
    snapshot.projects.emplace_back("/p/" + n, "p" + n, i % 2 ? MobileState::paused : MobileState::waitingExternal);
  }
  snapshot.results = {MobileResult{"a", true, "fine", MobileDate::now()},
                      MobileResult{"b", false, "broken", MobileDate::now()}};
  RelaySetup::load()->upload(snapshot, RelayClient(world.relay.url()));

  auto state = world.phone({"state"});
  ASSERT_EQ(state.status, 0) << state.err;
  auto lines = Text::splitLines(state.out);
  ASSERT_EQ(lines.size(), 16u) << state.out;  // header, 12 projects, 2 results and the final line end
  EXPECT_EQ(lines[0].rfind("Stand v", 0), 0u);
  EXPECT_EQ(lines[0].substr(lines[0].find(" · ")),
            " · box · 20 Projekte · 0 Ordner · Rechte MobilePermissions(startStop: true, replies: false)");
  EXPECT_EQ(lines[1], "  paused          p1 · 0 Sessions · 0 Todos · /p/1");
  EXPECT_EQ(lines[12], "  waitingExternal p12 · 0 Sessions · 0 Todos · /p/12");
  EXPECT_EQ(lines[13], "  Ergebnis ok: fine");
  EXPECT_EQ(lines[14], "  Ergebnis FEHLER: broken");
}

TEST(AgentEndToEnd, AgentLogsAnUploadProblemOnceAndRestoresALostChannel) {
  PhoneWorld world;
  pairPhone(world);
  std::string channel = RelaySetup::load()->channel;
  world.relay.failNext("PUT", "/state", 500, "do\x1b[2Jwn", 2);
  test::ChildProcess agent({"/bin/sh", "-c", "exec \"$0\" agent 2>&1", murvo::test::helperBinary()},
                           world.environment());

  // Two failed uploads, ten seconds apart, give one line; the upload that goes through reports the recovery.
  auto lines = linesUntil(agent, "Connected to the relay");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("] Agent running · box · " + world.relay.url() + " · 1 device(s)"), std::string::npos)
      << lines[0];
  // The relay's reply is shown without the control characters it carried.
  EXPECT_EQ(countContaining(lines, "] Sending state: Relay: 500 do[2Jwn"), 1u)
      << fmt::format("{}", fmt::join(lines, "\n"));

  // The relay lost the channel: the next upload (forced by the rewritten setup) registers it again.
  world.relay.dropChannel(channel);
  RelaySetup::load()->save();
  lines = linesUntil(agent, "] Channel restored on the relay");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(countContaining(lines, "] Pairing reloaded · 1 device(s)"), 1u)
      << fmt::format("{}", fmt::join(lines, "\n"));
  EXPECT_TRUE(world.relay.hasChannel(channel));
}

TEST(AgentEndToEnd, ACommandAfterTheRelayLostTheChannelIsCarriedOut) {
  PhoneWorld world;
  pairPhone(world);
  test::ChildProcess agent({"/bin/sh", "-c", "exec \"$0\" agent 2>&1", murvo::test::helperBinary()},
                           world.environment());
  ASSERT_FALSE(linesUntil(agent, "] Agent running").empty());
  // Commands are carried out for folders the agent knows: once its state is out, it knows this one.
  ASSERT_TRUE(phoneSees(world, [](const std::string& out) { return out.find(" · 1 Ordner · ") != std::string::npos; }));
  ProjectRef ref = ProjectResolver::resolve(world.project(), {world.root()});
  auto todoCount = [&] {
    auto status = StatusStore::load(ref);
    return status ? status->todos.size() : 0u;
  };
  sendCommand(world, {"todoAdd", world.project(), "one"});
  sendCommand(world, {"todoAdd", world.project(), "two"});
  ASSERT_TRUE(test::eventually([&] { return todoCount() == 2; }, 30s));

  // The relay forgets the channel; the agent registers it again, and the phone's next command is number 1 there.
  world.relay.dropChannel(RelaySetup::load()->channel);
  RelaySetup::load()->save();
  ASSERT_FALSE(linesUntil(agent, "] Channel restored on the relay").empty());
  sendCommand(world, {"todoAdd", world.project(), "three"});
  EXPECT_TRUE(test::eventually([&] { return todoCount() == 3; }, 30s));
  // The saved position is the restored channel's, so a restart does not skip its commands either.
  EXPECT_TRUE(test::eventually(
      [&] {
        auto mark = nlohmann::json::parse(world.home.read(".murvo/relay-agent.json"), nullptr, false);
        return mark.is_object() && mark["after"] == 1;
      },
      10s))
      << world.home.read(".murvo/relay-agent.json");
}

TEST(AgentEndToEnd, APhonesStartRunsInTheProjectsOwnFolderWhateverItsName) {
  PhoneWorld world;
  pairPhone(world);
  ASSERT_EQ(world.murvo({"pair", "--start", "on"}).status, 0);
  // tmux expands its start folder as a format: "#(…)" would run a command, "#{…}" name something else.
  std::string project = world.root() + "/#(cd;touch PWNED)#{pane_tty}";
  fs::create_directories(project);
  test::ChildProcess agent({murvo::test::helperBinary(), "agent"}, world.environment());
  // The phone knows it (and "app") as folders below the project root.
  ASSERT_TRUE(phoneSees(world, [](const std::string& out) { return out.find(" · 2 Ordner · ") != std::string::npos; }))
      << world.phone({"state"}).out;

  sendCommand(world, {"start", project});
  ASSERT_TRUE(
      phoneSees(world, [](const std::string& out) { return out.find("Ergebnis ok: Started") != std::string::npos; }));
  auto sessions = world.tmux.run({"list-sessions", "-F", "#{session_name}"}).out;
  auto session = sessions.substr(0, sessions.find('\n'));
  EXPECT_TRUE(test::eventually([&] {
    return world.tmux.capturePane("=" + session + ":").find("cwd: " + project + "\n") != std::string::npos;
  })) << world.tmux.capturePane("=" + session + ":");
  EXPECT_FALSE(fs::exists(world.home.path() / "PWNED"));
}
