// A change of the interface language reaches every open window of the application in this process at once: the
// panel, the strip's flyout, the projects' own windows in each mode, the settings, the assistant and the about
// window, down to tooltips and placeholders; and a switch the assistant changed shows in the open settings.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "FixtureHome.hpp"
#include "Platform/QtScreens.hpp"
#include "Skiffwatch/App/AppDelegate.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Views/Controls/FormControls.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Detached/DetachedWindows.hpp"
#include "Skiffwatch/Views/Settings/OnboardingView.hpp"
#include "Support/GermanWords.hpp"
#include "Support/ScopedLanguage.hpp"
#include "WayfellCore/Jobs.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// Every text a window's widgets show or say, shown now or kept for later: label and button texts, the full text
// of a shortened line, tooltips and placeholders.
QStringList windowTexts(const QWidget& window) {
  QStringList texts;
  QList<QWidget*> widgets = window.findChildren<QWidget*>();
  widgets.prepend(const_cast<QWidget*>(&window));
  for (QWidget* widget : widgets) {
    texts << widget->toolTip() << widget->windowTitle();
    if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    if (auto* elided = qobject_cast<ElidedText*>(widget)) texts << elided->fullText();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
    if (auto* field = qobject_cast<QLineEdit*>(widget)) texts << field->placeholderText();
  }
  texts.removeAll(QString());
  return texts;
}

QStringList allWindowsTexts() {
  // Content that a change replaced goes once the event that made the change is done; it is no part of a window.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QStringList texts;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible()) texts << windowTexts(*window);
  return texts;
}

bool holds(const QStringList& texts, const QString& text) { return texts.contains(text); }

class LanguageSwitch : public ::testing::Test, public test::FixtureHome {
 protected:
  void SetUp() override {
    env.set("WAYFELL_DEMO", "1");
    env.set("WAYFELL_TEST_END", std::nullopt);
    // A project with an open and a done todo and a finished job, and the others of the home.
    ProjectStatus busy = status(path("busy-b"), ProjectPhase::active);
    busy.todos = {TodoItem(1, "read the old importer", TodoState::open, false, seconds()),
                  TodoItem(2, "sketch the parser", TodoState::done, false, seconds())};
    StatusStore::save(busy);
    JobStore::update(
        ProjectRef{"busy-b", path("busy-b")}, "Import", [](JobItem& job) { job.state = JobState::done; }, seconds());
    AppModel::Options appOptions = options();
    appOptions.screens = std::make_unique<QtScreens>();
    DetachedWindowManager::Options detached;
    detached.preferencesFile = preferencesFile();
    appOptions.detached = std::make_unique<DetachedWindowManager>(std::move(detached));
    delegate = std::make_unique<AppDelegate>(std::move(appOptions));
    delegate->launch();
    settle(delegate->model());
    QApplication::processEvents();
  }
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  std::string path(const std::string& name) const { return root() + "/" + name; }
  AppModel& model() { return delegate->model(); }

  // The projects' windows in the todos, mini and full modes, the paused group beside the strip, the settings,
  // the assistant and the about window.
  void openEveryWindow() {
    model().panel().setMode(PanelMode::narrow);
    QApplication::processEvents();
    model().panel().flyoutAnchor = Rect{8, 60, 40, 40};
    model().panel().setFlyout("__paused");
    const std::pair<const char*, DetachedMode> windows[] = {
        {"busy-b", DetachedMode::todos}, {"busy-a", DetachedMode::mini}, {"ask-a", DetachedMode::full}};
    for (const auto& [name, mode] : windows) {
      model().detached().detach(path(name), std::nullopt);
      dynamic_cast<DetachedWindowManager&>(model().detached()).setMode(path(name), mode);
    }
    delegate->showSettings();
    delegate->showOnboarding();
    delegate->showAbout();
    QApplication::processEvents();
  }

  SegmentedPicker* languagePicker() {
    return delegate->windows().settingsWindow()->findChild<SegmentedPicker*>("language");
  }

  test::ScopedLanguage english{"en"};
  std::unique_ptr<AppDelegate> delegate;
};

struct Wording {
  const char* english;
  const char* german;
};

// Texts that the views set when they are built, one of each kind of window.
const std::vector<Wording> builtTexts = {
    {"Paused", "Pausiert"},                                 // the strip's tile, its tooltip
    {"All in wide mode", "Alle im breiten Modus"},          // the paused group beside the strip
    {"TASKS \u00b7 1/2", "AUFGABEN \u00b7 1/2"},            // the todos window
    {"Remove completed", "Erledigte entfernen"},            // the todos window's tooltip
    {"Add task \u2026", "Aufgabe hinzuf\u00fcgen \u2026"},  // the todos window's placeholder
    {"Launch at login", "Beim Anmelden starten"},           // the settings and the assistant
    {"Change view", "Ansicht wechseln"},                    // a project window's control
};

TEST_F(LanguageSwitch, EveryOpenWindowFollowsTheSettingsChoiceAtOnce) {
  openEveryWindow();
  QStringList before = allWindowsTexts();
  for (const Wording& wording : builtTexts) {
    EXPECT_TRUE(holds(before, wording.english)) << wording.english << " not shown before the change";
    EXPECT_FALSE(holds(before, wording.german)) << wording.german;
  }
  ASSERT_EQ(model().arrangement().screens().size(), 1u);
  EXPECT_EQ(model().arrangement().screens().front().position, "Display");

  languagePicker()->segment("de")->click();  // no turn of the event loop in between: at once
  QStringList after = allWindowsTexts();
  for (const Wording& wording : builtTexts) {
    EXPECT_TRUE(holds(after, wording.german)) << wording.german << " not shown after the change";
    EXPECT_FALSE(holds(after, wording.english)) << wording.english << " still shown after the change";
  }
  // The display pickers name the display in the new language.
  EXPECT_EQ(model().arrangement().screens().front().position, "Monitor");

  // And back, for windows made in the other language.
  languagePicker()->segment("en")->click();
  QStringList back = allWindowsTexts();
  for (const Wording& wording : builtTexts) {
    EXPECT_TRUE(holds(back, wording.english)) << wording.english << " not shown after the change back";
    EXPECT_FALSE(holds(back, wording.german)) << wording.german << " still shown after the change back";
  }
}

TEST_F(LanguageSwitch, TheEnglishWindowsHoldNoGermanWordNumberOrDate) {
  openEveryWindow();
  QStringList texts = allWindowsTexts();
  model().panel().setMode(PanelMode::wide);
  for (Sheet sheet : allSheets) {
    model().panel().setSheet(sheet);
    settle(model());
    QApplication::processEvents();
    texts << allWindowsTexts();
  }
  texts.removeDuplicates();
  for (const QString& text : texts) EXPECT_EQ(test::germanIn(text.toStdString()), std::nullopt) << text.toStdString();
}

TEST_F(LanguageSwitch, TheOpenSettingsShowTheLoginSwitchAsTheAssistantLeftIt) {
  delegate->showSettings();
  delegate->showOnboarding();
  auto* login = delegate->windows().settingsWindow()->findChild<QCheckBox*>("launchAtLogin");
  ASSERT_NE(login, nullptr);
  EXPECT_FALSE(login->isChecked());
  auto* assistant = delegate->windows().onboardingWindow()->findChild<OnboardingView*>();
  ASSERT_NE(assistant, nullptr);
  ASSERT_TRUE(assistant->state().launchAtLogin) << "the assistant's switch is on by default";
  assistant->finish();
  EXPECT_TRUE(model().settings().launchesAtLogin());
  EXPECT_TRUE(login->isChecked());
}

}  // namespace
