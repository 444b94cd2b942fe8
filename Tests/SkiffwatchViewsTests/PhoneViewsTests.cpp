// The phone section of the settings and the pair-a-phone sheet: their texts, which rows show when, the switches
// writing the configuration, a real pairing with `murvo debug-phone` through the test relay, and PNGs to look at.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ModelFixture.hpp"
#include "MurvoModels/Relay.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "RecordingWorkspace.hpp"
#include "Skiffwatch/Model/CloudBridge.hpp"
#include "Skiffwatch/Model/PhoneSnapshotBuilder.hpp"
#include "Skiffwatch/Model/RelayBridge.hpp"
#include "Skiffwatch/Views/Controls/ColorScheme.hpp"
#include "Skiffwatch/Views/Phone/PhonePresenter.hpp"
#include "Skiffwatch/Views/Phone/PhoneSettingsSection.hpp"
#include "Skiffwatch/Views/Phone/RelayPairSheet.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/MemoryCloudDatabase.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TestRelay.hpp"
#include "Support/ViewSnapshot.hpp"
#include "WayfellCore/Fmt.hpp"

using namespace murvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using PhoneKind = RelayBridge::Status::Kind;

// The texts of the widgets of this kind that show with `root`: a row hidden as a whole hides its widgets too.
template <class W>
std::vector<QString> texts(const QWidget& root) {
  // Child widgets nested at any depth are searched, in the order Qt finds them, so a caller
  // comparing the whole list also checks that nothing else shows.
  std::vector<QString> out;
  for (W* each : root.findChildren<W*>()) {
    // isVisibleTo asks whether the widget would show once root does, so a row hidden by one of its
    // parents is left out even though the widget itself was never hidden.
    if (each->isVisibleTo(&root)) out.push_back(each->text());
  }
  return out;
}

// Matches a whole text, not a part of one: a label of two lines has to be passed with its line
// break.
bool contains(const std::vector<QString>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), QString::fromStdString(text)) != list.end();
}

// Builds a model and a separate relay bridge on it, and hands tests a section wired to both.
// Nothing is paired until a test calls pairedPhone, which may come before or after section():
// before, the section is built with the phone; after, an existing section has to follow the
// change.
class PhoneSection : public ::testing::Test, public test::ModelFixture {
 protected:
  void SetUp() override {
    configure([](WayfellConfig& c) { c.language = "en"; });
    model = make();
    relay = std::make_unique<RelayBridge>();
    relay->setModel(model.get());
  }
  // relay.json with one paired phone of this platform.
  void pairedPhone(const std::string& name, const std::string& platform) {
    // No relay needs to answer at this address: these tests only look at the saved pairing and at
    // the status before any connection.
    RelaySetup setup = RelaySetup::create("http://127.0.0.1:9", std::string("desk"), std::nullopt);
    setup.devices.push_back(
        RelaySetup::Device{"dev-1", name, platform, "", RelayCrypto::hash("t"),
                           std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())});
    setup.save();
    // The bridge was made in SetUp, before this file was written, so it is told to read it now.
    relay->forceReload();
  }
  // The section gets the bridge as a plain pointer and a callback that captures the fixture, so it
  // must be gone before the fixture is; tests keep it in a local variable.
  std::unique_ptr<PhoneSettingsSection> section() {
    auto made = std::make_unique<PhoneSettingsSection>(model->settings(), model->mobileEngine(), relay.get(),
                                                       model->phoneSnapshot().macId(), model->machines().localName(),
                                                       [this](const auto& change) {
                                                         // Each change starts from the configuration as it is
                                                         // at that moment, so one switch can't undo what
                                                         // another wrote since the section was made.
                                                         WayfellConfig config = model->settings().config();
                                                         change(config);
                                                         model->settings().setConfig(config);
                                                       });
    made->setFixedWidth(500);
    return made;
  }

  test::ScopedLanguage english{"en"};
  // Declared before the relay bridge, so it is destroyed after it: the bridge holds a plain
  // pointer to this model.
  std::unique_ptr<AppModel> model;
  std::unique_ptr<RelayBridge> relay;
};

}  // namespace

TEST(PhoneTexts, PlatformsStatusesAndLastSeenLines) {
  test::ScopedLanguage english{"en"};
  // Known platforms match in any case, as "ANDROID" and "android" both give "Android"; an unknown
  // one such as "ipad" comes back as it was written.
  for (auto [platform, shown] : {std::pair{"android", "Android"},
                                 {"ANDROID", "Android"},
                                 {"iOS", "iPhone"},
                                 {"ios", "iPhone"},
                                 {"ipad", "ipad"}})
    EXPECT_EQ(PhoneTexts::platformLabel(platform), shown) << platform;
  // A fixed moment passed in as the present keeps the relative times the same on every run: 20
  // seconds before it reads as "just now".
  Instant now{std::chrono::milliseconds(1'800'000'000'000)};
  EXPECT_EQ(PhoneTexts::relayStatus({PhoneKind::connected, now - 20s, {}}, now),
            (PhoneTexts::Line{"Connected · sent just now", &Theme::green}));
  // For the relay, off reads as still connecting, unlike the cloud link, whose off reads "Off".
  EXPECT_EQ(PhoneTexts::relayStatus({PhoneKind::off, {}, {}}, now),
            (PhoneTexts::Line{"Connecting to the relay …", &Theme::fg2}));
  // With nothing recorded for the device, the line says so instead of giving a time.
  EXPECT_EQ(PhoneTexts::lastSeenLine({}, "dev-1", now), "not seen yet");
  // The reason after "Problem:" is passed through as it came: the German text stays German under
  // English too.
  for (const char* language : {"en", "de"}) {
    test::ScopedLanguage chosen{language};
    EXPECT_EQ(PhoneTexts::relayStatus({PhoneKind::problem, {}, "Relay nicht erreichbar"}, now),
              (PhoneTexts::Line{"Problem: Relay nicht erreichbar", &Theme::orange}));
  }
}

TEST_F(PhoneSection, WithoutAPairedPhoneOnlyTheLinksAndThePairButtonShow) {
  auto view = section();
  view->show();
  auto labels = texts<QLabel>(*view);
  EXPECT_TRUE(contains(labels, "No phone paired via the relay yet."));
  EXPECT_TRUE(
      contains(labels, "There is no cloud account on this system – the phone connects through the Murvo relay."));
  EXPECT_TRUE(contains(texts<QPushButton>(*view), "Pair a phone …"));
  // The whole list is compared, so this also proves that the notification and keep-awake switches
  // stay away while no phone is paired.
  auto switches = texts<QCheckBox>(*view);
  EXPECT_EQ(switches, std::vector<QString>{"Connect iPhone via iCloud"});
}

TEST_F(PhoneSection, APairedPhoneShowsItsRowAndTheSwitchesThatWriteTheConfiguration) {
  // Saved before the section is made, and in capitals, so the row below also shows that the label
  // doesn't depend on the case of the stored platform.
  pairedPhone("Pixel", "ANDROID");
  auto view = section();
  view->show();
  auto labels = texts<QLabel>(*view);
  EXPECT_TRUE(contains(labels, "Pixel · Android"));
  EXPECT_TRUE(contains(labels, "not seen yet"));
  EXPECT_TRUE(contains(labels, "Connecting to the relay …"));
  // Searches anew on each call and returns null when no such switch shows, so it serves for
  // checking both presence and absence.
  auto find = [&](const std::string& text) -> QCheckBox* {
    for (QCheckBox* each : view->findChildren<QCheckBox*>())
      if (!each->isHidden() && each->text() == QString::fromStdString(text)) return each;
    return nullptr;
  };
  ASSERT_TRUE(find("Only when you're away from the computer (5 min without input)"));
  QCheckBox* push = find("Notifications on the phone");
  ASSERT_TRUE(push);
  push->click();
  // Widgets given to deleteLater stay among the children until this event is delivered, and no
  // event loop runs here to do it. Without this line the searches below could still find rows that
  // are on their way out.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(model->settings().config().mobile.push);
  // The switches for when to notify and what to show depend on notifications and go with them;
  // keeping the computer awake doesn't, and stays.
  EXPECT_FALSE(find("Only when you're away from the computer (5 min without input)"));
  EXPECT_FALSE(find("Show project name and text"));
  EXPECT_TRUE(find("Keep the computer awake"));
  // Searched for again instead of using push, so this test holds whether or not the section
  // replaced the widget.
  find("Notifications on the phone")->click();
  EXPECT_TRUE(model->settings().config().mobile.push);
  EXPECT_TRUE(model->settings().config().mobile.pushDetails);
}

// Guards against rebuilding the rows on every update: a rebuild between press and release would
// lose the click, and one at any time would lose the keyboard focus. The QPointers below turn null
// when their widget is destroyed, which is how a rebuild shows.
TEST_F(PhoneSection, TheEnginesAndTheModelUpdateTheRowsInPlaceSoClicksAndTheFocusStay) {
  pairedPhone("Pixel", "android");
  auto view = section();
  view->show();
  // A widget only has the focus while its window is active, so without this the hasFocus checks
  // couldn't hold.
  QApplication::setActiveWindow(view.get());
  auto find = [&](const std::string& text) -> QCheckBox* {
    for (QCheckBox* each : view->findChildren<QCheckBox*>())
      if (!each->isHidden() && each->text() == QString::fromStdString(text)) return each;
    return nullptr;
  };
  QPointer<QCheckBox> push = find("Notifications on the phone");
  ASSERT_TRUE(push);
  QPointer<QLabel> phone;
  for (QLabel* each : view->findChildren<QLabel*>())
    if (each->text() == "Pixel · Android") phone = each;
  ASSERT_TRUE(phone);
  push->setFocus();
  ASSERT_TRUE(push->hasFocus());

  // What the engines and the model publish on their ticks while a phone is active.
  for (int turn = 0; turn < 3; ++turn) {
    emit relay->changed();
    // Writes back an unchanged configuration: even an update with no difference must leave the
    // widgets alone.
    model->settings().setConfig(model->settings().config());
    // Carries out pending deletions in each turn; otherwise a replaced widget would still exist
    // and its QPointer would hide the replacement.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Fatal, since the lines below use the pointer.
  ASSERT_TRUE(push) << "the switch was made anew";
  EXPECT_TRUE(phone) << "the phone's row was made anew";
  EXPECT_TRUE(push->hasFocus());
  push->click();
  EXPECT_FALSE(model->settings().config().mobile.push);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The switch must also survive the update that its own click sets off, or the second click would
  // have nothing to land on.
  ASSERT_TRUE(push);
  push->click();
  EXPECT_TRUE(model->settings().config().mobile.push);
}

// Follows the address both ways: typing writes the configuration, and a configuration changed
// elsewhere fills the field. The placeholder tells which relay applies while the field is empty.
TEST_F(PhoneSection, TheRelayAddressIsAFieldOfTheConfigurationWithTheSavedOrTheDefaultRelayBehindIt) {
  auto view = section();
  view->show();
  auto* field = view->findChild<QLineEdit*>("relayAddress");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(field->placeholderText().toStdString(), std::string(Relay::defaultURL));
  // The space at the end is on purpose: the configuration gets the address without it, while the
  // field keeps it, so that writing the value back doesn't alter the text under the user's cursor.
  QTest::keyClicks(field, "https://relay.example.org ");
  EXPECT_EQ(model->settings().config().relay, "https://relay.example.org");
  EXPECT_EQ(field->text(), "https://relay.example.org ") << "kept as typed";
  // Selecting everything first lets a single Backspace empty the field in one step.
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  // An emptied field removes the setting instead of storing an empty address, so the placeholder's
  // relay applies again.
  EXPECT_EQ(model->settings().config().relay, std::nullopt);

  // Pairs while the section is already open: the placeholder changes from the default relay to the
  // one in relay.json without a new section.
  pairedPhone("Pixel", "android");
  EXPECT_EQ(field->placeholderText(), "http://127.0.0.1:9") << "the relay the phones are paired through";
  auto config = model->settings().config();
  config.relay = "https://other.example.org";
  model->settings().setConfig(config);
  EXPECT_EQ(field->text(), "https://other.example.org");
}

TEST_F(PhoneSection, LooksRightInBothSchemesAndLanguages) {
  pairedPhone("Pixel 8", "android");
  // Each call of the lambda builds a new section. The check is only that the picture was written;
  // how it looks is for a person to judge.
  auto path = test::gallery(
      "phone-section", [this](const test::Variant&) { return section(); }, 1);
  EXPECT_TRUE(fs::exists(path));
}

namespace {

// Runs the real sheet against the test relay. The relay is a member, so it is up before SetUp puts
// its address into the environment, and a test that wants another source for the address clears
// that variable first.
class PairSheet : public ::testing::Test, public test::ModelFixture {
 protected:
  void SetUp() override { env.set("MURVO_RELAY", relay.url()); }
  // Returns as soon as the phase is reached, or false after 20 seconds; callers then print the
  // phase's text, which carries the reason of a failure.
  bool waitFor(RelayPairSheet& sheet, RelayPairSheet::Phase::Kind kind) {
    return test::waitUntil([&] { return sheet.phase().kind == kind; }, 20s);
  }
  // Focus checks need a window that is really active, not just shown. The fatal assertion is why
  // this returns void; it ends this helper only.
  static void showWithKeyboard(RelayPairSheet& sheet) {
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  }
  // isVisible also asks for all parents to be shown, so this finds nothing in a sheet that hasn't
  // been shown, and no button left over from an earlier phase that is now hidden.
  static QPushButton* shownButton(const RelayPairSheet& sheet, const QString& text) {
    for (QPushButton* button : sheet.findChildren<QPushButton*>())
      if (button->isVisible() && button->text() == text) return button;
    return nullptr;
  }
  // The text of the button that has the keyboard, or why none has.
  static std::string focusedButton() {
    // The cast gives null both for another kind of widget and for no focus at all; the next line
    // tells the two apart.
    auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
    if (!button) return QApplication::focusWidget() ? "not a button" : "nothing";
    return button->isVisible() ? button->text().toStdString() : "a hidden button";
  }
  test::TestRelay relay;
  test::ScopedLanguage english{"en"};
};

}  // namespace

TEST_F(PairSheet, PairsAPhoneThatTheUserAllowsAndShowsTheLinkAsQRCodeAndText) {
  RelayPairSheet sheet("MAC-ID", "desk");
  showWithKeyboard(sheet);
  sheet.start();
  ASSERT_TRUE(waitFor(sheet, RelayPairSheet::Phase::Kind::waiting)) << sheet.phase().text;
  EXPECT_TRUE(sheet.hasQR());
  ASSERT_TRUE(RelayLink::parse(sheet.link()));
  // The setup is on disk as soon as the sheet waits, before any phone has answered.
  EXPECT_EQ(RelaySetup::load()->name, "desk");
  EXPECT_EQ(RelaySetup::load()->machineId, "MAC-ID");
  for (QPushButton* button : sheet.findChildren<QPushButton*>())
    if (button->text() == "Copy link") button->click();
  EXPECT_TRUE(sheet.copied());

  // Plays the phone as a process of its own, with its file in the test's home, so the sheet has to
  // handle the request while both run.
  test::ChildProcess phone({murvo::test::helperBinary(), "debug-phone", "pair", sheet.link(), "--file",
                            (home.path() / "phone.json").string()},
                           test::environmentWith({}));
  ASSERT_TRUE(waitFor(sheet, RelayPairSheet::Phase::Kind::request));
  EXPECT_EQ(sheet.phase().request->deviceName, "Test-Handy");
  // Either button will do here; what matters is that the keyboard landed on a visible button of
  // this phase and not on one that went away.
  EXPECT_TRUE(focusedButton() == "Decline" || focusedButton() == "Allow") << focusedButton();
  // The focus moved to a button of the new phase: a screen reader hears what the phase says with it.
  auto heardWithFocus = [] { return QApplication::focusWidget()->accessibleDescription().toStdString(); };
  // Compared at both ends only, since the part in the brackets isn't fixed by this test.
  EXPECT_TRUE(heardWithFocus().starts_with("\u201CTest-Handy\u201D (")) << heardWithFocus();
  EXPECT_TRUE(heardWithFocus().ends_with(") wants to pair.")) << heardWithFocus();
  test::save(test::render(sheet), "pair-sheet-request");
  // Sent to the sheet itself, not to the focused button: Return allows the phone, as the done
  // phase below shows.
  QTest::keyClick(&sheet, Qt::Key_Return);
  ASSERT_TRUE(waitFor(sheet, RelayPairSheet::Phase::Kind::done)) << sheet.phase().text;
  // The sheet can be done slightly before the process has ended, so its exit is waited for too.
  EXPECT_EQ(phone.waitExit(20s), 0);
  ASSERT_EQ(RelaySetup::load()->devices.size(), 1u);
  test::save(test::render(sheet), "pair-sheet-done");
  ASSERT_NE(shownButton(sheet, "Done"), nullptr);
  EXPECT_EQ(shownButton(sheet, "Done")->accessibleDescription(), "\u2713 Paired: Test-Handy");

  bool closed = false;
  // The sheet only asks to be closed and leaves the closing to its owner, so the signal is what
  // gets checked.
  QObject::connect(&sheet, &RelayPairSheet::closeRequested, [&] { closed = true; });
  QTest::keyClick(&sheet, Qt::Key_Return);
  EXPECT_TRUE(closed);
}

// Pressed by keyboard, the button keeps the keyboard as it turns into "Copied".
TEST_F(PairSheet, CopyLinkPutsThePairingLinkOnTheDesktopsClipboard) {
  // Declared before the sheet, so it is destroyed after it. It records the call in place of
  // touching the real clipboard.
  test::RecordingWorkspace workspace;
  RelayPairSheet sheet("MAC-ID", "desk", nullptr, workspace);
  showWithKeyboard(sheet);
  sheet.start();
  ASSERT_TRUE(waitFor(sheet, RelayPairSheet::Phase::Kind::waiting)) << sheet.phase().text;
  QPushButton* copy = shownButton(sheet, "Copy link");
  ASSERT_TRUE(copy);
  copy->setFocus(Qt::TabFocusReason);
  // Space presses the focused button the way a keyboard user would, which a plain click() wouldn't
  // test.
  QTest::keyClick(copy, Qt::Key_Space);
  EXPECT_TRUE(sheet.copied());
  // Comparing the whole list shows that the link was copied exactly once and that nothing else was
  // asked of the desktop.
  EXPECT_EQ(workspace.calls, (std::vector<test::RecordedCall>{{"copy", sheet.link()}}));
  EXPECT_EQ(focusedButton(), "Copied");
}

TEST_F(PairSheet, TheWaitingSheetLooksRightInBothSchemesAndLanguages) {
  for (const char* scheme : {"light", "dark"}) {
    for (const char* language : {"en", "de"}) {
      // Scheme and language are set before the sheet is made, so its texts and colours start out
      // in them. Two of each make four pictures, such as "pair-sheet-waiting-dark-de".
      Appearance::shared().apply(scheme);
      test::ScopedLanguage chosen{language};
      RelayPairSheet sheet("MAC-ID", "desk");
      sheet.show();
      sheet.start();
      ASSERT_TRUE(waitFor(sheet, RelayPairSheet::Phase::Kind::waiting)) << sheet.phase().text;
      test::save(test::render(sheet), std::string("pair-sheet-waiting-") + scheme + "-" + language);
    }
  }
  // The appearance is shared by the whole process, so it is set back for the tests that follow.
  Appearance::shared().apply("light");
}

TEST_F(PairSheet, TheConfiguredRelayAddressIsTheOnePairedThrough) {
  // Without the variable from SetUp, the saved configuration is the only place left that names the
  // test relay, so reaching it proves the configuration is read.
  env.set("MURVO_RELAY", std::nullopt);
  WayfellConfig config;
  config.relay = relay.url();
  config.save();
  RelayPairSheet sheet("MAC-ID", "desk");
  sheet.show();
  sheet.start();
  ASSERT_TRUE(waitFor(sheet, RelayPairSheet::Phase::Kind::waiting)) << sheet.phase().text;
  EXPECT_EQ(RelaySetup::load()->relay, relay.url());
}

TEST_F(PairSheet, WithoutARelayItCanReachTheSheetSaysWhatToEnterAndAsksNothing) {
  env.set("MURVO_RELAY", std::nullopt);
  // Two languages with two addresses each give four rounds, each with a new sheet that reads the
  // configuration saved just before.
  for (const char* language : {"en", "de"}) {
    test::ScopedLanguage chosen{language};
    // None at all (the built-in address is a placeholder), or one that never resolves.
    for (std::optional<std::string> configured :
         {std::optional<std::string>(), std::optional<std::string>("https://relay.murvo.invalid")}) {
      WayfellConfig config;
      config.relay = configured;
      config.save();
      RelayPairSheet sheet("MAC-ID", "desk");
      sheet.show();
      sheet.start();
      // Checked straight after start(), with no waiting: the sheet decides this at once and not
      // after a failed connection.
      EXPECT_EQ(sheet.phase().kind, RelayPairSheet::Phase::Kind::noRelay) << sheet.phase().text;
      QCoreApplication::processEvents();  // rows added to a shown sheet show once the queued show ran
      EXPECT_TRUE(contains(texts<QLabel>(sheet), PhoneTexts::noRelay()));
      EXPECT_FALSE(RelaySetup::load()) << "nothing was asked of a relay";
      // The test relay is running all the while, so an empty list shows that the sheet didn't fall
      // back to it.
      EXPECT_TRUE(relay.requests().empty());
      test::save(test::render(sheet), std::string("pair-sheet-no-relay-") + language);
    }
  }
}

TEST_F(PairSheet, AnotherRelayWhilePhonesArePairedAsksFirstAndAFailureCanStartAgain) {
  // The saved setup names this address while the environment names the test relay; that
  // difference, together with the paired phone, is what makes the sheet ask.
  RelaySetup setup = RelaySetup::create("http://127.0.0.1:9", std::string("desk"), std::nullopt);
  setup.devices.push_back(
      RelaySetup::Device{"dev-1", "Pixel", "android", "", "h",
                         std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())});
  setup.save();
  RelayPairSheet sheet("MAC-ID", "desk");
  sheet.show();
  sheet.start();
  EXPECT_EQ(sheet.phase().kind, RelayPairSheet::Phase::Kind::confirmRelay);
  // The number of paired phones that would be lost by changing the relay, here the one saved
  // above.
  EXPECT_EQ(sheet.phase().dropped, 1);
  test::save(test::render(sheet), "pair-sheet-confirm");
  // Asking alone changes nothing on disk; the phone is still paired until the user continues.
  EXPECT_EQ(RelaySetup::load()->devices.size(), 1u);

  // Set up before the click, so that the PUT the sheet sends on continuing is the one answered
  // with 500.
  relay.failNext("PUT", "", 500, R"({"error":"full"})");
  for (QPushButton* button : sheet.findChildren<QPushButton*>())
    if (button->text() == "Continue") button->click();
  ASSERT_TRUE(waitFor(sheet, RelayPairSheet::Phase::Kind::failed));
  EXPECT_NE(sheet.phase().text.find("500"), std::string::npos) << sheet.phase().text;
  test::save(test::render(sheet), "pair-sheet-failed");
  for (QPushButton* button : sheet.findChildren<QPushButton*>())
    if (button->text() == "Start again") button->click();
  // Starting again leads back to the question instead of going past it to the relay.
  EXPECT_EQ(sheet.phase().kind, RelayPairSheet::Phase::Kind::confirmRelay);
}

// ---- The cloud link, when this machine has a cloud database ----

namespace {

// Like PhoneSection, but the model gets a cloud bridge over a database in memory, and the section
// gets no relay bridge, so what shows comes from the cloud link alone.
class CloudSection : public ::testing::Test, public test::ModelFixture {
 protected:
  void SetUp() override {
    configure([](WayfellConfig& c) { c.language = "en"; });
    AppModel::Options parts = options();
    CloudBridge::Options phone;
    phone.preferencesFile = preferencesFile();
    // Reads the member on each call instead of capturing the database, so a test can take it away
    // later by resetting it.
    phone.database = [this]() -> std::shared_ptr<CloudDatabase> { return database; };
    auto made = std::make_unique<CloudBridge>(std::move(phone));
    // The plain pointer is taken before ownership moves into the model's options; it stays valid
    // for as long as the model lives.
    mobile = made.get();
    parts.mobile = std::move(made);
    model = std::make_unique<AppModel>(std::move(parts));
    settle(*model);
  }
  std::unique_ptr<PhoneSettingsSection> section() {
    auto made = std::make_unique<PhoneSettingsSection>(model->settings(), model->mobileEngine(), nullptr,
                                                       model->phoneSnapshot().macId(), model->machines().localName(),
                                                       [this](const auto& change) {
                                                         WayfellConfig config = model->settings().config();
                                                         change(config);
                                                         model->settings().setConfig(config);
                                                       });
    made->setFixedWidth(500);
    return made;
  }
  QCheckBox* cloudSwitch(QWidget& view) {
    for (QCheckBox* each : view.findChildren<QCheckBox*>())
      if (!each->isHidden() && each->text() == "Connect iPhone via iCloud") return each;
    return nullptr;
  }

  test::ScopedLanguage english{"en"};
  // Declared before the model, so it outlives the bridge whose callback reads it.
  std::shared_ptr<CloudDatabase> database = std::make_shared<test::MemoryCloudDatabase>();
  std::unique_ptr<AppModel> model;
  CloudBridge* mobile = nullptr;
};

}  // namespace

TEST(PhoneTexts, CloudStatusesAndDeletionLines) {
  test::ScopedLanguage english{"en"};
  using Status = CloudBridge::Status;
  using Deletion = CloudBridge::Deletion;
  Instant now{std::chrono::milliseconds(1'800'000'000'000)};
  // The connected text has two lines: the last sync, 20 seconds ago and so "just now", and when
  // the iPhone app was last open, 90 seconds ago.
  EXPECT_EQ(PhoneTexts::cloudStatus({Status::Kind::connected, now - 20s, {}}, now - 90s, now),
            (PhoneTexts::Line{"Connected · synced just now\niPhone app last open: " + Fmt::ago(now - 90s, now),
                              &Theme::green}));
  struct Case {
    Status status;
    PhoneTexts::Line line;
  } statuses[] = {
      {{Status::Kind::problem, {}, "iCloud storage full"}, {"Problem: iCloud storage full", &Theme::orange}},
      {{Status::Kind::off, {}, {}}, {"Off", &Theme::fg2}},
      {{Status::Kind::checking, {}, {}}, {"Connecting to iCloud …", &Theme::fg2}},
      {{Status::Kind::notSignedIn, {}, {}}, {"Not signed in to iCloud.", &Theme::orange}},
      {{Status::Kind::notDeployed, {}, {}}, {"Murvo's iCloud area isn't set up yet.", &Theme::orange}},
  };
  // Without a time for the iPhone app, each of these statuses is a single line.
  for (const auto& each : statuses) EXPECT_EQ(PhoneTexts::cloudStatus(each.status, std::nullopt, now), each.line);
  // While nothing has been deleted there is no line at all, not an empty one.
  EXPECT_EQ(PhoneTexts::deletionLine(std::nullopt), std::nullopt);
  EXPECT_EQ(PhoneTexts::deletionLine(Deletion{Deletion::Kind::running, {}}),
            (PhoneTexts::Line{"Deleting from iCloud …", &Theme::fg2}));
  EXPECT_EQ(PhoneTexts::deletionLine(Deletion{Deletion::Kind::failed, "No connection to iCloud"}),
            (PhoneTexts::Line{"Deleting failed: No connection to iCloud", &Theme::orange}));
  // Takes over from the English set above until the test ends, so only the last check is in
  // German.
  test::ScopedLanguage german{"de"};
  EXPECT_EQ(PhoneTexts::deletionLine(Deletion{Deletion::Kind::done, {}})->text,
            "Aus iCloud gelöscht. Die iPhone-App zeigt keine Projekte mehr.");
}

TEST_F(CloudSection, WithACloudDatabaseTheSwitchWorksAndTheStatusAndDataRowsShow) {
  auto view = section();
  view->show();
  QCheckBox* cloud = cloudSwitch(*view);
  ASSERT_TRUE(cloud);
  EXPECT_TRUE(cloud->isEnabled());
  EXPECT_FALSE(contains(texts<QLabel>(*view),
                        "There is no cloud account on this system – the phone connects through the Murvo relay."));
  EXPECT_TRUE(contains(texts<QLabel>(*view), "Murvo data in iCloud"));
  EXPECT_TRUE(contains(texts<QPushButton>(*view), "Delete …"));
  cloud->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(model->settings().config().mobile.enabled);
  // The bridge hasn't connected, so the status reads "Off"; the search matches whole texts, so no
  // longer label can pass for it.
  EXPECT_TRUE(contains(texts<QLabel>(*view), "Off")) << "the link's status shows while it is switched on";
  // Switching on the cloud link is enough for this switch to show, with no phone paired via a
  // relay.
  EXPECT_TRUE(contains(texts<QCheckBox>(*view), "Keep the computer awake"));

  database.reset();  // the cloud database went away
  // Resetting the pointer tells nobody, so the section is asked to look again.
  view->refresh();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(cloudSwitch(*view)->isEnabled());
  // Shown unchecked although it was switched on above: without a database the link can't be in
  // use.
  EXPECT_FALSE(cloudSwitch(*view)->isChecked());
  EXPECT_TRUE(contains(texts<QLabel>(*view),
                       "There is no cloud account on this system – the phone connects through the Murvo relay."));
  // The dimmed switch says why itself, to a pointer resting on it.
  EXPECT_EQ(cloudSwitch(*view)->toolTip().toStdString(),
            "There is no cloud account on this system – the phone connects through the Murvo relay.");
  EXPECT_FALSE(contains(texts<QPushButton>(*view), "Delete …"));
}

TEST_F(CloudSection, StatusLinesRedrawEvery15SecondsAndLastSeenLinesEvery30) {
  WayfellConfig config = model->settings().config();
  config.mobile.enabled = true;
  model->settings().setConfig(config);
  // Sets a connected status without any sync. It comes before the section is made, so the first
  // drawing already has it.
  mobile->showDemoStatus();
  auto view = section();
  view->show();
  std::vector<int> intervals;
  // Only the section's own timers count; those that child widgets may hold are left out.
  for (QTimer* timer : view->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
    intervals.push_back(timer->interval());
  // The order in which the timers were made doesn't matter, so the intervals are sorted before
  // comparing.
  std::sort(intervals.begin(), intervals.end());
  EXPECT_EQ(intervals, (std::vector<int>{15000, 30000}));
  std::string before = "Connected · synced just now\niPhone app last open: " + Fmt::ago(clock - 90s, clock);
  ASSERT_TRUE(contains(texts<QLabel>(*view), before));
  // Moves the fixture's clock, not the real one: the sync is now 10 minutes 20 seconds old and the
  // app's last opening 11 minutes 30 seconds.
  clock += 10min;
  // Restarts each timer at 1 ms so the test needn't wait 15 seconds. This overwrites the
  // intervals, so they have to be checked before.
  for (QTimer* timer : view->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) timer->start(1);
  std::string after = "Connected · synced " + Fmt::ago(clock - 10min - 20s, clock) +
                      "\niPhone app last open: " + Fmt::ago(clock - 10min - 90s, clock);
  // Waits for the timers' redraw rather than a fixed time, which a loaded machine can overrun.
  EXPECT_TRUE(test::waitUntil([&] { return contains(texts<QLabel>(*view), after); }));
}

TEST_F(CloudSection, LooksRightInBothSchemesAndLanguages) {
  WayfellConfig config = model->settings().config();
  config.mobile.enabled = true;
  model->settings().setConfig(config);
  mobile->showDemoStatus();
  auto path = test::gallery(
      "phone-section-cloud", [this](const test::Variant&) { return section(); }, 1);
  EXPECT_TRUE(fs::exists(path));
}
