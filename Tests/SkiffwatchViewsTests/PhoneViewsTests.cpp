// The phone section of the settings and the pair-a-phone sheet: their texts, which rows show when, the switches
// writing the configuration, a real pairing with `murvo debug-phone` through the test relay, and PNGs to look at.
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "ModelFixture.hpp"
#include "MurvoModels/RelayCrypto.hpp"
#include "Skiffwatch/Model/MobileBridge.hpp"
#include "Skiffwatch/Model/RelayBridge.hpp"
#include "Skiffwatch/Views/ColorScheme.hpp"
#include "Skiffwatch/Views/PhonePresenter.hpp"
#include "Skiffwatch/Views/PhoneSettingsSection.hpp"
#include "Skiffwatch/Views/RelayPairSheet.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TestRelay.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Kind = RelayBridge::Status::Kind;

template <class W>
std::vector<QString> texts(const QWidget& root) {
  std::vector<QString> out;
  for (W* each : root.findChildren<W*>()) {
    if (!each->isHidden()) out.push_back(each->text());
  }
  return out;
}

bool contains(const std::vector<QString>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), QString::fromStdString(text)) != list.end();
}

class PhoneSection : public ::testing::Test, public test::ModelFixture {
 protected:
  void SetUp() override {
    configure([](WayfellConfig& c) { c.language = "en"; });
    model = make();
    mobile = std::make_unique<MobileBridge>(preferencesFile());
    mobile->setModel(model.get());
    relay = std::make_unique<RelayBridge>(*mobile);
    relay->setModel(model.get());
  }
  // relay.json with one paired phone of this platform.
  void pairedPhone(const std::string& name, const std::string& platform) {
    RelaySetup setup = RelaySetup::create("http://127.0.0.1:9", std::string("desk"), std::nullopt);
    setup.devices.push_back(RelaySetup::Device{"dev-1", name, platform, "", RelayCrypto::hash("t"),
                                               std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())});
    setup.save();
    relay->forceReload();
  }
  std::unique_ptr<PhoneSettingsSection> section() {
    auto made = std::make_unique<PhoneSettingsSection>(*model, relay.get(), [this](const auto& change) {
      WayfellConfig config = model->config();
      change(config);
      model->setConfig(config);
    });
    made->setFixedWidth(500);
    return made;
  }

  test::ScopedLanguage english{"en"};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<MobileBridge> mobile;
  std::unique_ptr<RelayBridge> relay;
};

}  // namespace

TEST(PhoneTexts, PlatformsStatusesAndLastSeenLines) {
  test::ScopedLanguage english{"en"};
  for (auto [platform, shown] : {std::pair{"android", "Android"}, {"ANDROID", "Android"}, {"iOS", "iPhone"},
                                 {"ios", "iPhone"}, {"ipad", "ipad"}})
    EXPECT_EQ(PhoneTexts::platformLabel(platform), shown) << platform;
  Instant now{std::chrono::milliseconds(1'800'000'000'000)};
  EXPECT_EQ(PhoneTexts::relayStatus({Kind::connected, now - 20s, {}}, now),
            (PhoneTexts::Line{"Connected · sent just now", &Theme::green}));
  EXPECT_EQ(PhoneTexts::relayStatus({Kind::off, {}, {}}, now),
            (PhoneTexts::Line{"Connecting to the relay …", &Theme::fg2}));
  EXPECT_EQ(PhoneTexts::lastSeenLine({}, "dev-1", now), "not seen yet");
  for (const char* language : {"en", "de"}) {
    test::ScopedLanguage chosen{language};
    EXPECT_EQ(PhoneTexts::relayStatus({Kind::problem, {}, "Relay nicht erreichbar"}, now),
              (PhoneTexts::Line{"Problem: Relay nicht erreichbar", &Theme::orange}));
  }
}

TEST_F(PhoneSection, WithoutAPairedPhoneOnlyTheLinksAndThePairButtonShow) {
  auto view = section();
  view->show();
  auto labels = texts<QLabel>(*view);
  EXPECT_TRUE(contains(labels, "No phone paired via the relay yet."));
  EXPECT_TRUE(contains(labels, "There is no cloud account on this system – the phone connects through the Murvo relay."));
  EXPECT_TRUE(contains(texts<QPushButton>(*view), "Pair a phone …"));
  auto switches = texts<QCheckBox>(*view);
  EXPECT_EQ(switches, std::vector<QString>{"Connect iPhone via iCloud"});
}

TEST_F(PhoneSection, APairedPhoneShowsItsRowAndTheSwitchesThatWriteTheConfiguration) {
  pairedPhone("Pixel", "ANDROID");
  auto view = section();
  view->show();
  auto labels = texts<QLabel>(*view);
  EXPECT_TRUE(contains(labels, "Pixel · Android"));
  EXPECT_TRUE(contains(labels, "not seen yet"));
  EXPECT_TRUE(contains(labels, "Connecting to the relay …"));
  auto find = [&](const std::string& text) -> QCheckBox* {
    for (QCheckBox* each : view->findChildren<QCheckBox*>())
      if (!each->isHidden() && each->text() == QString::fromStdString(text)) return each;
    return nullptr;
  };
  ASSERT_TRUE(find("Only when you're away from the computer (5 min without input)"));
  QCheckBox* push = find("Notifications on the phone");
  ASSERT_TRUE(push);
  push->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(model->config().mobile.push);
  EXPECT_FALSE(find("Only when you're away from the computer (5 min without input)"));
  EXPECT_FALSE(find("Show project name and text"));
  EXPECT_TRUE(find("Keep the computer awake"));
  find("Notifications on the phone")->click();
  EXPECT_TRUE(model->config().mobile.push);
  EXPECT_TRUE(model->config().mobile.pushDetails);
}

TEST_F(PhoneSection, LooksRightInBothSchemesAndLanguages) {
  pairedPhone("Pixel 8", "android");
  auto path = test::gallery("phone-section", [this](const test::Variant&) { return section(); }, 1);
  EXPECT_TRUE(fs::exists(path));
}

namespace {

class PairSheet : public ::testing::Test, public test::ModelFixture {
 protected:
  void SetUp() override { env.set("MURVO_RELAY", relay.url()); }
  bool waitFor(RelayPairSheet& sheet, RelayPairSheet::Phase::Kind kind) {
    return test::waitUntil([&] { return sheet.phase().kind == kind; }, 20s);
  }
  test::TestRelay relay;
  test::ScopedLanguage english{"en"};
};

}  // namespace

TEST_F(PairSheet, PairsAPhoneThatTheUserAllowsAndShowsTheLinkAsQRCodeAndText) {
  RelayPairSheet sheet("MAC-ID", "desk");
  sheet.show();
  sheet.start();
  ASSERT_TRUE(waitFor(sheet, RelayPairSheet::Phase::Kind::waiting)) << sheet.phase().text;
  EXPECT_TRUE(sheet.hasQR());
  ASSERT_TRUE(RelayLink::parse(sheet.link()));
  EXPECT_EQ(RelaySetup::load()->name, "desk");
  EXPECT_EQ(RelaySetup::load()->machineId, "MAC-ID");
  for (QPushButton* button : sheet.findChildren<QPushButton*>())
    if (button->text() == "Copy link") button->click();
  EXPECT_TRUE(sheet.copied());

  test::ChildProcess phone({MURVO_BINARY, "debug-phone", "pair", sheet.link(), "--file",
                            (home.path() / "phone.json").string()},
                           test::environmentWith({}));
  ASSERT_TRUE(waitFor(sheet, RelayPairSheet::Phase::Kind::request));
  EXPECT_EQ(sheet.phase().request->deviceName, "Test-Handy");
  test::save(test::render(sheet), "pair-sheet-request");
  QTest::keyClick(&sheet, Qt::Key_Return);
  ASSERT_TRUE(waitFor(sheet, RelayPairSheet::Phase::Kind::done)) << sheet.phase().text;
  EXPECT_EQ(phone.waitExit(20s), 0);
  ASSERT_EQ(RelaySetup::load()->devices.size(), 1u);
  test::save(test::render(sheet), "pair-sheet-done");

  bool closed = false;
  QObject::connect(&sheet, &RelayPairSheet::closeRequested, [&] { closed = true; });
  QTest::keyClick(&sheet, Qt::Key_Return);
  EXPECT_TRUE(closed);
}

TEST_F(PairSheet, TheWaitingSheetLooksRightInBothSchemesAndLanguages) {
  for (const char* scheme : {"light", "dark"}) {
    for (const char* language : {"en", "de"}) {
      Appearance::shared().apply(scheme);
      test::ScopedLanguage chosen{language};
      RelayPairSheet sheet("MAC-ID", "desk");
      sheet.show();
      sheet.start();
      ASSERT_TRUE(waitFor(sheet, RelayPairSheet::Phase::Kind::waiting)) << sheet.phase().text;
      test::save(test::render(sheet), std::string("pair-sheet-waiting-") + scheme + "-" + language);
    }
  }
  Appearance::shared().apply("light");
}

TEST_F(PairSheet, AnotherRelayWhilePhonesArePairedAsksFirstAndAFailureCanStartAgain) {
  RelaySetup setup = RelaySetup::create("http://127.0.0.1:9", std::string("desk"), std::nullopt);
  setup.devices.push_back(RelaySetup::Device{"dev-1", "Pixel", "android", "", "h",
                                             std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())});
  setup.save();
  RelayPairSheet sheet("MAC-ID", "desk");
  sheet.show();
  sheet.start();
  EXPECT_EQ(sheet.phase().kind, RelayPairSheet::Phase::Kind::confirmRelay);
  EXPECT_EQ(sheet.phase().dropped, 1);
  test::save(test::render(sheet), "pair-sheet-confirm");
  EXPECT_EQ(RelaySetup::load()->devices.size(), 1u);

  relay.failNext("PUT", "", 500, R"({"error":"full"})");
  for (QPushButton* button : sheet.findChildren<QPushButton*>())
    if (button->text() == "Continue") button->click();
  ASSERT_TRUE(waitFor(sheet, RelayPairSheet::Phase::Kind::failed));
  EXPECT_NE(sheet.phase().text.find("500"), std::string::npos) << sheet.phase().text;
  test::save(test::render(sheet), "pair-sheet-failed");
  for (QPushButton* button : sheet.findChildren<QPushButton*>())
    if (button->text() == "Start again") button->click();
  EXPECT_EQ(sheet.phase().kind, RelayPairSheet::Phase::Kind::confirmRelay);
}
