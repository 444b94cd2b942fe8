// Desktop notifications over a private session bus with the test's notification service: what reaches the
// service, which clicks count, and a bus without a service.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Platform/DBusNotifier.hpp"
#include "PlatformTests/TestApplication.hpp"
#include "Support/EventLoop.hpp"
#include "Support/NotificationServer.hpp"
#include "Support/PrivateBus.hpp"
#include "Support/ScopedEnv.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"

using namespace murvo;

namespace {

// Runs the event loop while waiting, since bus messages are handled there, and returns false when
// the limit passes first.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  return murvo::test::runEventsUntil(done, limit);
}

// The order of the members matters: the bus takes its folder from home, so home comes before it.
// Notifiers live in the test bodies and are gone before the lists their handlers write to.
struct DBusNotifierTest : ::testing::Test {
  test::TestApplication application;
  test::TempHome home;
  test::PrivateBus bus{home.path() / "bus"};
  std::vector<std::string> problems;
  std::vector<std::string> clicked;

  // The connection is made once, when the lambda is created, and the factory hands out that same
  // one whenever it is asked. Both handlers are in place by the time activate returns, because
  // activate itself may already report a missing service.
  std::unique_ptr<DBusNotifier> notifier() {
    auto made = std::make_unique<DBusNotifier>([connection = bus.connect("app")] { return connection; });
    made->setClickHandler([this](const std::string& session) { clicked.push_back(session); });
    made->activate([this](const std::string& problem) { problems.push_back(problem); });
    return made;
  }
  // Lets the bus deliver what is under way.
  void pass() const { bus.deliver(); }
};

}  // namespace

TEST_F(DBusNotifierTest, PostsReachTheServiceAndItsClicksFocusTheirSession) {
  test::NotificationServer server(bus.connect("server"));
  // The local variable hides the fixture's method of the same name even in its own initializer,
  // hence the this->.
  auto notifier = this->notifier();
  pass();  // the service's capabilities arrive
  notifier->post({"app needs approval", "Bash: rm <build> & more", "s4"});
  notifier->post({"shop: build finished", "\u2713 build", std::nullopt});
  ASSERT_TRUE(waitUntil([&] { return server.shown.size() == 2; }));
  const auto& shown = server.shown[0];
  EXPECT_EQ(shown.title, "app needs approval");
  EXPECT_EQ(shown.body, "Bash: rm <build> & more") << "a service without markup gets the text as it is";
  EXPECT_EQ(shown.app, "Dunmerrow Murvo");
  // In the notification standard "default" is the action that a click on the notification itself
  // invokes, so without it there would be no clicks to follow.
  EXPECT_TRUE(shown.actions.contains("default"));
  EXPECT_EQ(shown.hints.value("desktop-entry").toString(), "dunmerrow-murvo");

  server.click(server.shown[1].id);  // carries no session
  // An action other than the default one must not focus the session, even though this notification
  // has one.
  server.click(shown.id, "other");
  server.click(shown.id);
  // The click that counts is sent last, so once it has arrived the two before it have had their
  // turn. The extra pass catches anything still under way before the list is compared.
  ASSERT_TRUE(waitUntil([&] { return !clicked.empty(); }));
  pass();
  EXPECT_EQ(clicked, (std::vector<std::string>{"s4"}));
  EXPECT_TRUE(problems.empty());

  server.close(shown.id);
  // The notifier must hear of the closing before the next click, otherwise the click would still
  // find the notification open.
  pass();
  server.click(shown.id);
  pass();
  EXPECT_EQ(clicked.size(), 1u) << "a closed notification is no longer clickable";
}

TEST_F(DBusNotifierTest, AClickFromAnyoneButTheServiceIsIgnored) {
  test::NotificationServer server(bus.connect("server"));
  auto notifier = this->notifier();
  notifier->post({"app needs approval", "Bash: rm build", "s4"});
  ASSERT_TRUE(waitUntil([&] { return server.shown.size() == 1; }));
  // The id is the right one and only the sender differs, so nothing but the sender can be the
  // reason for ignoring this click.
  test::NotificationServer::forgeClick(bus.connect("intruder"), server.shown[0].id);
  pass();
  EXPECT_TRUE(clicked.empty());
  // The real click shows that the notification was clickable all along; without it the empty list
  // above would prove little.
  server.click(server.shown[0].id);
  EXPECT_TRUE(waitUntil([&] { return clicked.size() == 1; }));
}

TEST_F(DBusNotifierTest, BodiesAreEscapedForServicesThatReadMarkup) {
  // The "body-markup" capability is what turns escaping on. The first test uses a service without
  // it and gets the same kind of characters unchanged.
  test::NotificationServer server(bus.connect("server"), {"body", "body-markup", "actions"});
  auto notifier = this->notifier();
  pass();  // the service's capabilities arrive
  notifier->post({"t", "<a href=\"x\">rm</a> & co", std::nullopt});
  ASSERT_TRUE(waitUntil([&] { return server.shown.size() == 1; }));
  // Quotes are escaped as well as angle brackets, and the ampersand only once, so the entities are
  // not escaped again.
  EXPECT_EQ(server.shown[0].body, "&lt;a href=&quot;x&quot;&gt;rm&lt;/a&gt; &amp; co");
}

TEST_F(DBusNotifierTest, WithoutAServiceNotificationsAreSkippedWithOneLogLineUntilOneAppears) {
  auto notifier = this->notifier();
  // The line is there as soon as activate returns, before any event has run.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("org.freedesktop.Notifications"), std::string::npos) << problems[0];
  for (int i = 0; i < 3; ++i) notifier->post({"t", "b", std::nullopt});
  pass();
  EXPECT_EQ(problems.size(), 1u);

  // The service comes after activate, and the same notifier has to find it without being activated
  // again.
  test::NotificationServer server(bus.connect("server"));
  pass();
  notifier->post({"now", "shown", std::nullopt});
  ASSERT_TRUE(waitUntil([&] { return server.shown.size() == 1; }));

  server.stop();  // the service goes away while the application runs
  pass();
  // Losing the service adds one line to the one from the start. The second round of posts below
  // shows that further ones stay silent.
  for (int i = 0; i < 3; ++i) notifier->post({"t", "b", std::nullopt});
  pass();
  EXPECT_EQ(problems.size(), 2u) << "one line for the gone service, no retries";
  for (int i = 0; i < 3; ++i) notifier->post({"t", "b", std::nullopt});
  pass();
  EXPECT_EQ(problems.size(), 2u);
  // Only "shown" ever reached the service: the posts made before it came were dropped, not kept
  // for later.
  EXPECT_EQ(server.shown.size(), 1u);
}

// The line about the missing service is written in the language of the settings.
TEST_F(DBusNotifierTest, TheMissingServiceIsReportedInTheLanguageOfTheSettings) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"en", "no service org.freedesktop.Notifications on the session bus, notifications are skipped"},
      {"de", "kein Dienst org.freedesktop.Notifications auf dem Sitzungsbus, Mitteilungen werden übersprungen"},
  };
  for (const auto& [language, line] : cases) {
    // The language has to be set before the notifier is made, because the line is written during
    // activate.
    test::ScopedLanguage shown(language);
    // Both rounds share the fixture's list, so the line of the previous language must go first.
    problems.clear();
    auto notifier = this->notifier();
    EXPECT_EQ(problems, std::vector<std::string>{line}) << language;
  }
}

// Without a session bus named in the environment or at its place in the runtime folder none is asked for: the bus
// library would try to start a daemon of its own from the application's thread.
TEST_F(DBusNotifierTest, WithoutAKnownSessionBusNoneIsStartedAndThatIsSaid) {
  test::ScopedLanguage english("en");
  test::ScopedEnv env;
  env.set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  // The folder exists but is empty, so the lookup in the runtime folder is really made and finds
  // nothing.
  std::filesystem::create_directories(home.path() / "runtime");
  env.set("XDG_RUNTIME_DIR", (home.path() / "runtime").string());  // holds no bus
  // Starting a bus automatically depends on an X display, so that way is closed too.
  env.set("DISPLAY", std::nullopt);
  // Made without a connection factory, unlike in the other tests, so the notifier has to look for
  // the session bus itself.
  DBusNotifier notifier;
  notifier.activate([this](const std::string& problem) { problems.push_back(problem); });
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(problems[0].starts_with("no session bus: ")) << problems[0];
  // The bus library names autolaunch in its own errors, so the word would hint that it had been
  // asked to start a daemon.
  EXPECT_EQ(problems[0].find("autolaunch"), std::string::npos) << problems[0];
}

TEST_F(DBusNotifierTest, TheServiceHandlerHearsThatNoServiceAnswersAndWhenOneComes) {
  std::vector<bool> answers;
  // Built here and not by the fixture's helper, because the service handler must be set before
  // activate to hear the first answer.
  DBusNotifier notifier([connection = bus.connect("app")] { return connection; });
  notifier.setServiceHandler([&](bool answering) { answers.push_back(answering); });
  notifier.activate([this](const std::string& problem) { problems.push_back(problem); });
  // The handler is called with false during activate, without waiting for a post.
  EXPECT_EQ(answers, std::vector<bool>{false});
  notifier.post({"t", "b", std::nullopt});
  pass();
  EXPECT_EQ(answers, std::vector<bool>{false}) << "told once";

  test::NotificationServer server(bus.connect("server"));
  // No post is made after the service appears, so its arrival alone must bring the second answer.
  ASSERT_TRUE(waitUntil([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}
