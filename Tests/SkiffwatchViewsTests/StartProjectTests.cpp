// Starting sessions from the toolbar's start view and editing the start profiles in the settings, over a real
// model in a temporary home: the folders listed per machine and text, the create button, the profile passed to a
// start, profile edits read back from config.json, and what a screen reader hears for each control of a profile row;
// with PNGs of both views.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "ModelFixture.hpp"
#include "OpeningTerminal.hpp"
#include "Skiffwatch/Views/Settings/ProfileSettings.hpp"
#include "Skiffwatch/Views/Settings/SettingsView.hpp"
#include "Skiffwatch/Views/Shared/ProfilePresenter.hpp"
#include "Skiffwatch/Views/Toolbar/StartProjectView.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;
namespace fs = std::filesystem;

namespace {

class StartView : public ::testing::Test, public test::ModelFixture {
 protected:
  void SetUp() override {
    configure([&](WayfellConfig& c) {
      c.projectRoots = {root()};
      c.language = "en";
    });
    for (std::string name : {"alpha", "Beta-Tools", "gamma"}) fs::create_directories(root() + "/" + name);
    auto backend = std::make_unique<test::OpeningTerminal>(neighbours);
    opening = backend.get();
    terminal = std::move(backend);
    model = make();
  }
  std::vector<std::string> listed(const StartProjectView& view) const {
    std::vector<std::string> names;
    for (const ProjectRef& folder : view.listed()) names.push_back(folder.name);
    return names;
  }

  test::ScopedLanguage english{"en"};
  test::OpeningTerminal* opening = nullptr;
  std::unique_ptr<AppModel> model;
};

// What a screen reader reads for a control: its name, or for a combo box the labels it reads with it.
std::string read(QWidget* control) {
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(control);
  if (!qobject_cast<QComboBox*>(control)) return reader->text(QAccessible::Name).toStdString();
  std::string labels;
  for (const auto& [label, relation] : reader->relations(QAccessible::Label))
    labels += label->text(QAccessible::Name).toStdString();
  return labels;
}

}  // namespace

TEST(StartPresenter, FoldersBelongToTheirMachineAndMatchByPartOfTheirName) {
  test::ScopedLanguage english("en");
  EXPECT_EQ(machineOfPath("srv-box:/home/a"), "box");
  EXPECT_EQ(machineOfPath("/home/srv-box:a"), "local");
  EXPECT_EQ(machineOfPath("srv-nocolon"), "local");
  std::vector<ProjectRef> local = {{"alpha", "/c/alpha"}};
  std::vector<ProjectRef> start = {{"alpha", "/c/alpha"}, {"web", "srv-box:/w/web"}, {"Webshop", "srv-box:/w/shop"}};
  // One machine: this computer's folders whatever was chosen; several: only the chosen machine's.
  EXPECT_EQ(foldersOnMachine(false, local, start, "box"), local);
  auto onBox = foldersOnMachine(true, local, start, "box");
  ASSERT_EQ(onBox.size(), 2u);
  EXPECT_EQ(filteredFolders(onBox, " WEB ").size(), 2u);
  EXPECT_EQ(filteredFolders(onBox, "   ").size(), 2u);
  EXPECT_TRUE(exactFolderMatch(onBox, "webshop"));
  EXPECT_FALSE(offersCreate("newname", false, "box"));  // folders are only made on this computer
  EXPECT_TRUE(offersCreate("newname", false, "local"));
  EXPECT_FALSE(offersCreate(" .. ", false, "local"));
  EXPECT_FALSE(offersCreate("   ", false, "local"));
  EXPECT_EQ(machineChoices({{"local", "laptop", false, true}, {"box", "Box", true, false}}),
            (std::vector<StartChoice>{{"laptop", "local"}, {"Box \u00b7 off", "box"}}));
  EXPECT_EQ(preselectedMachine("box", {{"box", "Box", true, true}}), "box");
  EXPECT_EQ(preselectedMachine("gone", {{"box", "Box", true, true}}), std::nullopt);
}

TEST_F(StartView, TypingFiltersTheFoldersAndOnlyANewNameOffersToCreateIt) {
  ASSERT_TRUE(settle(*model));
  StartProjectView view(model->parts());
  view.show();
  EXPECT_FALSE(view.machinePicker()->isVisibleTo(&view));  // only this computer
  EXPECT_EQ(listed(view), (std::vector<std::string>{"alpha", "Beta-Tools", "gamma"}));
  EXPECT_EQ(view.createButton(), nullptr);

  QTest::keyClicks(view.searchField(), "   ");
  EXPECT_EQ(listed(view).size(), 3u);
  EXPECT_EQ(view.createButton(), nullptr);
  view.searchField()->setText("TA");
  EXPECT_EQ(listed(view), (std::vector<std::string>{"Beta-Tools"}));
  EXPECT_NE(view.createButton(), nullptr);
  view.searchField()->setText("beta-tools");
  EXPECT_EQ(view.createButton(), nullptr);
  QTest::keyClick(view.searchField(), Qt::Key_Return);  // Return starts nothing
  EXPECT_TRUE(opening->opened.empty());

  view.searchField()->setText("..");
  EXPECT_EQ(view.createButton(), nullptr);
  view.searchField()->setText("  fresh idea ");
  bool finished = false;
  QObject::connect(&view, &StartProjectView::finished, [&] { finished = true; });
  ASSERT_NE(view.createButton(), nullptr);
  QTest::mouseClick(view.createButton(), Qt::LeftButton);
  EXPECT_TRUE(finished);
  EXPECT_TRUE(fs::is_directory(root() + "/fresh idea"));
  settle(*model);  // the terminal opens on its own queue
  ASSERT_EQ(opening->opened.size(), 1u);
  EXPECT_EQ(opening->opened[0].second, root() + "/fresh idea");
}

TEST_F(StartView, OpeningItBeforeAnyFolderWasFoundLooksForThem) {
  configure([&](WayfellConfig& c) { c.projectRoots = {root() + "/later"}; });
  model = make();
  ASSERT_TRUE(settle(*model));
  ASSERT_TRUE(model->projects().allFolders().empty());
  fs::create_directories(root() + "/later/found");
  StartProjectView view(model->parts());
  view.show();
  ASSERT_TRUE(settle(*model));
  EXPECT_EQ(listed(view), std::vector<std::string>{"found"});
}

TEST_F(StartView, TheListKeepsItsScrollPositionWhileTheModelChanges) {
  for (int i = 10; i < 50; ++i) fs::create_directories(root() + "/folder-" + std::to_string(i));
  model->refreshSlow();
  ASSERT_TRUE(settle(*model));
  StartProjectView view(model->parts());
  view.show();
  QScrollBar* bar = view.scrollArea()->verticalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 300; }));
  bar->setValue(300);
  QAbstractButton* resume = view.resumeButton(20);

  // A project reports a status: the list shows the same folders and stays where it was.
  ProjectStatus status(ProjectRef{"folder-20", root() + "/folder-20"});
  status.nextSteps = {"go on"};
  StatusStore::save(status);
  tick(*model);
  model->refreshSlow();
  ASSERT_TRUE(settle(*model));
  EXPECT_EQ(view.resumeButton(20), resume);
  EXPECT_EQ(bar->value(), 300);

  // A new folder appears: the list takes it and stays where it was.
  fs::create_directories(root() + "/aaa-new");
  model->refreshSlow();
  ASSERT_TRUE(settle(*model));
  ASSERT_EQ(listed(view).size(), 44u);
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 300);
  EXPECT_GE(bar->maximum(), 300);

  // Typing a new search starts at the top.
  view.searchField()->setText("folder");
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(StartView, TheChosenProfileReachesTheStartAndProjectDefaultPassesNone) {
  configure([&](WayfellConfig& c) {
    c.projectRoots = {root()};
    c.language = "en";
    c.projectProfiles = {{root() + "/alpha", "strong"}};
  });
  model->settings().setConfig(WayfellConfig::load());
  model->refreshSlow();
  settle(*model);
  StartProjectView view(model->parts());
  view.show();
  ASSERT_EQ(listed(view).front(), "alpha");
  EXPECT_EQ(view.profilePicker()->itemText(0), "Project default");
  EXPECT_EQ(view.profilePicker()->itemText(view.profilePicker()->count() - 1), "Like Claude Code");
  QTest::mouseClick(view.newButton(0), Qt::LeftButton);  // the project's own profile
  settle(*model);
  ASSERT_EQ(opening->opened.size(), 1u);
  EXPECT_EQ(opening->opened[0].first, "claude --model opus --effort high");

  view.hide();
  view.show();
  view.profilePicker()->setCurrentIndex(view.profilePicker()->count() - 1);
  emit view.profilePicker()->activated(view.profilePicker()->count() - 1);
  QTest::mouseClick(view.resumeButton(0), Qt::LeftButton);  // the plain start
  settle(*model);
  ASSERT_EQ(opening->opened.size(), 2u);
  EXPECT_EQ(opening->opened[1].first, "claude");

  configure([](WayfellConfig& c) { c.projectRoots.clear(); });
  model->settings().setConfig(WayfellConfig::load());
  EXPECT_TRUE(view.noRootHint()->isVisibleTo(&view));  // no list without a project folder, only the way to set one
  EXPECT_FALSE(view.scrollArea()->isVisibleTo(&view));
}

// A screen reader hears each folder's buttons with the folder they start and the profile box with what it picks, in
// either language; Tab goes from the fields to the rows' buttons, never to the unnamed list around them.
TEST_F(StartView, EachControlSaysWhatItIsAndTheListAroundTheRowsTakesNoTab) {
  model->refreshSlow();
  settle(*model);
  struct Language {
    std::string language, resume, fresh, project, profile;
  };
  for (const Language& l : {Language{"en", "Resume", "New", ", project ", "Start profile"},
                            Language{"de", "Fortsetzen", "Neu", ", Projekt ", "Startprofil"}}) {
    SCOPED_TRACE(l.language);
    test::ScopedLanguage language(l.language);
    StartProjectView view(model->parts());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(listed(view), (std::vector<std::string>{"alpha", "Beta-Tools", "gamma"}));
    std::vector<std::string> buttons, expected;
    for (std::size_t i = 0; i < 3; ++i) {
      buttons.push_back(read(view.resumeButton(i)));
      buttons.push_back(read(view.newButton(i)));
      expected.push_back(l.resume + l.project + listed(view)[i]);
      expected.push_back(l.fresh + l.project + listed(view)[i]);
    }
    EXPECT_EQ(buttons, expected);
    EXPECT_EQ(read(view.profilePicker()), l.profile);

    std::vector<std::string> stops;
    QWidget* stop = view.searchField();
    do {
      if (stop->isVisible() && (stop->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) stops.push_back(read(stop));
      stop = stop->nextInFocusChain();
    } while (stop != view.searchField());
    EXPECT_EQ(std::count(stops.begin(), stops.end(), std::string()), 0) << "a stop without a name";
    EXPECT_EQ(stops.size(), 2 + expected.size()) << "the search, the profile and the rows' buttons";
  }
}

TEST(ProfilePresenter, NewProfilesAndTypedValues) {
  test::ScopedLanguage english("en");
  StartProfile first = newStartProfile(), second = newStartProfile();
  EXPECT_NE(first.id, second.id);
  for (const StartProfile& made : {first, second}) {
    ASSERT_EQ(made.id.size(), 8u);
    EXPECT_EQ(made.id.find_first_not_of("0123456789abcdef"), std::string::npos) << made.id;
    EXPECT_EQ(made.model, "sonnet");
    EXPECT_EQ(made.effort, "medium");
    EXPECT_FALSE(made.name);
  }
  struct Case {
    std::string value;
    bool ok;
  };
  for (const Case& c :
       {Case{"opus", true}, Case{"claude-opus-4-5[1m]", true}, Case{"us.anthropic:v2_1", true}, Case{"", true},
        Case{"opus; rm -rf ~", false}, Case{"$(id)", false}, Case{"a b", false}, Case{"x/y", false}})
    EXPECT_EQ(acceptableProfileValue(c.value), c.ok) << c.value;
  StartProfile handWritten;
  handWritten.model = "claude-opus-4-5";
  auto models = profileModelOptions(handWritten);
  ASSERT_EQ(models.size(), 6u);
  EXPECT_EQ(models[0].title, "Claude-opus-4-5");
  EXPECT_EQ(models[1].title, "Default");
  EXPECT_EQ(profileModelOptions(first).size(), 5u);
}

TEST_F(StartView, ProfileEditsAreSavedToTheConfigurationFile) {
  SettingsView settings(model->parts());
  settings.show();
  auto* profiles = settings.findChild<ProfileSettings*>();
  ASSERT_NE(profiles, nullptr);
  ASSERT_EQ(profiles->rows().size(), 3u);
  QTest::mouseClick(profiles->addButton(), Qt::LeftButton);
  QTest::mouseClick(profiles->addButton(), Qt::LeftButton);
  WayfellConfig saved = WayfellConfig::load();
  ASSERT_EQ(saved.profiles.size(), 5u);
  EXPECT_NE(saved.profiles[3].id, saved.profiles[4].id);
  EXPECT_EQ(saved.profiles[3].model, "sonnet");
  EXPECT_EQ(saved.profiles[4].effort, "medium");
  ASSERT_EQ(profiles->rows().size(), 5u);
  ProfileRow* added = profiles->rows()[3];
  EXPECT_EQ(added->nameField()->placeholderText(), "Sonnet");

  QTest::keyClicks(added->nameField(), "Review");
  EXPECT_EQ(WayfellConfig::load().profiles[3].name, "Review");
  EXPECT_EQ(profiles->rows()[3], added);  // the row being typed in stays
  added->nameField()->selectAll();
  QTest::keyClick(added->nameField(), Qt::Key_Backspace);
  EXPECT_EQ(WayfellConfig::load().profiles[3].name, std::nullopt);

  // A hand-written model is taken when it is a safe word, refused otherwise.
  QComboBox* modelPicker = added->modelPicker();
  modelPicker->setEditText("claude-opus-4-5[1m]");
  emit modelPicker->lineEdit()->editingFinished();
  EXPECT_EQ(WayfellConfig::load().profiles[3].model, "claude-opus-4-5[1m]");
  EXPECT_EQ(added->modelPicker()->itemText(0), "Claude-opus-4-5[1m]");
  modelPicker->setEditText("opus --dangerously-skip-permissions x;y");
  emit modelPicker->lineEdit()->editingFinished();
  EXPECT_EQ(WayfellConfig::load().profiles[3].model, "claude-opus-4-5[1m]");
  EXPECT_TRUE(profiles->problem()->isVisibleTo(profiles));
  EXPECT_TRUE(profiles->problem()->text().contains("only letters, digits"));

  profiles->defaultPicker()->setCurrentIndex(4);
  emit profiles->defaultPicker()->activated(4);
  EXPECT_EQ(WayfellConfig::load().defaultProfile, saved.profiles[3].id);
  std::string deletedId = saved.profiles[3].id;
  QTest::mouseClick(added->deleteButton(), Qt::LeftButton);
  saved = WayfellConfig::load();
  EXPECT_EQ(saved.profiles.size(), 4u);
  EXPECT_EQ(saved.defaultProfile, deletedId);  // left pointing to the deleted profile
  EXPECT_FALSE(model->sessionControl().profileWithId(deletedId));
  EXPECT_EQ(profiles->rows().size(), 4u);

  profiles->remoteControl()->click();
  profiles->modelHints()->click();
  saved = WayfellConfig::load();
  EXPECT_TRUE(saved.remoteControl);
  EXPECT_FALSE(saved.modelAdvisor);
}

// With several profiles, a screen reader hears what each control of a row is and which profile it belongs to, in
// either language: the profile's name as its field shows it, its own, else the placeholder (a built-in profile's
// name, a model); its place among the profiles, which follows a profile removed before it, only when the field
// shows nothing, holding blanks. A combo box, which it names by its choice, says it through the label it reads the
// box with, as does the box's field. The name field says the place, so its name stays while a name is typed in.
TEST_F(StartView, EachControlOfAProfileRowSaysWhatItIsAndItsProfile) {
  struct Language {
    std::string language;
    std::vector<std::string> controls;  // name field, model, effort, remove
    std::string profile;                // what comes between a control's name and its profile's
    std::string fast, strong;           // the built-in profiles' names
  };
  for (const Language& l :
       {Language{"en", {"Name", "Model", "Effort", "Remove"}, ", profile ", "Fast", "Strong"},
        Language{"de", {"Name", "Modell", "Aufwand", "Entfernen"}, ", Profil ", "Schnell", "Stark"}}) {
    SCOPED_TRACE(l.language);
    test::ScopedLanguage language(l.language);
    WayfellConfig config = model->settings().config();
    config.profiles = {{"fast", std::nullopt, "haiku", "low"},
                       {"standard", "Daily", "sonnet", "medium"},
                       {"strong", std::nullopt, "opus", "high"},
                       {"a1b2c3d4", std::nullopt, "sonnet", "high"},
                       {"e5f6a7b8", "  ", "haiku", "low"}};
    model->settings().setConfig(config);
    ProfileSettings profiles(model->settings());
    auto readings = [&] {
      std::vector<std::vector<std::string>> rows;
      for (ProfileRow* row : profiles.rows()) {
        std::vector<std::string> controls;
        for (QWidget* control :
             {static_cast<QWidget*>(row->nameField()), static_cast<QWidget*>(row->modelPicker()),
              static_cast<QWidget*>(row->effortPicker()), static_cast<QWidget*>(row->deleteButton())})
          controls.push_back(read(control));
        for (QComboBox* picker : {row->modelPicker(), row->effortPicker()})
          EXPECT_EQ(QAccessible::queryAccessibleInterface(picker->lineEdit())->text(QAccessible::Name).toStdString(),
                    read(picker));
        rows.push_back(controls);
      }
      return rows;
    };
    // The controls of a row, each said with the profile given: the name field's place, then the others' profile.
    auto row = [&](const std::string& place, const std::string& profile) {
      return std::vector<std::string>{l.controls[0] + l.profile + place, l.controls[1] + l.profile + profile,
                                      l.controls[2] + l.profile + profile, l.controls[3] + l.profile + profile};
    };
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(readings(),
              (Rows{row("1", l.fast), row("2", "Daily"), row("3", l.strong), row("4", "Sonnet"), row("5", "5")}));

    QTest::mouseClick(profiles.rows().front()->deleteButton(), Qt::LeftButton);
    ProfileRow* renamed = profiles.rows()[1];
    ASSERT_EQ(readings(), (Rows{row("1", "Daily"), row("2", l.strong), row("3", "Sonnet"), row("4", "4")}))
        << "the places after a removal";
    const std::string nameField = read(renamed->nameField());
    for (char typed : std::string("Review")) {
      QTest::keyClick(renamed->nameField(), typed);
      EXPECT_EQ(read(renamed->nameField()), nameField) << "while a name is typed";
    }
    EXPECT_EQ(readings(), (Rows{row("1", "Daily"), row("2", "Review"), row("3", "Sonnet"), row("4", "4")}));
    QLineEdit* blanks = profiles.rows().back()->nameField();
    blanks->selectAll();
    QTest::keyClick(blanks, Qt::Key_Backspace);
    EXPECT_EQ(readings().back(), row("4", "Haiku")) << "the placeholder once the blanks are gone";
  }
}

TEST_F(StartView, Gallery) {
  model->refreshSlow();
  settle(*model);
  auto start = test::gallery("start-project", [&](const test::Variant&) {
    auto view = std::make_unique<StartProjectView>(model->parts());
    view->show();
    view->searchField()->setText("a");
    return view;
  });
  EXPECT_TRUE(fs::exists(start));
  WayfellConfig config = model->settings().config();
  config.profiles[1].model = "claude-opus-4-5";
  config.profiles[2].effort = "ultra";
  model->settings().setConfig(config);
  auto profiles = test::gallery("profile-settings", [&](const test::Variant&) {
    auto view = std::make_unique<ProfileSettings>(model->settings());
    view->setFixedWidth(520);
    return view;
  });
  EXPECT_TRUE(fs::exists(profiles));
}
