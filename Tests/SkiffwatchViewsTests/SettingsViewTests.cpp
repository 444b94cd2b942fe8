// The settings window's form over a real model in a temporary home: its sections in order and in both
// languages, the save rule with config.json read back, steppers, availability, the name field, the login item,
// the real installer behind set up and remove, a failed save, and PNGs to look at.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "AccessibleNames.hpp"
#include "ModelFixture.hpp"
#include "Platform/LoginItem.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/FormControls.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Settings/SettingsView.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ViewSnapshot.hpp"
#include "WayfellCore/Installer.hpp"
#include "WayfellCore/Paths.hpp"

using namespace murvo;
namespace fs = std::filesystem;

namespace {

// A language change replaces the form, and the old widgets wait for their deletion event. Until it
// is delivered, a search by name or text can still find them; afterwards, pointers taken before
// the change are dead and must be looked up again.
void dropDeleted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Every test starts with a model and a shown view over an English configuration. A test that needs
// another file or helper in place puts it there and then makes both again, since the model reads
// them when it is made.
class SettingsViewTest : public ::testing::Test, public test::ModelFixture {
 protected:
  void SetUp() override {
    configure([](WayfellConfig& c) { c.language = "en"; });
    model = make();
    view = std::make_unique<SettingsView>(model->parts());
    view->show();
  }
  // Looks a control up by object name, which stays the same in both languages, unlike the text
  // box() goes by.
  template <class W>
  W* child(const char* name) const {
    return view->findChild<W*>(QString::fromLatin1(name));
  }
  // Finds a switch by its shown text, so the text must be in the language the form has at that
  // moment; otherwise the result is null, and most callers use it unchecked.
  QCheckBox* box(const QString& text) const {
    for (QCheckBox* each : view->findChildren<QCheckBox*>())
      if (each->text() == text) return each;
    return nullptr;
  }

  // Declared first, so the language is set before the model and the view are made and is given
  // back only after they are gone.
  test::ScopedLanguage english{"en"};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<SettingsView> view;
};

}  // namespace

TEST(SettingsTexts, UsageKeysStartWithTheFixedPairAndAddEachFurtherLimitOnce) {
  // Before any usage has been reported, the two fixed limits are still there, so that they can be
  // hidden in advance.
  EXPECT_EQ(SettingsTexts::usageKeys(std::nullopt),
            (std::vector<SettingsTexts::UsageKey>{{"five_hour", "5h"}, {"seven_day", "7d"}}));
  UsageSnapshot usage;
  // The order and the labels differ from the fixed pair on purpose. The pair stays in front with
  // its own short labels, so "5 hours" and "week" are ignored, and only thirty_day is added, with
  // the label it was reported with.
  usage.limits = {UsageLimit{"five_hour", "5 hours", 20}, UsageLimit{"thirty_day", "30d", 3},
                  UsageLimit{"seven_day", "week", 50}};
  auto keys = SettingsTexts::usageKeys(usage);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0], (SettingsTexts::UsageKey{"five_hour", "5h"}));
  EXPECT_EQ(keys[1], (SettingsTexts::UsageKey{"seven_day", "7d"}));
  EXPECT_EQ(keys[2], (SettingsTexts::UsageKey{"thirty_day", "30d"}));
}

TEST(SettingsTexts, TheNameFieldStoresNoNameForBlankTextAndCapitalisesThePlaceholder) {
  struct Case {
    std::string typed;
    std::optional<std::string> stored;
  };
  // Only text made of nothing but blanks counts as no name. Anything else is stored exactly as
  // typed, blanks at the ends included, so saving never changes what the user is still typing.
  for (const Case& c : {Case{"", std::nullopt}, Case{" ", std::nullopt}, Case{" \t\n", std::nullopt},
                        Case{"Ann", "Ann"}, Case{" Ann ", " Ann "}})
    EXPECT_EQ(SettingsTexts::storedUserName(c.typed), c.stored) << "'" << c.typed << "'";
  EXPECT_EQ(SettingsTexts::namePlaceholder("JANE"), "Jane");
  // Each word keeps a capital first letter and the rest becomes lower case. The accented letter
  // shows that this must work on characters and not on ASCII bytes.
  EXPECT_EQ(SettingsTexts::namePlaceholder("ÉLODIE MARIE"), "Élodie Marie");
  EXPECT_EQ(SettingsTexts::namePlaceholder(""), "");
}

TEST(SettingsTexts, TheSaveRuleSavesEachNewValueOnceAndNeverTheFirst) {
  WayfellConfig first;
  // The rule compares with the last value it was shown, starting with the one given here, which
  // counts as saved. So the change is saved once, the same value again is not, and going back to
  // the first value is a new change.
  ConfigSaveRule rule(first);
  EXPECT_FALSE(rule.needsSave(first));
  WayfellConfig changed = first;
  changed.pausedDays = 20;
  EXPECT_TRUE(rule.needsSave(changed));
  EXPECT_FALSE(rule.needsSave(changed));
  EXPECT_TRUE(rule.needsSave(first));
}

TEST_F(SettingsViewTest, TheTenSectionsComeInOrderAndALanguageChangeRedrawsThem) {
  EXPECT_EQ(view->sectionHeaders(),
            (std::vector<std::string>{"Project folders", "Display", "Start profiles",
                                      "Claude integration \u00b7 Tokens", "Arrange terminals", "Phone app",
                                      "Servers (SSH)", "Terminal", "Claude integration", "General"}));
  // The clicked segment belongs to the very form that its click replaces, which is why the old
  // form is deleted later and dropDeleted() has to follow.
  child<SegmentedPicker>("language")->segment("de")->click();
  dropDeleted();
  EXPECT_EQ(WayfellConfig::load().language, "de") << "saved at once";
  EXPECT_EQ(view->sectionHeaders(),
            (std::vector<std::string>{"Projektordner", "Anzeige", "Start-Profile", "Claude-Integration \u00b7 Tokens",
                                      "Terminals anordnen", "Handy-App", "Server (SSH)", "Terminal",
                                      "Claude-Integration", "Allgemein"}));
  EXPECT_NE(box("Beim Anmelden starten"), nullptr) << "the rows too";
  // The stepper's label contains its value; SetUp writes only the language, so the 14 days here
  // are the default.
  EXPECT_EQ(child<LabelledStepper>("pausedDays")->text().toStdString(),
            "Pausierte Projekte zeigen, wenn zuletzt vor h\u00f6chstens 14 Tagen bearbeitet");
}

// Every character of the switches and texts is one their own font draws, in both languages: an example that
// needs an emoji font would show a box for a missing glyph where none is installed.
TEST_F(SettingsViewTest, EveryCharacterOfTheFormIsOneItsFontDraws) {
  // Gathers each character that cannot be drawn together with its text, so a failure names the
  // label to change. It searches the view anew on every call and so can be used again after the
  // form has been replaced.
  auto missing = [&] {
    std::vector<std::string> found;
    auto check = [&](const QString& text, const QFont& font) {
      QFontMetrics metrics(font);
      // Whole code points are checked and not UTF-16 units, because an emoji outside the basic
      // plane would otherwise be two halves that no font has. Blanks and control characters such
      // as line breaks need no glyph and are skipped.
      for (char32_t c : text.toUcs4())
        if (c > 0x20 && !metrics.inFontUcs4(c))
          found.push_back(QString::fromUcs4(&c, 1).toStdString() + " in \"" + text.toStdString() + "\"");
    };
    for (QCheckBox* each : view->findChildren<QCheckBox*>()) check(each->text(), each->font());
    // Rich text is left out, since its tags would be checked as if they were shown. A label that
    // detects its format by itself does not report RichText, hence the look at the first
    // character.
    for (QLabel* each : view->findChildren<QLabel*>())
      if (each->textFormat() != Qt::RichText && !each->text().startsWith('<')) check(each->text(), each->font());
    return found;
  };
  EXPECT_EQ(missing(), std::vector<std::string>{});
  child<SegmentedPicker>("language")->segment("de")->click();
  dropDeleted();
  EXPECT_EQ(missing(), std::vector<std::string>{});
}

TEST_F(SettingsViewTest, EveryEditIsSavedOnceAndStepperKeepTheirLimits) {
  auto* days = child<LabelledStepper>("pausedDays");
  EXPECT_EQ(days->spinBox()->minimum(), 1);
  EXPECT_EQ(days->spinBox()->maximum(), 90);
  auto* minutes = child<LabelledStepper>("waitingMinutes");
  EXPECT_EQ(minutes->spinBox()->minimum(), 1);
  EXPECT_EQ(minutes->spinBox()->maximum(), 60);

  // The spin box cuts 200 down to its maximum before anything is saved, so the file and the label
  // both say 90, and one step down gives 89. In the same way, 0 minutes becomes 1 below.
  days->spinBox()->setValue(200);
  EXPECT_EQ(WayfellConfig::load().pausedDays, 90);
  EXPECT_EQ(days->text().toStdString(), "Show paused projects last edited at most 90 days ago");
  days->spinBox()->stepDown();
  EXPECT_EQ(model->settings().config().pausedDays, 89);
  minutes->spinBox()->setValue(0);
  EXPECT_EQ(WayfellConfig::load().notifyWaitingMinutes, 1);

  box("Reports (murvo report)")->click();
  EXPECT_TRUE(WayfellConfig::load().integration.reports);
  auto* command = view->findChild<QLineEdit*>("claudeCommand");
  // The keys are added at the end of the default "claude"; the blank in front is part of the
  // command.
  QTest::keyClicks(command, " --verbose");
  EXPECT_EQ(WayfellConfig::load().claudeCommand, "claude --verbose") << "every keystroke is saved";

  // Choosing the option that is already chosen changes nothing, so nothing is saved.
  auto before = fs::last_write_time(Paths::config());
  // The file is dated back an hour, so a save would show as a new time even on a file system with
  // coarse time stamps. Comparing with the plain time could miss a save made moments later.
  fs::last_write_time(Paths::config(), before - std::chrono::hours(1));
  child<SegmentedPicker>("appearance")->segment("system")->click();
  EXPECT_EQ(fs::last_write_time(Paths::config()), before - std::chrono::hours(1));
}

// A screen reader finds every button of the settings by a name, reads the segments as radio buttons in a group
// named by their row, and switches one with its action as a click does: the appearance, then the language.
TEST_F(SettingsViewTest, EveryButtonHasANameAndASegmentSwitchesThroughItsAccessibleAction) {
  EXPECT_EQ(test::unnamedButtons(*view), std::vector<std::string>{});
  struct Switch {
    const char* picker;
    const char* value;
    const char* name;
    const char* group;
  };
  // The appearance comes first because its names are expected in English, and the second switch
  // turns the form to German. "Deutsch" is written in its own language in either form.
  for (const Switch& s :
       {Switch{"appearance", "dark", "Dark", "Appearance"}, Switch{"language", "de", "Deutsch", "Language"}}) {
    SCOPED_TRACE(s.value);
    QAccessibleInterface* segment =
        QAccessible::queryAccessibleInterface(child<SegmentedPicker>(s.picker)->segment(s.value));
    // Stops before the calls below, which need both the interface and its actions.
    ASSERT_TRUE(segment && segment->actionInterface());
    EXPECT_EQ(segment->role(), QAccessible::RadioButton);
    EXPECT_EQ(segment->text(QAccessible::Name), s.name);
    EXPECT_EQ(segment->parent()->text(QAccessible::Name), s.group);
    // Goes the way assistive software does, without a mouse event, so a segment that reacted to
    // clicks alone would leave the saved values unchanged.
    segment->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    dropDeleted();
  }
  EXPECT_EQ(WayfellConfig::load().appearance, "dark");
  EXPECT_EQ(WayfellConfig::load().language, "de");
}

// On this desktop a screen reader names a combo box by its current choice: what the box is for comes from the label
// beside it, or from the named field of one that takes typing.
TEST_F(SettingsViewTest, EveryComboBoxIsReadWithWhatItIsFor) {
  // Counted so that the test cannot pass by finding nothing to check; at least three boxes must
  // have been looked at.
  int boxes = 0;
  for (QComboBox* box : view->findChildren<QComboBox*>()) {
    // Asks whether the box would show along with the view, which leaves out boxes in parts of the
    // form that are hidden at the moment.
    if (!box->isVisibleTo(view.get())) continue;
    ++boxes;
    std::string purpose;
    if (box->isEditable())
      purpose = QAccessible::queryAccessibleInterface(box->lineEdit())->text(QAccessible::Name).toStdString();
    // The relation gives the labels that describe the box. If there is one, its text takes the
    // place of the name of the typing field, and either way the purpose must equal the box's own
    // accessible name.
    for (const auto& [label, relation] : QAccessible::queryAccessibleInterface(box)->relations(QAccessible::Label))
      purpose = label->text(QAccessible::Name).toStdString();
    EXPECT_FALSE(purpose.empty()) << box->currentText().toStdString();
    EXPECT_EQ(purpose, box->accessibleName().toStdString()) << box->currentText().toStdString();
  }
  EXPECT_GT(boxes, 2);
}

// The integration's buttons, which show a bare "Set up / Update" and "Remove", tell a screen reader what they act on,
// in either language.
TEST_F(SettingsViewTest, TheIntegrationsButtonsSayWhatTheyActOn) {
  // The first pass reads the English form and its last click turns it to German for the second.
  // The same click at the end of the second pass changes nothing.
  for (const char* integration : {"Claude integration", "Claude-Integration"}) {
    SCOPED_TRACE(integration);
    for (const char* name : {"setUp", "remove"}) {
      auto* button = child<QPushButton>(name);
      QString read = QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
      // Compared without regard to case, because the button's text may stand in the middle of the
      // longer name.
      EXPECT_TRUE(read.contains(button->text(), Qt::CaseInsensitive)) << name << ": " << read.toStdString();
      EXPECT_TRUE(read.contains(QString::fromUtf8(integration))) << name << ": " << read.toStdString();
    }
    child<SegmentedPicker>("language")->segment("de")->click();
    dropDeleted();
  }
}

// Each project folder's remove button tells a screen reader which folder it removes, as its row shows the folder,
// in either language, so that the buttons of several folders read apart.
TEST_F(SettingsViewTest, EachFoldersRemoveButtonSaysItsFolder) {
  const std::vector<std::string> roots{"/srv/work/projects", "/home/ann/code"};
  WayfellConfig config = model->settings().config();
  config.projectRoots = roots;
  // Set on the model and not through the form, so the rows of the open view have to follow a
  // change made elsewhere.
  model->settings().setConfig(config);
  for (const char* remove : {"Remove, folder ", "Entfernen, Ordner "}) {
    SCOPED_TRACE(remove);
    std::vector<std::string> read;
    // The outer loop goes over the folders, so the names come in their order and not in the order
    // of the widgets. The full text is compared, since a long path may be shown shortened.
    for (const std::string& root : roots)
      for (ElidedText* shown : view->findChildren<ElidedText*>())
        if (shown->fullText().toStdString() == root) {
          // The button is looked for in the widget that holds the path, so it is the one in the
          // same row.
          auto* button = shown->parentWidget()->findChild<IconButton*>();
          ASSERT_NE(button, nullptr) << root;
          read.push_back(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).toStdString());
        }
    // Comparing whole lists also fails when a folder has no row or more than one.
    EXPECT_EQ(read, (std::vector<std::string>{remove + roots[0], remove + roots[1]}));
    child<SegmentedPicker>("language")->segment("de")->click();
    dropDeleted();
  }
}

TEST_F(SettingsViewTest, ControlsThatDependOnAnotherAreDimmedButKeepTheirValues) {
  // Nothing is installed in the temporary home, so the switches that act through the integration
  // are off limits, while the usage at the tray icon does not depend on it.
  EXPECT_FALSE(box("Extend Claude Code's status line")->isEnabled()) << "integration not installed";
  EXPECT_FALSE(box("Show usage (5h/7d) in the status line")->isEnabled());
  EXPECT_FALSE(view->findChild<QCheckBox*>("titleControl")->isEnabled());
  EXPECT_TRUE(box("Show usage (5h) at the tray icon")->isEnabled());

  auto* minutes = child<LabelledStepper>("waitingMinutes");
  minutes->spinBox()->setValue(7);
  // Off and on again: the first click dims the stepper, the second frees it, and the 7 minutes
  // must have outlasted both saves.
  box("Notifications for approvals, waiting and full context")->click();
  EXPECT_FALSE(minutes->isEnabled());
  box("Notifications for approvals, waiting and full context")->click();
  EXPECT_TRUE(minutes->isEnabled());
  EXPECT_EQ(WayfellConfig::load().notifyWaitingMinutes, 7);

  // Before any usage: exactly "5h" and "7d", and the orange hint; unticking hides, ticking shows again.
  auto* fiveHours = view->findChild<QCheckBox*>("limit-five_hour");
  ASSERT_NE(fiveHours, nullptr);
  EXPECT_NE(view->findChild<QCheckBox*>("limit-seven_day"), nullptr);
  fiveHours->click();
  // The configuration lists the limits that are hidden, so unticking adds the key and ticking
  // takes it out. A limit that is reported for the first time later is therefore shown without a
  // change to the file.
  EXPECT_EQ(WayfellConfig::load().hiddenUsageLimits, (std::vector<std::string>{"five_hour"}));
  fiveHours->click();
  EXPECT_TRUE(WayfellConfig::load().hiddenUsageLimits.empty());
}

TEST_F(SettingsViewTest, ABlankNameCountsAsNone) {
  auto* name = view->findChild<QLineEdit*>("userName");
  QTest::keyClicks(name, "Ann");
  EXPECT_EQ(WayfellConfig::load().userName, "Ann");
  name->selectAll();
  QTest::keyClick(name, Qt::Key_Backspace);
  EXPECT_EQ(WayfellConfig::load().userName, std::nullopt);
  // After each key the stored name is still none, and that must not be written back into the
  // field, or the user could never type a blank first.
  QTest::keyClicks(name, "  ");
  EXPECT_EQ(WayfellConfig::load().userName, std::nullopt);
  EXPECT_EQ(name->text(), "  ") << "the field keeps what was typed";
  EXPECT_FALSE(name->placeholderText().isEmpty());
}

// The switch stands for a file: ticking creates the autostart entry and unticking deletes it.
TEST_F(SettingsViewTest, LaunchAtLoginWritesAndRemovesTheAutostartEntryAndReadsItAtOpen) {
  auto* login = view->findChild<QCheckBox*>("launchAtLogin");
  EXPECT_FALSE(login->isChecked());
  login->click();
  EXPECT_TRUE(fs::exists(LoginItem::file()));
  login->click();
  EXPECT_FALSE(fs::exists(LoginItem::file()));

  model->settings().setLaunchAtLogin(true);  // registered elsewhere while the window was closed
  // Hiding and showing keeps the same form, so the old pointer to the switch stays good, and it is
  // the showing that has to read the entry again.
  view->hide();
  view->show();
  EXPECT_TRUE(login->isChecked());
  EXPECT_TRUE(view->launchAtLogin());
}

TEST_F(SettingsViewTest, SetUpAndRemoveRunTheRealInstallerAndRemoveLeavesNoStaleConfiguration) {
  // The user's own status line has to be there before the installer runs, since the test is about
  // wrapping it and keeping the original command.
  home.write(".claude/settings.json", R"({"statusLine": {"type": "command", "command": "echo mine"}})");
  // The helper must be known before the model is made, so the model and view from SetUp are
  // replaced after this line.
  bundledHelper = murvo::test::helperBinary();
  model = make();
  view = std::make_unique<SettingsView>(model->parts());
  view->show();

  view->findChild<QPushButton*>("setUp")->click();
  EXPECT_TRUE(model->settings().integrationInstalled());
  EXPECT_NE(view->report().find("\u2713"), std::string::npos) << view->report();
  auto* statusLine = box("Extend Claude Code's status line");
  ASSERT_TRUE(statusLine->isEnabled());
  statusLine->click();
  EXPECT_TRUE(model->settings().statusLineInstalled());
  // The wrapped command is kept in config.json, from where it can be put back when the integration
  // is removed.
  EXPECT_EQ(WayfellConfig::load().statusLineOriginal, "echo mine");
  EXPECT_TRUE(box("Show usage (5h/7d) in the status line")->isEnabled());
  EXPECT_FALSE(box("Show usage (5h/7d) in the status line")->isChecked()) << "a wrapped status line of the user's own";
  view->findChild<QCheckBox*>("titleControl")->click();
  EXPECT_TRUE(model->settings().titleControlInstalled());
  EXPECT_TRUE(WayfellConfig::load().titleEnvAdded);

  view->findChild<QPushButton*>("remove")->click();
  EXPECT_FALSE(model->settings().integrationInstalled());
  EXPECT_FALSE(Installer::isInstalled());
  // The uninstaller changes config.json itself, behind the form. If the model kept its older copy,
  // the next edit would write that copy back whole and with it bring titleEnvAdded to life again,
  // which the edit further down checks.
  EXPECT_EQ(model->settings().config(), WayfellConfig::load()) << "the form holds what the uninstaller wrote";
  EXPECT_FALSE(WayfellConfig::load().titleEnvAdded);
  std::string removed = view->report();
  // A later edit saves the reloaded value, not the one from before the removal.
  box("Colored signal edge at the window border")->click();
  EXPECT_FALSE(WayfellConfig::load().titleEnvAdded);
  EXPECT_TRUE(WayfellConfig::load().signalEdge);

  view->hide();
  view->show();
  EXPECT_EQ(view->report(), removed) << "the report stays until the next operation";
  // A new operation replaces the report, and setting up reads differently from removing, so the
  // text must have changed.
  view->findChild<QPushButton*>("setUp")->click();
  EXPECT_NE(view->report(), removed);
}

TEST_F(SettingsViewTest, AFailedSaveIsShownInTheWindow) {
  fs::remove(Paths::config());
  // A folder that is not empty can be neither opened for writing nor replaced by renaming a file
  // over it, so the save fails for every user; taking away write permission would not stop root.
  fs::create_directories(Paths::config() / "blocked");  // a folder where the file belongs
  box("Colored signal edge at the window border")->click();
  auto problems = view->findChildren<WrappingLabel*>();
  // Only the start of the message is compared, as the reason after it comes from elsewhere. The
  // label must also be visible, since it could be in the form without being shown.
  auto shown = std::find_if(problems.begin(), problems.end(), [](WrappingLabel* label) {
    return label->isVisible() && label->text().startsWith("Settings could not be saved: ");
  });
  EXPECT_NE(shown, problems.end());
  fs::remove_all(Paths::config());
  // The switch is turned once more because only a changed value is saved, and it is this
  // successful save that clears the problem.
  box("Colored signal edge at the window border")->click();
  EXPECT_EQ(model->settings().configSaveProblem(), std::nullopt);
}

TEST_F(SettingsViewTest, TheNotificationRowSaysWhenNoServiceAnswers) {
  auto* unserved = child<WrappingLabel>("notificationServiceMissing");
  ASSERT_TRUE(unserved);
  EXPECT_TRUE(unserved->isHidden());
  // The form is open already, so the row has to follow the service while it is shown, in both
  // directions.
  neighbours.serviceAnswers(false);
  EXPECT_FALSE(unserved->isHidden());
  EXPECT_EQ(unserved->text(), "No notification service answers on the session bus \u2013 notifications are not shown.");
  // The hint needs two things at once: notifications switched on and no service to show them.
  // Switching them on again brings it back without news from the service.
  box("Notifications for approvals, waiting and full context")->click();
  EXPECT_TRUE(unserved->isHidden()) << "nothing to say while notifications are off";
  box("Notifications for approvals, waiting and full context")->click();
  EXPECT_FALSE(unserved->isHidden());
  neighbours.serviceAnswers(true);
  EXPECT_TRUE(unserved->isHidden());
}

TEST_F(SettingsViewTest, AnUnreadableFileIsNamedAtTheTopWithItsKeptCopy) {
  // Replaces the valid file from SetUp with broken JSON. It is read only when a model is made,
  // hence the new model and view.
  home.write(".murvo/config.json", "{ written by hand and cut short");
  model = make();
  view = std::make_unique<SettingsView>(model->parts());
  view->show();
  auto* unreadable = child<WrappingLabel>("unreadableConfig");
  ASSERT_TRUE(unreadable);
  // The copy's path is optional and is used in the expected text below, so the test stops here if
  // there is none.
  ASSERT_TRUE(model->settings().unreadableConfigCopy());
  EXPECT_EQ(unreadable->text().toStdString(),
            "config.json could not be read \u2013 Murvo runs with the default settings. "
            "The file was kept as " +
                model->settings().unreadableConfigCopy()->string() + ".");
  // Adds a second problem, so that the picture shows both messages in one form.
  neighbours.serviceAnswers(false);
  auto path = test::gallery(
      "settings-problems",
      [this](const test::Variant&) {
        auto form = std::make_unique<SettingsView>(model->parts());
        form->setFixedSize(SettingsView::width, 2700);
        return form;
      },
      1);
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(SettingsViewTest, Pictures) {
  // The whole form at once: tall enough that nothing scrolls.
  auto path = test::gallery(
      "settings",
      [this](const test::Variant&) {
        // Each variant gets a form of its own over the same model. The test checks only that the
        // picture was written; how it looks is left to the eye.
        auto form = std::make_unique<SettingsView>(model->parts());
        form->setFixedSize(SettingsView::width, 2700);
        return form;
      },
      1);
  EXPECT_TRUE(fs::exists(path));
}
