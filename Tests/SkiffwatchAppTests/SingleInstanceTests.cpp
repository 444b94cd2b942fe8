// One application per user, however busy the running one is: a second start while the first is stopped ends
// saying so, and a phone's command through the real test relay is carried out once.
#include <gtest/gtest.h>
#include <signal.h>

#include "AppWorld.hpp"
#include "RelayHost/RelayPairing.hpp"
#include "RelayHost/RelaySetup.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/TestRelay.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;

namespace {

struct PairedPhone {
  std::string file;

  // Pairs `murvo debug-phone` with the home's machine through the relay, as the pairing sheet does.
  PairedPhone(const TestRelay& relay, const TempHome& home) : file((home.path() / "phone.json").string()) {
    auto pairing = RelayPairing::open(relay.url(), std::string("desk"), std::nullopt);
    ChildProcess phone({murvo::test::helperBinary(), "debug-phone", "pair", pairing->link().url(), "--file", file},
                       environmentWith({}));
    std::vector<RelayPairing::Request> requests;
    for (int i = 0; i < 10 && requests.empty(); ++i) requests = pairing->waitForRequests();
    if (requests.empty()) throw std::runtime_error("no pairing request");
    pairing->accept(requests.front());
    if (phone.waitExit(60s) != 0) throw std::runtime_error("pairing failed");
  }
  RunResult operator()(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {murvo::test::helperBinary(), "debug-phone"});
    arguments.insert(arguments.end(), {"--file", file});
    return runProgram(arguments);
  }
};

// The application's output until it ends.
std::string outputOf(ChildProcess& program) {
  std::string text;
  while (auto line = program.readLine(5s)) text += *line + "\n";
  return text;
}

}  // namespace

TEST(SingleInstance, ASecondStartWhileTheFirstIsBusyEndsAndThePhonesCommandRunsOnce) {
  AppWorld world;
  world.configureRoots();
  const std::string app = world.project("app");
  std::filesystem::create_directories(app);
  TestRelay relay;
  PairedPhone phone(relay, world.home());
  // Not in demo mode: the relay engine runs.
  const std::map<std::string, std::optional<std::string>> live = {{"WAYFELL_DEMO", std::nullopt}};

  auto first = world.start(live);
  ASSERT_TRUE(world.panelBounds());
  // The instance is linked up: the phone reads its state.
  ASSERT_TRUE(eventually([&] { return phone({"state"}).status == 0; }, 90s));

  // The first instance cannot answer at all while it is stopped.
  ASSERT_EQ(kill(first->pid(), SIGSTOP), 0);
  auto second = world.start(live);
  auto ended = second->waitExit(90s);
  std::string said = outputOf(*second);
  ASSERT_EQ(kill(first->pid(), SIGCONT), 0);
  ASSERT_EQ(ended, 0);
  EXPECT_NE(said.find("is already running"), std::string::npos) << said;

  // The phone's command reaches the one instance and is carried out once: it answers, and logs it once.
  ASSERT_EQ(phone({"send", "todoAdd", app, "one todo"}).status, 0);
  ASSERT_TRUE(eventually([&] { return phone({"state"}).out.find("Ergebnis") != std::string::npos; }, 90s));
  const std::string log = outputOf(*first);
  std::size_t carriedOut = 0;
  for (std::size_t at = log.find("todoAdd"); at != std::string::npos; at = log.find("todoAdd", at + 1)) ++carriedOut;
  EXPECT_EQ(carriedOut, 1u) << log;
}
