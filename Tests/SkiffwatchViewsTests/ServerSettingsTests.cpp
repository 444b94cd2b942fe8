// The servers section of the settings over a real model whose feed links the test plays: what may be added, the
// folders a set-up gets, each row's status line and colour, edits saved to config.json, a set-up started from a
// row with its log (through a stand-in ssh), removing, the server each row's controls name, and PNGs to look at.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <fstream>

#include "ModelFixture.hpp"
#include "Skiffwatch/Views/Settings/ServerSettingsSection.hpp"
#include "Skiffwatch/Views/Settings/SettingsView.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ViewSnapshot.hpp"
#include "WayfellCore/Brand.hpp"

using namespace murvo;
namespace fs = std::filesystem;
using ServerKind = ServerLinkStatus::Kind;

namespace {

// Only the three values a row's status line is built from are set; the rest of the hello keeps its
// defaults. The tests vary the version to bring up the update hint and tmux to bring up the
// view-only wording.
FeedHello helloOf(const std::string& host, const std::string& version, bool tmux) {
  FeedHello hello;
  hello.hostName = host;
  hello.murvoVersion = version;
  hello.tmux = tmux;
  return hello;
}

// Each test writes its configuration first and then calls start(), because the servers have to be
// in config.json before the model is made. Members are destroyed in reverse order, so the view
// goes before the model whose parts it was given.
class ServerSettingsTest : public ::testing::Test, public test::ModelFixture {
 protected:
  void SetUp() override {
    configure([](WayfellConfig& c) { c.language = "en"; });
  }
  // The adjustment runs on the options before they are moved into the model, which is the last
  // moment a test can swap in its own ssh program. The view is made only after the model has
  // settled.
  void start(const std::function<void(AppModel::Options&)>& adjust = {}) {
    auto opts = options();
    if (adjust) adjust(opts);
    model = std::make_unique<AppModel>(std::move(opts));
    settle(*model);
    view = std::make_unique<SettingsView>(model->parts());
    view->show();
    // The view owns the section. A language change makes the form anew, so after one this pointer
    // has to be looked up again before it is used.
    section = view->findChild<ServerSettingsSection*>();
  }
  // Null for no row as well as for two or more, so one ASSERT_NE at the caller covers both.
  ServerRow* onlyRow() const {
    auto rows = view->findChildren<ServerRow*>();
    return rows.size() == 1 ? rows.front() : nullptr;
  }
  // Finds a row's control by object name and type. Asking for plain QWidget works for a control of
  // whatever kind, which the accessibility test uses; a wrong name or type gives null, and most
  // callers use the result unchecked.
  template <class W>
  W* in(ServerRow* row, const char* name) const {
    return row->findChild<W*>(QString::fromLatin1(name));
  }
  // Matches the shown title, so it finds an item only in the language the view was built in; the
  // callers pass English titles.
  QAction* menuItem(ServerRow* row, const QString& title) const {
    for (QAction* action : row->menu()->actions())
      if (action->text() == title) return action;
    return nullptr;
  }
  // Hands the saved servers to the hub. The tests call it by hand, so they can look at a row
  // between an edit being saved and the hub acting on it.
  void sync() { model->remote().sync(model->settings().config().servers); }

  // Declared before the model and the view, so English is already set when they are made and still
  // set while they are destroyed.
  test::ScopedLanguage english{"en"};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<SettingsView> view;
  ServerSettingsSection* section = nullptr;
};

}  // namespace

TEST(ServerSettingsTexts, OnlyAPlainSshTargetIsAdded) {
  struct Case {
    std::string typed;
    std::optional<std::string> added;
  };
  // Blanks at the ends are trimmed first, then an empty rest, whitespace inside and a leading dash
  // are refused. The order matters for " -v", whose dash comes first only after trimming. ssh
  // would read such a target as an option, and ProxyCommand makes it run a command; a dash further
  // in is harmless, as in "host-with-dash".
  for (const Case& c : {Case{"vps", "vps"}, Case{"  dev@build.example\t ", "dev@build.example"}, Case{"", std::nullopt},
                        Case{" \t ", std::nullopt}, Case{"my vps", std::nullopt}, Case{"vps\nother", std::nullopt},
                        Case{"a\tb", std::nullopt}, Case{"-oProxyCommand=touch /tmp/x", std::nullopt},
                        Case{" -v", std::nullopt}, Case{"host-with-dash", "host-with-dash"}})
    EXPECT_EQ(ServerSettings::hostToAdd(c.typed), c.added) << "'" << c.typed << "'";
  // canAdd only asks whether anything but blanks was typed; the stricter rule is applied by
  // hostToAdd when the target is added.
  EXPECT_FALSE(ServerSettings::canAdd(" \t"));
  EXPECT_TRUE(ServerSettings::canAdd("my vps")) << "the button is usable; adding refuses it";
}

TEST(ServerSettingsTexts, TheFolderFieldGivesEachNamedFolderInOrder) {
  // The text is cut at commas, each piece is trimmed and empty pieces are dropped: here the four
  // pieces "~/code", "", "/srv/app" and "" leave two folders. Blanks and quotes inside a piece
  // stay as typed, so the result is not yet quoted for a shell.
  EXPECT_EQ(ServerSettings::roots(" ~/code ,, /srv/app ,"), (std::vector<std::string>{"~/code", "/srv/app"}));
  EXPECT_EQ(ServerSettings::roots(""), std::vector<std::string>{});
  EXPECT_EQ(ServerSettings::roots(" , ,"), std::vector<std::string>{});
  EXPECT_EQ(ServerSettings::roots("~/it's here"), (std::vector<std::string>{"~/it's here"}));
}

TEST_F(ServerSettingsTest, StatusLinesFollowTheHubInTheirColours) {
  configure([](WayfellConfig& c) {
    // The values are id, host, display name, switched on and open terminal. Each host stands for
    // one state, and F differs by being switched off.
    c.servers = {{"A", "same", "", true, true},    {"B", "older", "", true, true}, {"C", "notmux", "", true, true},
                 {"D", "missing", "", true, true}, {"E", "down", "", true, true},  {"F", "off", "", false, true}};
  });
  start();
  // The links the test plays exist only once the hub has synchronised, so this has to come before
  // the hellos and exits below.
  sync();
  links.latest("same").handlers.hello(helloOf("box-a", std::string(Brand::version), true));
  links.latest("older").handlers.hello(helloOf("box-b", "0.16.2", true));
  links.latest("notmux").handlers.hello(helloOf("box-c", std::string(Brand::version), false));
  // 127 is the shell's status for a command it cannot find, so the row says murvo is missing. 255
  // is what ssh returns for its own failures, so there the row shows ssh's error text, without the
  // line break at its end.
  links.exit("missing", 127, "");
  links.exit("down", 255, "ssh: connect to host down port 22: Connection refused\n");

  struct Expected {
    std::string id;
    std::string text;
    ServerSettings::StatusTone tone;
    bool needsSetup;
  };
  using enum ServerSettings::StatusTone;
  std::string v(Brand::version);
  // needsSetup is true for the three servers that never sent a hello (D, E, F) and false for the
  // three that did, whatever their version or tmux. Green needs both the current version and tmux:
  // B fails on the first and gets a second line, C fails on the second.
  for (const Expected& e :
       {Expected{"A", "Connected \u00b7 box-a \u00b7 murvo " + v + " \u00b7 with tmux", green, false},
        Expected{"B",
                 "Connected \u00b7 box-b \u00b7 murvo 0.16.2 \u00b7 with tmux\nmurvo on the server is 0.16.2 \u2013 "
                 "please update",
                 orange, false},
        Expected{"C", "Connected \u00b7 box-c \u00b7 murvo " + v + " \u00b7 without tmux \u2013 view only", orange,
                 false},
        Expected{"D", "murvo is missing on the server \u2013 \u201cSet up\u201d", orange, true},
        Expected{"E", "ssh: connect to host down port 22: Connection refused", orange, true},
        Expected{"F", "Off", secondary, true}}) {
    ServerRow* row = section->row(e.id);
    ASSERT_NE(row, nullptr) << e.id;
    EXPECT_EQ(row->look().statusText, e.text) << e.id;
    EXPECT_EQ(row->look().tone, e.tone) << e.id;
    EXPECT_EQ(row->look().needsSetup, e.needsSetup) << e.id;
    EXPECT_EQ(in<TextLabel>(row, "serverStatus")->text().toStdString(), e.text) << e.id;
    EXPECT_EQ(row->setupButton()->text().toStdString(), e.needsSetup ? "Set up" : "Update") << e.id;
    // The folder field belongs to a first set-up, so it goes when the button says "Update".
    // isHidden asks about the field itself, where isVisible would also depend on its parents being
    // shown.
    EXPECT_EQ(in<QLineEdit>(row, "serverRoots")->isHidden(), !e.needsSetup) << e.id;
  }
  EXPECT_FALSE(section->row("F")->setupButton()->isEnabled()) << "a server switched off";
  EXPECT_FALSE(in<QCheckBox>(section->row("F"), "serverOpenTerminal")->isEnabled());

  // Connected once, then gone again: the hello stays, so the row keeps offering an update.
  links.exit("same", 255, "Connection reset by peer");
  EXPECT_EQ(section->row("A")->look().tone, orange);
  EXPECT_EQ(section->row("A")->setupButton()->text().toStdString(), "Update");
}

// One server is followed from typing to removal. WayfellConfig::load() reads config.json again at
// each check, so a change held only in memory would not pass.
TEST_F(ServerSettingsTest, AddingEditingAndRemovingServersIsSavedAtOnce) {
  start();
  EXPECT_TRUE(view->findChildren<ServerRow*>().empty()) << "only the add row";
  EXPECT_FALSE(section->addButton()->isEnabled());
  QTest::keyClicks(section->hostField(), "   ");
  EXPECT_FALSE(section->addButton()->isEnabled()) << "blanks only";

  // One refused target goes in by the button and the other by the Return key, so both ways have to
  // pass through the same check.
  section->hostField()->setText("-oProxyCommand=sh");
  section->addButton()->click();
  section->hostField()->setText("my vps");
  QTest::keyClick(section->hostField(), Qt::Key_Return);
  EXPECT_TRUE(WayfellConfig::load().servers.empty());
  EXPECT_EQ(section->hostField()->text(), "my vps") << "a refused target stays in the field";

  // Unlike the refused targets, this one is taken: it is stored without its blanks, and the field
  // is emptied for the next.
  section->hostField()->setText(" dev@vps \t");
  QTest::keyClick(section->hostField(), Qt::Key_Return);
  EXPECT_TRUE(section->hostField()->text().isEmpty());
  auto saved = WayfellConfig::load().servers;
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].host, "dev@vps");
  EXPECT_EQ(saved[0].label, "");
  EXPECT_TRUE(saved[0].enabled);
  EXPECT_TRUE(saved[0].openTerminal);
  ServerRow* row = onlyRow();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(in<QCheckBox>(row, "serverEnabled")->text(), "dev@vps");
  EXPECT_EQ(in<TextLabel>(row, "serverStatus")->text(), "Off") << "until the hub has synchronised";
  EXPECT_EQ(row->setupButton()->text(), "Set up");
  EXPECT_FALSE(in<QLineEdit>(row, "serverRoots")->isHidden());

  // This row and its fields are used through all the edits that follow, so saving must keep the
  // existing row and not build a new one, which would also cost the user the cursor after each
  // key.
  QLineEdit* label = in<QLineEdit>(row, "serverLabel");
  QTest::keyClicks(label, "Build box");
  EXPECT_EQ(WayfellConfig::load().servers[0].label, "Build box");
  sync();
  // Projects on a server are keyed by "srv-", its id, a colon and the path. The path /x is set up
  // nowhere, so the name can only come from the id, and it is known only after the hub has
  // synchronised.
  EXPECT_EQ(model->machines().nameOf("srv-" + saved[0].id + ":/x"), "Build box");
  label->selectAll();
  QTest::keyClick(label, Qt::Key_Backspace);
  sync();
  EXPECT_EQ(model->machines().nameOf("srv-" + saved[0].id + ":/x"), "dev@vps")
      << "an emptied name falls back to the host";

  in<QCheckBox>(row, "serverEnabled")->click();
  EXPECT_FALSE(WayfellConfig::load().servers[0].enabled);
  EXPECT_FALSE(row->setupButton()->isEnabled());
  // The server is switched on again first, because the terminal switch is disabled while its
  // server is off, and click() does nothing on a disabled button.
  in<QCheckBox>(row, "serverEnabled")->click();
  in<QCheckBox>(row, "serverOpenTerminal")->click();
  EXPECT_FALSE(WayfellConfig::load().servers[0].openTerminal);

  section->hostField()->setText("dev@vps");
  section->addButton()->click();
  saved = WayfellConfig::load().servers;
  ASSERT_EQ(saved.size(), 2u) << "the same target twice is two servers";
  // Servers are told apart by id and not by host. Rows, removal and links rely on it, since both
  // servers here have the same target.
  EXPECT_NE(saved[0].id, saved[1].id);
  EXPECT_EQ(view->findChildren<ServerRow*>().size(), 2);

  sync();
  EXPECT_TRUE(links.latest("dev@vps").started);
  menuItem(section->row(saved[0].id), "Remove")->trigger();
  EXPECT_EQ(WayfellConfig::load().servers.size(), 2u) << "removed after the current event";
  // One turn of the event loop lets the postponed removal run. It cannot happen inside the menu's
  // own signal, because the row that owns the menu goes with it.
  QTest::qWait(0);
  // A widget given to deleteLater stays among its parent's children until this event is delivered;
  // the removed row must be gone before findChildren looks for the one that is left.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  saved = WayfellConfig::load().servers;
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(section->row(saved[0].id), view->findChildren<ServerRow*>().front());
  menuItem(section->row(saved[0].id), "Remove")->trigger();
  QTest::qWait(0);
  EXPECT_TRUE(WayfellConfig::load().servers.empty());
  sync();
  EXPECT_TRUE(links.latest("dev@vps").stopped) << "the removed server's link ends on the next synchronisation";
}

// With several servers, a screen reader hears which server each control of a row belongs to, in either language: by
// the name the panel shows for it (the display name, else the host), which follows a change of the display name;
// the display name's own field says the host.
// What is typed into the fields that keep their text until a button takes it (a new server's address, a server's
// project folders for its set-up) stays in them when a language change makes the form anew; the new field's button
// then takes it.
TEST_F(ServerSettingsTest, TextTypedButNotYetTakenStaysWhenTheFormIsMadeAnew) {
  // The hub is never synchronised here, so the row has no hello, offers a set-up and therefore
  // shows its folder field.
  configure([](WayfellConfig& c) { c.servers = {{"A", "board", "", true, true}}; });
  start();
  QTest::keyClicks(section->hostField(), "dev@vps");
  QTest::keyClicks(in<QLineEdit>(section->row("A"), "serverRoots"), "~/code");
  // From English to German and back, so each pass really changes the language, and the second
  // takes the text over from a form that had itself been given it.
  for (const char* language : {"de", "en"}) {
    SCOPED_TRACE(language);
    WayfellConfig config = model->settings().config();
    config.language = language;
    model->settings().setConfig(std::move(config));
    // The old form is only marked for deletion; without this, findChild could return its section
    // instead of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    section = view->findChild<ServerSettingsSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->hostField()->text(), "dev@vps");
    EXPECT_TRUE(section->addButton()->isEnabled());
    EXPECT_EQ(in<QLineEdit>(section->row("A"), "serverRoots")->text(), "~/code");
  }
  section->addButton()->click();
  ASSERT_EQ(model->settings().config().servers.size(), 2u);
  EXPECT_EQ(model->settings().config().servers[1].host, "dev@vps");
  EXPECT_EQ(section->hostField()->text(), "") << "taken, the field is empty again";
}

TEST_F(ServerSettingsTest, EachControlOfARowSaysItsServer) {
  struct Language {
    std::string language;
    std::string server;  // what comes between a control's name and its server's
    std::string menu;    // the whole name of the second server's menu
  };
  for (const Language& l : {Language{"en", ", server ", "More actions, server Build box"},
                            Language{"de", ", Server ", "Weitere Aktionen, Server Build box"}}) {
    SCOPED_TRACE(l.language);
    test::ScopedLanguage language(l.language);
    // The view goes before the model it was built on, and both go before the configuration is
    // written, so the next start() reads the new language and servers.
    view.reset();
    model.reset();
    configure([&](WayfellConfig& c) {
      c.language = l.language;
      // A and B share a host, so only B's display name can keep their controls apart; C shows that
      // the user part of a target is read out too.
      c.servers = {
          {"A", "vps", "", true, true}, {"B", "vps", "Build box", true, true}, {"C", "dev@lab", "", true, true}};
    });
    start();
    // What a screen reader reads for the row's controls: the set-up button, the menu, the display name's field, the
    // folder field and the terminal switch.
    auto names = [&](const std::string& id) {
      // The order of the controls is fixed, and the checks rely on it: index 1 is the menu, index
      // 2 the display name's field.
      ServerRow* row = section->row(id);
      std::vector<std::string> read;
      for (QWidget* control :
           {static_cast<QWidget*>(row->setupButton()), in<QWidget>(row, "serverMenu"), in<QWidget>(row, "serverLabel"),
            in<QWidget>(row, "serverRoots"), in<QWidget>(row, "serverOpenTerminal")})
        read.push_back(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name).toStdString());
      return read;
    };
    // Each name must end with the separator and the server and be longer than that, so a control
    // that says only its server fails. The list of servers must be at least as long as the list of
    // names, as it is read by the same index.
    auto endsWith = [&](const std::vector<std::string>& read, const std::vector<std::string>& servers) {
      for (std::size_t i = 0; i < read.size(); ++i)
        if (read[i].size() <= (l.server + servers[i]).size() || !read[i].ends_with(l.server + servers[i])) return false;
      return true;
    };
    using Names = std::vector<std::string>;
    EXPECT_PRED2(endsWith, names("A"), (Names{"vps", "vps", "vps", "vps", "vps"}));
    // The third entry is the display name's own field, which says the host while the others say
    // "Build box".
    EXPECT_PRED2(endsWith, names("B"), (Names{"Build box", "Build box", "vps", "Build box", "Build box"}));
    EXPECT_PRED2(endsWith, names("C"), (Names{"dev@lab", "dev@lab", "dev@lab", "dev@lab", "dev@lab"}));
    EXPECT_EQ(names("B")[1], l.menu);

    QLineEdit* label = in<QLineEdit>(section->row("B"), "serverLabel");
    label->selectAll();
    QTest::keyClick(label, Qt::Key_Backspace);
    ASSERT_EQ(WayfellConfig::load().servers[1].label, "");
    // There is no sync() in between: the names follow the edit itself and do not wait for the hub.
    EXPECT_PRED2(endsWith, names("B"), (Names{"vps", "vps", "vps", "vps", "vps"})) << "the host once the name is gone";
  }
}

TEST_F(ServerSettingsTest, ReconnectStartsTheLinkAfresh) {
  configure([](WayfellConfig& c) { c.servers = {{"A", "vps", "", true, true}}; });
  start();
  sync();
  links.exit("vps", 255, "Connection refused");
  // Counts the links opened to this host so far, so a new one shows as one more. The link that
  // ended stays in the count.
  std::size_t before = links.of("vps").size();
  sync();
  EXPECT_EQ(links.of("vps").size(), before) << "the retry time has not come";
  // Reconnect does not wait for the retry time, nor for another synchronisation: the new link is
  // there as soon as the action returns.
  menuItem(section->row("A"), "Reconnect")->trigger();
  EXPECT_EQ(links.of("vps").size(), before + 1);
  EXPECT_EQ(section->row("A")->look().status.kind, ServerKind::connecting);
}

TEST_F(ServerSettingsTest, ASetUpFromARowShowsItsLogWhileItRunsAndAfterwards) {
  // A stand-in ssh: it takes a moment, then answers "uname -sm" as a 32-bit ARM board would, and notes its
  // arguments so the test sees what ran.
  fs::path ssh = home.path() / "ssh";
  // Each argument is noted on a line of its own, so the test can see where one ends. The pause
  // leaves time to look at the row while the set-up runs. The stream is a temporary, closed at the
  // end of the statement; a script still open for writing could fail to start.
  std::ofstream(ssh) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (home.path() / "ssh-calls").string()
                     << "'\nsleep 0.3\necho 'Linux armv7l'\n";
  fs::permissions(ssh, fs::perms::owner_all);
  configure([](WayfellConfig& c) { c.servers = {{"A", "board", "", true, true}}; });
  start([&](AppModel::Options& o) { o.remote.setup.sshProgram = ssh.string(); });
  ServerRow* row = section->row("A");
  EXPECT_FALSE(row->showsLog());
  in<QLineEdit>(row, "serverRoots")->setText(" ~/code, ,/srv ");
  row->setupButton()->click();
  // The click returns while the script is still asleep, so the set-up has to run without blocking
  // the window.
  EXPECT_TRUE(row->look().setupRunning);
  EXPECT_TRUE(row->setupButton()->isHidden()) << "a spinner in its place";
  ASSERT_TRUE(test::waitUntil([&] { return !model->remote().setupRunning().count("A"); }, std::chrono::seconds(20)));
  EXPECT_FALSE(row->setupButton()->isHidden());
  EXPECT_TRUE(row->showsLog()) << "the log stays where the set-up was started";
  // The set-up stops at the first answer: armv7l is not a supported machine, so the log has just
  // the greeting and the refusal.
  EXPECT_EQ(in<TextLabel>(row, "serverLog")->text().toStdString(),
            "Connecting to board \u2026\n\u2717 Not supported: armv7l (Linux x86_64/aarch64 only)");
  EXPECT_EQ(row->look().tone, ServerSettings::StatusTone::orange);
  std::ifstream calls(home.path() / "ssh-calls");
  std::string text((std::istreambuf_iterator<char>(calls)), {});
  // "--" ends ssh's options, so the host after it cannot be read as one, and the remote command
  // arrives as a single argument. The text is searched and not compared whole, which leaves room
  // for options before the "--".
  EXPECT_NE(text.find("--\nboard\nsh -c 'uname -sm'\n"), std::string::npos) << text;
}

TEST_F(ServerSettingsTest, Snapshots) {
  // The third server's set-up waits on a slow stand-in ssh while the views are drawn: spinner and log.
  fs::path ssh = home.path() / "ssh";
  // It prints nothing and outlasts the drawing, so the set-up of C is still running in the
  // pictures.
  std::ofstream(ssh) << "#!/bin/sh\nsleep 3\n";
  fs::permissions(ssh, fs::perms::owner_all);
  configure([](WayfellConfig& c) {
    c.servers = {{"A", "dev@build.example", "Build", true, true},
                 {"B", "gpu-box", "", true, true},
                 {"C", "lab.example", "Lab", true, true},
                 {"D", "old.example", "", false, false}};
  });
  start([&](AppModel::Options& o) { o.remote.setup.sshProgram = ssh.string(); });
  sync();
  links.latest("dev@build.example").handlers.hello(helloOf("build", "0.16.2", true));
  links.exit("gpu-box", 127, "");
  // Started through the hub and not by a click, because each picture below is drawn from a section
  // of its own, and all of them have to show the running set-up.
  model->remote().setup(*model->remote().server("C"), {});
  // at() throws for an unknown id, so the log's entry for C has to exist as soon as setup() has
  // returned; the wait is for its first line.
  ASSERT_TRUE(test::waitUntil([&] { return !model->remote().setupLog().at("C").empty(); }));
  auto sheet = test::gallery("server-settings", [&](const test::Variant&) {
    // Each variant gets a fresh section, which hides the fixture's member of the same name. Its
    // save callback changes a copy of the configuration and hands the whole back.
    auto section =
        std::make_unique<ServerSettingsSection>(model->settings(), model->remote(), [this](const auto& change) {
          WayfellConfig config = model->settings().config();
          change(config);
          model->settings().setConfig(config);
        });
    section->hostField()->setText("vps");
    section->resize(540, section->sizeHint().height());
    return section;
  });
  EXPECT_TRUE(fs::exists(sheet));
}
