// A server from the settings window to a reply, in the application's own windows in this process and through a
// real OpenSSH server on loopback: the user adds the server and sets it up from its row (the real helper is
// uploaded and installed there), its session appears as a card with the server's badge and the machine filter,
// and a reply typed into the card reaches the session in the server's tmux, whose window a jump brings back to the
// front of its tmux session.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "ModelFixture.hpp"
#include "Skiffwatch/App/AppDelegate.hpp"
#include "Skiffwatch/App/PanelController.hpp"
#include "Skiffwatch/App/WayfellPanel.hpp"
#include "Skiffwatch/Views/Card/CardActionRow.hpp"
#include "Skiffwatch/Views/Card/ProjectCard.hpp"
#include "Skiffwatch/Views/Card/ReplyField.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Settings/ServerSettingsSection.hpp"
#include "Skiffwatch/Views/Shared/MachineViews.hpp"
#include "Support/LoopbackSshd.hpp"
#include "Support/PrivateTmux.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TestServer.hpp"
#include "WayfellCore/Brand.hpp"

using namespace murvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Whether a click at the control's middle reaches it: a card just shown is laid out a turn later.
bool clickable(QWidget& control) {
  QWidget* window = control.window();
  return control.isVisible() && window->childAt(control.mapTo(window, control.rect().center())) == &control;
}

template <class W>
W* findShown() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* found = window->findChild<W*>(); found && window->isVisible()) return found;
  return nullptr;
}

struct ServerEndToEnd : ::testing::Test, test::ModelFixture {
  test::ScopedLanguage english{"en"};
  fs::path serverHome = home.path() / "server";

  ServerEndToEnd() {
    test::prepareServerHome(serverHome);
    configure([](WayfellConfig& c) {
      c.language = "en";
      c.onboardingDone = true;
    });
  }
  // Waits while the model ticks as its timer would (the hub synchronises on every tick).
  bool ticking(AppModel& model, const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    return test::waitUntil(
        [&] {
          model.tick();
          return done();
        },
        limit);
  }
};

}  // namespace

TEST_F(ServerEndToEnd, AServerAddedAndSetUpInTheSettingsShowsItsSessionAndTakesAReply) {
  if (auto why = test::LoopbackSshd::unavailable(); !why.empty()) GTEST_SKIP() << why;
  test::LoopbackSshd sshd(home.path() / "sshd", serverHome);
  test::PrivateTmux serverTmux(serverHome.string());
  auto opts = options();
  opts.remote.links = sshLinks(sshd.ssh());
  opts.remote.setup.sshProgram = sshd.ssh();
  opts.remote.setup.buildFolders = {test::packHelper(home.path() / "linux")};
  AppDelegate delegate(std::move(opts));
  delegate.launch();
  AppModel& model = delegate.model();
  auto* filter = findShown<MachineFilterBar>();
  ASSERT_NE(filter, nullptr);
  EXPECT_FALSE(filter->isVisible()) << "one machine: no filter bar";

  // The settings: the server's ssh alias typed into the add field.
  delegate.showSettings();
  auto* section = findShown<ServerSettingsSection>();
  ASSERT_NE(section, nullptr);
  QTest::keyClicks(section->hostField(), test::LoopbackSshd::alias);
  QTest::keyClick(section->hostField(), Qt::Key_Return);
  ASSERT_EQ(WayfellConfig::load().servers.size(), 1u) << "saved at once";
  std::string id = model.settings().config().servers.front().id;
  ServerRow* row = section->row(id);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(ticking(model, [&] { return row->look().status.kind == ServerLinkStatus::Kind::notInstalled; }))
      << row->look().statusText;
  EXPECT_EQ(row->setupButton()->text(), "Set up");

  // Set up from the row, with the project folder and without a terminal on this computer.
  row->findChild<QCheckBox*>("serverOpenTerminal")->click();
  QTest::keyClicks(row->findChild<QLineEdit*>("serverRoots"), "~/code");
  QTest::mouseClick(row->setupButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !row->look().setupRunning; }, 120s));
  auto log = row->look().log;
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[0], "Connecting to testserver \u2026");
  EXPECT_EQ(log[1], "\u2713 Linux " + test::processorName());
  EXPECT_TRUE(log[2].starts_with("Uploading murvo (")) << log[2];
  EXPECT_EQ(log[3], "\u2713 murvo " + std::string(Brand::version) + " \u2192 ~/.murvo/bin/murvo");
  EXPECT_EQ(log.back(), "\u2713 Set up \u2013 hooks, skills and status line on the server");
  EXPECT_TRUE(row->showsLog());
  ASSERT_TRUE(ticking(model, [&] { return model.remote().states().count(id) > 0; })) << row->look().statusText;
  EXPECT_TRUE(row->look().statusText.starts_with("Connected \u00b7 ")) << row->look().statusText;
  EXPECT_TRUE(row->look().statusText.ends_with(" \u00b7 with tmux")) << row->look().statusText;
  EXPECT_EQ(row->setupButton()->text(), "Update");

  // A session started in the server's project appears as a card marked with the server.
  std::string project = "srv-" + id + ":" + (serverHome / "code/app").string();
  ASSERT_TRUE(model.sessionControl().newSession(project));
  ProjectRow* card = nullptr;
  ASSERT_TRUE(ticking(model,
                      [&] {
                        QApplication::processEvents();
                        card = nullptr;
                        for (ProjectRow* each : delegate.panel().panel().findChildren<ProjectRow*>())
                          if (each->item().path == project && !each->item().sessions.empty() &&
                              clickable(*each->actions()->reply()))
                            card = each;
                        return card != nullptr;
                      }))
      << "no card for " << project;
  auto* badge = card->findChild<ServerBadge*>();
  ASSERT_NE(badge, nullptr);
  ASSERT_TRUE(badge->look());
  EXPECT_EQ(badge->look()->name, test::LoopbackSshd::alias);
  EXPECT_TRUE(badge->look()->connected);
  EXPECT_TRUE(badge->isVisible());
  EXPECT_TRUE(filter->isVisible());
  ASSERT_EQ(filter->look().chips.size(), 3u);
  EXPECT_EQ(filter->look().chips[2].label, test::LoopbackSshd::alias);

  // The reply typed into the card arrives in the session's pane on the server.
  QTest::mouseClick(card->actions()->reply(), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(card->replyField()->isVisible());
  QTest::keyClicks(card->replyField()->input(), "hello from the desk");
  QTest::keyClick(card->replyField()->input(), Qt::Key_Return);
  EXPECT_TRUE(test::waitUntil(
      [&] { return serverTmux.capturePane("=murvo-app:").find("got: hello from the desk") != std::string::npos; }, 30s))
      << serverTmux.capturePane("=murvo-app:");

  // Another window opened in the session's tmux session is its current one; the jump brings the session's back.
  auto shownPane = [&] { return serverTmux.run({"display-message", "-p", "-t", "=murvo-app:", "#{pane_id}"}).out; };
  const std::string sessionPane = shownPane();
  ASSERT_TRUE(serverTmux.run({"new-window", "-t", "=murvo-app:", "cat"}).ok());
  ASSERT_NE(shownPane(), sessionPane);
  QTest::mouseClick(card->actions()->jump(), Qt::LeftButton);
  EXPECT_TRUE(ticking(
      model, [&] { return shownPane() == sessionPane; }, 30s))
      << shownPane();
}
