// Session automation end to end: the real tmux terminal on a server of the test's own, the stand-in claude
// reporting through the real helper, and desktop notifications through a private session bus to the test's
// notification service.
#include <gtest/gtest.h>

#include "Base/Tmux.hpp"
#include "Platform/DBusNotifier.hpp"
#include "Platform/TmuxTerminal.hpp"
#include "SkiffwatchModelTests/ModelFixture.hpp"
#include "Support/NotificationServer.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TerminalWorld.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

using test::realNow;

struct AutomationEndToEnd : test::ModelFixture, ::testing::Test {
  test::ScopedLanguage language{"en"};
  test::PrivateBus bus{home.path() / "bus"};
  test::NotificationServer server{bus.connect("server")};
  std::unique_ptr<test::TerminalWorld> world;
  std::unique_ptr<AppModel> model;

  void start() {
    world = std::make_unique<test::TerminalWorld>(home, std::nullopt, true);
    configure([&](WayfellConfig& c) {
      c.projectRoots = {root()};
      c.language = "en";
    });
    clock = realNow();
    terminal = std::make_unique<TmuxTerminal>(TmuxTerminal::Options{{"xterm"}});
    notifier = std::make_unique<DBusNotifier>([connection = bus.connect("app")] { return connection; });
    model = make();
  }
  void beat() {
    clock = realNow();
    tick(*model);
  }
  // Ticks at the real time until `done` holds.
  bool beatUntil(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    return test::waitUntil(
        [&] {
          beat();
          return done();
        },
        limit);
  }
  const SessionItem* only(const std::string& project) const {
    for (const ProjectItem& item : model->projects().items())
      if (item.name == project && item.sessions.size() == 1 && item.sessions[0].tty) return &item.sessions[0];
    return nullptr;
  }
  // The second now has begun after the last write of every entry of the session registry.
  bool pastRegistryWrites() const {
    auto second = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(second.time_since_epoch()).count();
    for (const auto& entry : std::filesystem::directory_iterator(home.path() / ".claude/sessions")) {
      if (entry.path().extension() != ".json") continue;
      auto written =
          nlohmann::json::parse(home.read(".claude/sessions/" + entry.path().filename().string()), nullptr, false);
      if (written.is_discarded() || written.value("updatedAt", now) >= now) return false;
    }
    return true;
  }
  std::string tmux(const std::vector<std::string>& arguments) const {
    return test::firstLine(world->tmux.run(arguments).out);
  }
};

}  // namespace

TEST_F(AutomationEndToEnd, AnApprovalIsNotifiedOnceTitledAndItsClickFocusesThePane) {
  start();
  ASSERT_TRUE(model->sessionControl().newSession(world->folder("code/app")));
  ASSERT_TRUE(beatUntil([&] { return only("app") != nullptr; }));
  const std::string tty = *only("app")->tty;
  beat();                                    // the alert check has primed
  tmux({"new-window", "-t", "murvo-app:"});  // the user looks at another tab of that window
  ASSERT_EQ(tmux({"display-message", "-p", "-t", "murvo-app", "#{window_index}"}), "1");

  // The approval, recorded to the second, comes later than the session's last registry write (in milliseconds).
  ASSERT_TRUE(test::waitUntil([&] { return pastRegistryWrites(); }));
  tmux({"send-keys", "-t", world->paneOn(tty), "-l", "ask Bash: rm build"});
  tmux({"send-keys", "-t", world->paneOn(tty), "Enter"});
  ASSERT_TRUE(beatUntil([&] { return server.shown.size() == 1; })) << world->screen(tty);
  EXPECT_EQ(server.shown[0].title, "app needs approval");
  EXPECT_EQ(server.shown[0].body, "Bash: rm build");

  const std::string title = "\U0001F534 app \u00B7 needs approval";
  auto windowName = [&] { return tmux({"display-message", "-p", "-t", world->paneOn(tty), "#{window_name}"}); };
  beat();
  beat();
  EXPECT_EQ(windowName(), title) << "marked within two ticks";
  for (int i = 0; i < 4; ++i) beat();
  EXPECT_EQ(server.shown.size(), 1u) << "one notification while the approval is pending";
  EXPECT_EQ(windowName(), title);

  server.click(server.shown[0].id);
  EXPECT_TRUE(test::waitUntil(
      [&] {
        return tmux({"display-message", "-p", "-t", "murvo-app", "#{window_index}"}) == "0";
      },
      10s))
      << "the click selected the session's tab";
}

TEST_F(AutomationEndToEnd, ATitleTheUserGaveIsKeptAfterTheMarkAndClaudesOwnTitleIsUsedWhileUnnamed) {
  start();
  ASSERT_TRUE(model->sessionControl().newSession(world->folder("code/app")));
  settle(*model);  // the session is there once the terminal has answered
  const std::string pane = tmux({"list-panes", "-t", "murvo-app", "-F", "#{pane_id}"});
  // What Claude Code sets through the terminal's title sequence, before the tab has a name.
  tmux({"select-pane", "-t", pane, "-T", "\u2733 Fix login"});
  auto windowName = [&] { return tmux({"display-message", "-p", "-t", pane, "#{window_name}"}); };
  ASSERT_TRUE(beatUntil([&] { return windowName().starts_with("\U0001F7E0"); }));
  EXPECT_EQ(windowName(), "\U0001F7E0 app \u00B7 waiting for you \u2014 Fix login");

  tmux({"rename-window", "-t", pane, "my tab"});
  ASSERT_TRUE(beatUntil([&] { return windowName().starts_with("\U0001F7E0"); }));
  EXPECT_EQ(windowName(), "\U0001F7E0 app \u00B7 waiting for you \u2014 my tab");
}

TEST_F(AutomationEndToEnd, AMarkIsTakenBackWhenTheSessionWorksAgainLeavingANameGivenSince) {
  start();
  ASSERT_TRUE(model->sessionControl().newSession(world->folder("code/app")));
  settle(*model);  // the tab is there, and no title pass has run yet
  const std::string pane = tmux({"list-panes", "-t", "murvo-app", "-F", "#{pane_id}"});
  auto windowName = [&] { return tmux({"display-message", "-p", "-t", pane, "#{window_name}"}); };
  auto windowOption = [&](const std::string& option) {
    return tmux({"display-message", "-p", "-t", pane, "#{" + option + "}"});
  };
  auto marked = [&] { return windowName().starts_with("\U0001F7E0"); };
  // Claude Code's registry entry says whether it works; the stand-in waits at its prompt until told otherwise.
  auto registry = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(home.path() / ".claude/sessions"))
      if (entry.path().extension() == ".json") return entry.path();
    return std::filesystem::path();
  };
  auto setStatus = [&](const std::string& status) {
    auto file = registry();
    auto entry = nlohmann::json::parse(home.read(std::filesystem::relative(file, home.path())));
    entry["status"] = status;
    entry["statusUpdatedAt"] =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    home.write(std::filesystem::relative(file, home.path()), entry.dump());
  };

  // tmux names the window after its program: that naming comes back.
  ASSERT_EQ(windowOption("automatic-rename"), "1");
  ASSERT_TRUE(beatUntil(marked));
  EXPECT_EQ(windowOption("automatic-rename"), "0") << "the mark is a name of the window";
  setStatus("busy");
  ASSERT_TRUE(beatUntil([&] { return !marked(); })) << windowName();
  EXPECT_EQ(windowOption("automatic-rename"), "1");
  EXPECT_EQ(windowOption("@murvo_title"), "");

  // A name the user gave before the mark comes back as it was.
  const std::string given = "my tab #{pane_tty} ;";
  tmux({"rename-window", "-t", pane, "--", Tmux::literalArgument(Tmux::formatLiteral(given))});
  ASSERT_EQ(windowName(), given);
  setStatus("idle");
  ASSERT_TRUE(beatUntil(marked));
  EXPECT_EQ(windowName(), "\U0001F7E0 app \u00B7 waiting for you \u2014 " + given);
  setStatus("busy");
  ASSERT_TRUE(beatUntil([&] { return !marked(); })) << windowName();
  EXPECT_EQ(windowName(), given);

  // A name the user gives over the mark is theirs: it stays when the session works again.
  setStatus("idle");
  ASSERT_TRUE(beatUntil(marked));
  tmux({"rename-window", "-t", pane, "build"});
  setStatus("busy");
  // A pass that still saw the session waiting marks the new name, and the next one gives it back.
  for (int i = 0; i < 6; ++i) beat();
  ASSERT_TRUE(beatUntil([&] { return windowName() == "build"; })) << windowName();
  for (int i = 0; i < 4; ++i) beat();
  EXPECT_EQ(windowName(), "build");
}
