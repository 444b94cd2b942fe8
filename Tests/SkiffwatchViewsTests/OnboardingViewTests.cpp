// The setup assistant over a real model in a temporary home: the footer's rules per page, the language switch,
// the folder page, and the whole walk with the real installer and helper, checked with `murvo setup status`.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <nlohmann/json.hpp>

#include "AccessibleNames.hpp"
#include "Base/Subprocess.hpp"
#include "ModelFixture.hpp"
#include "Platform/LoginItem.hpp"
#include "Skiffwatch/Views/Controls/FormControls.hpp"
#include "Skiffwatch/Views/Settings/OnboardingView.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;
namespace fs = std::filesystem;

namespace {

// Deletes at once what was marked with deleteLater, which otherwise waits for the event loop.
// Without this a lookup by name could still find a widget of the page just replaced.
void dropDeleted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class OnboardingTest : public ::testing::Test, public test::ModelFixture {
 protected:
  // The language is configured before the model is made, and the folder hook is set before the
  // view can ask for a folder. The hook reads the member on each call, so a test may set it after
  // opening; while it is empty the hook returns no folder.
  void open() {
    configure([](WayfellConfig& c) { c.language = "en"; });
    model = make();
    model->hooks.chooseFolder = [this]() -> std::optional<std::string> { return chosen; };
    view = std::make_unique<OnboardingView>(model->settings(), [this] { ++finished; });
    view->show();
  }
  // Looks the button up anew each time, since a page change can replace it. The result is null
  // when no button of that name exists, and should not be kept across dropDeleted().
  QPushButton* button(const char* name) const { return view->findChild<QPushButton*>(QString::fromLatin1(name)); }
  void next() {
    view->mainButton()->click();
    dropDeleted();
  }

  test::ScopedLanguage english{"en"};
  std::unique_ptr<AppModel> model;
  // Declared after the model and so destroyed before it, because the view works on the model's
  // settings.
  std::unique_ptr<OnboardingView> view;
  std::optional<std::string> chosen;
  // Counts the calls of the finish callback, so that a test can tell one call from two.
  int finished = 0;
};

}  // namespace

TEST(OnboardingFooter, TheMainButtonAndBackFollowThePage) {
  test::ScopedLanguage english{"en"};
  struct Case {
    int step;
    bool installed;
    bool roots;
    Onboarding::Footer look;
  };
  // Page 1 is the only one held back by missing folders, and page 2 says Skip until the
  // integration is installed. Back is absent on the first and the last page. Step 7 lies beyond
  // the five pages and looks like the last one.
  for (const Case& c : {
           Case{0, false, false, {false, "Next", true, false}},
           Case{1, false, false, {true, "Next", false, false}},
           Case{1, false, true, {true, "Next", true, false}},
           Case{2, false, true, {true, "Skip", true, false}},
           Case{2, true, true, {true, "Next", true, false}},
           Case{3, false, false, {true, "Next", true, false}},
           Case{4, false, false, {false, "Let's go", true, true}},
           Case{7, true, true, {false, "Let's go", true, true}},
       }) {
    OnboardingState state;
    state.step = c.step;
    EXPECT_EQ(Onboarding::footer(state, 5, c.installed, c.roots), c.look) << c.step;
  }
}

TEST_F(OnboardingTest, ChoosingALanguageSwitchesTheAssistantAndSavesIt) {
  open();
  auto* language = view->findChild<SegmentedPicker*>("language");
  EXPECT_EQ(language->value(), "en");
  EXPECT_EQ(language->segment("system")->text(), "Like the system");
  language->segment("de")->click();
  dropDeleted();
  // Read back from storage, so this shows that the choice was saved and not merely held by the
  // view.
  EXPECT_EQ(WayfellConfig::load().language, "de");
  EXPECT_EQ(view->mainButton()->text(), "Weiter");
  // Looked up again, because switching the language rebuilds the page and the earlier pointer may
  // be dangling by now.
  language = view->findChild<SegmentedPicker*>("language");
  EXPECT_EQ(language->value(), "de");
}

TEST_F(OnboardingTest, TheFolderPageNeedsAProjectFolder) {
  open();
  next();
  EXPECT_FALSE(view->mainButton()->isEnabled());
  // Sent to the view and not to the button, so it tests the view's own handling of Return.
  QTest::keyClick(view.get(), Qt::Key_Return);
  EXPECT_EQ(view->state().step, 1) << "Return does nothing while the button is disabled";
  chosen = (home.path() / "code").string();
  button("addFolder")->click();
  dropDeleted();
  EXPECT_TRUE(view->mainButton()->isEnabled());
  EXPECT_EQ(WayfellConfig::load().projectRoots, (std::vector<std::string>{*chosen}));
  // The folder is removed through the settings, not by a click, and the open page has to follow.
  model->settings().removeRoot(*chosen);
  dropDeleted();
  EXPECT_FALSE(view->mainButton()->isEnabled());
  // Back keeps working while the main button is disabled.
  view->backButton()->click();
  EXPECT_EQ(view->state().step, 0);
}

// A screen reader reads each page's own buttons first and the footer's Back and Next last, as they stand.
TEST_F(OnboardingTest, AScreenReaderReadsEveryPageBeforeItsFooter) {
  open();
  WayfellConfig config = model->settings().config();
  // With a folder set, the main button is enabled on the folder page too. Without one the walk
  // would stop there.
  config.projectRoots = {(home.path() / "code").string()};
  model->settings().setConfig(config);
  dropDeleted();
  for (int page = 0; page < Onboarding::defaultSteps; ++page) {
    SCOPED_TRACE(page);
    std::vector<QString> read;
    for (QAccessibleInterface* button : test::buttonsInReadingOrder(*view))
      read.push_back(button->text(QAccessible::Name));
    // The expected end of the reading order: the main button last, with Back before it on pages
    // that show it.
    std::vector<QString> footer{view->mainButton()->text()};
    if (view->backButton()->isVisible()) footer.insert(footer.begin(), view->backButton()->text());
    // Guards the next line, which steps back from the end by the footer's size and would otherwise
    // run past the beginning.
    ASSERT_GE(read.size(), footer.size());
    EXPECT_EQ(std::vector<QString>(read.end() - static_cast<std::ptrdiff_t>(footer.size()), read.end()), footer);
    bool last = page == Onboarding::defaultSteps - 1;
    // Leaves before the click that would finish the assistant. The last page is therefore not
    // required to have buttons of its own.
    if (last) break;
    EXPECT_GT(read.size(), footer.size()) << "the page's own buttons are not read";
    next();
  }
}

TEST_F(OnboardingTest, AWalkWithTheRealInstallerLeavesEverythingSetUp) {
  // Set before the model is made. The test without a helper leaves this out and gets an error
  // report.
  bundledHelper = murvo::test::helperBinary();
  open();
  next();
  chosen = (home.path() / "code").string();
  button("addFolder")->click();
  dropDeleted();
  next();
  EXPECT_EQ(view->mainButton()->text(), "Skip");
  EXPECT_EQ(button("setUp")->text(), "Set up");
  button("setUp")->click();
  dropDeleted();
  EXPECT_EQ(view->mainButton()->text(), "Next");
  EXPECT_EQ(button("setUp")->text(), "Set up again");
  const std::string& report = view->state().report;
  // A cross marks a failed step in the report, so its absence means that no step failed.
  EXPECT_EQ(report.find("\u2717"), std::string::npos) << report;
  EXPECT_TRUE(model->settings().integrationInstalled() && model->settings().statusLineInstalled() &&
              model->settings().titleControlInstalled());
  next();
  button("checkTerminal")->click();
  // The answer arrives later, so the test waits for one. Which answer it is depends on the machine
  // and is not checked.
  EXPECT_TRUE(test::waitUntil([&] { return view->state().terminalOK.has_value(); }));
  next();
  EXPECT_EQ(view->mainButton()->text(), "Let's go");
  QTest::keyClick(view->mainButton(), Qt::Key_Return);
  EXPECT_EQ(finished, 1);
  EXPECT_TRUE(WayfellConfig::load().onboardingDone);
  // Nothing in this walk touched the login checkbox, so a walk left at its defaults creates the
  // login item.
  EXPECT_TRUE(fs::exists(LoginItem::file()));

  // Asks the real helper in a process of its own, so the result comes from what is on disk and not
  // from the model's memory.
  auto status = Subprocess::run({murvo::test::helperBinary(), "setup", "status"});
  auto installed = nlohmann::json::parse(status.out);
  EXPECT_EQ(installed["helper"]["stale"], false);
  // The helper's entry is checked by itself and taken out. The rest is compared as a whole, so an
  // extra or missing key fails too.
  installed.erase("helper");
  EXPECT_EQ(installed, nlohmann::json::parse(R"({"hooks":true,"installed":true,"statusLine":true,"titles":true})"));
  EXPECT_TRUE(fs::exists(home.path() / ".murvo/bin/murvo"));
}

TEST_F(OnboardingTest, WithoutAHelperNothingIsSetUpAndTheStatusLineIsNotPointedAtNothing) {
  open();
  // Called directly, without walking to the page. No helper was given to the model, so the report
  // is the error alone and the settings file is not created.
  view->setUp();
  EXPECT_EQ(view->state().report, "\u2717 Helper 'murvo' not found next to the application.");
  EXPECT_FALSE(model->settings().statusLineInstalled());
  EXPECT_FALSE(model->settings().titleControlInstalled());
  EXPECT_FALSE(fs::exists(home.path() / ".claude/settings.json"));
}

TEST_F(OnboardingTest, FinishingLeavesTheLoginItemAsChosen) {
  open();
  WayfellConfig config = model->settings().config();
  config.projectRoots = {(home.path() / "code").string()};
  model->settings().setConfig(config);
  // Switched on first, so that the single click below switches it off and the finish has a choice
  // to preserve.
  model->settings().setLaunchAtLogin(true);
  // Three steps lead from page 0 to page 3, which holds the checkbox. The two after the click go
  // to page 4 and then finish.
  for (int i = 0; i < 3; ++i) next();
  view->findChild<QCheckBox*>("launchAtLogin")->click();
  next();
  next();
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(fs::exists(LoginItem::file()));
}

TEST_F(OnboardingTest, Pictures) {
  bundledHelper = murvo::test::helperBinary();
  open();
  WayfellConfig config = model->settings().config();
  config.projectRoots = {(home.path() / "code").string(), "/srv/work/a-rather-long-folder-name/with/projects/inside"};
  model->settings().setConfig(config);
  for (int step = 0; step < 5; ++step) {
    auto path = test::gallery(
        "onboarding-" + std::to_string(step),
        [this, step](const test::Variant&) {
          // Each call builds a new assistant on the shared settings and clicks its way to the
          // page. The configured folders keep the folder page from stopping it.
          auto page = std::make_unique<OnboardingView>(model->settings(), [] {});
          for (int i = 0; i < step; ++i) page->mainButton()->click();
          // Runs the setup so that the picture of page 2 includes its report.
          if (step == 2) page->setUp();
          page->setFixedSize(OnboardingView::width, OnboardingView::height);
          return page;
        },
        1);
    EXPECT_TRUE(fs::exists(path));
  }
}
