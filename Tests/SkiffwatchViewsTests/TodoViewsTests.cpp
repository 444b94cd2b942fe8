// The todo line and section: their texts from plain statuses, and every edit through a real model into the
// project's status file in a throw-away home.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include "FixtureHome.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/WorkItems/TaskLinkViews.hpp"
#include "Skiffwatch/Views/WorkItems/TodoViews.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;

namespace {

// The defaults give an open, unimportant item, so each case spells out just what it varies. The id
// is chosen by the caller and need not match the position in a list, which several cases use.
TodoItem todo(std::int64_t id, std::string text, TodoState state = TodoState::open, bool important = false) {
  TodoItem item;
  item.id = id;
  item.text = std::move(text);
  item.state = state;
  item.important = important;
  return item;
}

// Gives the project a status even for an empty list. That is a different case from a bare
// ProjectItem whose status was never set, and the line must be absent for both.
ProjectItem withTodos(std::vector<TodoItem> todos) {
  ProjectItem item;
  item.id = item.path = "/code/web";
  item.name = "web";
  item.status = ProjectStatus(ProjectRef{"web", "/code/web"});
  item.status->todos = std::move(todos);
  return item;
}

TEST(TodoLineLook, AbsentWithoutItemsAndNamesTheCurrentItem) {
  test::ScopedLanguage english("en");
  ProjectItem none;
  EXPECT_FALSE(todoLineLook(none));
  EXPECT_FALSE(todoLineLook(withTodos({})));

  // The numbers 1, 2 and 4 leave a gap, so the 3 in the label can only come from counting the
  // items, not from the highest number.
  auto allDone = todoLineLook(
      withTodos({todo(1, "a", TodoState::done), todo(2, "b", TodoState::done), todo(4, "c", TodoState::done)}));
  ASSERT_TRUE(allDone);
  EXPECT_EQ(allDone->label, "all 3 tasks done");
  EXPECT_EQ(allDone->symbol, "checkmark.circle");
  EXPECT_EQ(allDone->symbolColor, &Theme::green);
  EXPECT_FALSE(allDone->important);
  EXPECT_EQ(allDone->tooltip, "");

  // Item 2 is named although item 1 stands before it, because an important open item goes ahead of
  // a plain one. Its link shrinks to the link text and the backticks fall away, in the label and
  // in the tooltip alike.
  auto next = todoLineLook(
      withTodos({todo(1, "plain"), todo(2, "read [docs](https://x.example/s) `now`", TodoState::open, true)}));
  EXPECT_EQ(next->label, "next: read docs now");
  EXPECT_EQ(next->tooltip, "read docs now");
  EXPECT_TRUE(next->important);
  EXPECT_EQ(next->symbol, "checklist");
  EXPECT_EQ(next->symbolColor, &Theme::indigo);

  // An active item beats an important open one. The mark belongs to the item named, so it stays
  // off here although item 1 is important.
  auto now = todoLineLook(withTodos({todo(1, "later", TodoState::open, true), todo(2, "this", TodoState::active)}));
  EXPECT_EQ(now->label, "now: this");
  EXPECT_FALSE(now->important);

  test::ScopedLanguage german("de");
  EXPECT_EQ(todoLineLook(withTodos({todo(1, "x")}))->label, "als Nächstes: x");
  // A single finished item has its own singular wording, without the "all" of the plural text.
  EXPECT_EQ(todoLineLook(withTodos({todo(1, "x", TodoState::done)}))->label, "1 Aufgabe erledigt");
}

TEST(TodoSectionLook, HeaderHintRowsAndMenusFollowTheStates) {
  test::ScopedLanguage english("en");
  // Without a status there is nothing to count, so the header is the bare title, the hint shows
  // and the button for removing finished items does not.
  EXPECT_EQ(todoHeader(std::nullopt), "TASKS");
  EXPECT_TRUE(todoEmptyHint(std::nullopt));
  EXPECT_FALSE(showsRemoveCompleted(std::nullopt));
  ProjectItem item =
      withTodos({todo(1, "a", TodoState::done), todo(3, "b", TodoState::active), todo(7, "c", TodoState::open, true)});
  // The count is finished items over total items: one of three is done, whatever their numbers 1,
  // 3 and 7 are.
  EXPECT_EQ(todoHeader(item.status), "TASKS \u00b7 1/3");
  EXPECT_FALSE(todoEmptyHint(item.status));
  EXPECT_TRUE(showsRemoveCompleted(item.status));

  TodoRowLook done = todoRowLook(item.status->todos[0]);
  EXPECT_EQ(done.symbol, "checkmark.circle.fill");
  // The help text names what a click will do, not the state the symbol shows.
  EXPECT_EQ(done.symbolHelp, "Reopen");
  EXPECT_TRUE(done.struckThrough);
  EXPECT_EQ(done.textColor, &Theme::fg3);
  TodoRowLook active = todoRowLook(item.status->todos[1]);
  EXPECT_EQ(active.symbol, "circle.lefthalf.filled");
  EXPECT_EQ(active.symbolColor, &Theme::orange);
  EXPECT_TRUE(active.medium);
  // The number shown is the item's id, 3, and not its place in the list, which is second.
  EXPECT_EQ(active.number, "3.");
  EXPECT_TRUE(todoRowLook(item.status->todos[2]).important);
  // Finishing an item takes its importance mark off the row even though the flag is still set in
  // the item.
  EXPECT_FALSE(todoRowLook(todo(9, "x", TodoState::done, true)).important);

  // Collects the titles in menu order. The comparisons below are exact, so a moved entry fails as
  // much as a missing one.
  auto titles = [](const TodoItem& item) {
    std::vector<std::string> out;
    for (const auto& entry : todoMenu(item)) out.push_back(entry.title);
    return out;
  };
  // The menu leaves out the state the item already has: a done item lacks "Done", an active one
  // lacks "In progress now" and an open one lacks "Reopen". The importance entry is worded by the
  // flag, so it names the change it would make.
  EXPECT_EQ(titles(item.status->todos[0]),
            (std::vector<std::string>{"In progress now", "Reopen", "Important", "Delete"}));
  EXPECT_EQ(titles(item.status->todos[1]), (std::vector<std::string>{"Done", "Reopen", "Important", "Delete"}));
  EXPECT_EQ(titles(item.status->todos[2]),
            (std::vector<std::string>{"In progress now", "Done", "Not important", "Delete"}));
  EXPECT_TRUE(todoMenu(item.status->todos[2]).back().destructive);

  test::ScopedLanguage german("de");
  // The same item gives German texts now: the language is looked up when a text is made and is not
  // kept in the item.
  EXPECT_EQ(todoHeader(item.status), "AUFGABEN \u00b7 1/3");
  EXPECT_EQ(titles(item.status->todos[2]),
            (std::vector<std::string>{"Jetzt in Arbeit", "Erledigt", "Nicht mehr wichtig", "Löschen"}));
}

class TodoEdits : public ::testing::Test, public test::FixtureHome {
 protected:
  void SetUp() override { model = makeDemo(); }

  std::string path() const { return root() + "/paused-a"; }
  // Returns a copy of the project as the model holds it now. The copy does not follow later
  // changes, so take a new one after each edit. A missing project throws, which fails the running
  // test.
  ProjectItem item() const {
    for (const ProjectItem& each : model->projects().items())
      if (each.path == path()) return each;
    throw std::runtime_error("no project");
  }
  // Loads the file anew at each call and bypasses the model, so it shows what was really written.
  // The result is dereferenced at once, so the project must have a status that loads.
  std::vector<TodoItem> stored() const { return StatusStore::load(ProjectRef{"paused-a", path()})->todos; }
  std::vector<std::int64_t> numbers() const {
    std::vector<std::int64_t> out;
    for (const TodoItem& each : stored()) out.push_back(each.id);
    return out;
  }
  // The section does not fetch its project here, it is handed one. The model has to settle first,
  // otherwise the item passed on could still be the one from before the edit.
  void refresh(TodoSection& section) {
    settle(*model);
    section.setItem(item());
  }
  void add(TodoSection& section, const QString& text) {
    section.addField()->setText(text);
    QTest::keyClick(section.addField(), Qt::Key_Return);
    refresh(section);
  }
  // The row is a position counted from 0, not an item number. The menu has no parent, so the
  // unique_ptr owns it and keeps it alive while its action runs. The function must return void
  // because FAIL returns without a value, and a failure ends this helper but not the calling test.
  void choose(TodoSection& section, std::size_t row, const QString& title) {
    std::unique_ptr<QMenu> menu(section.rows().at(row)->makeMenu(nullptr));
    for (QAction* action : menu->actions())
      if (action->text() == title) {
        // Leaves right after the trigger, so the loop does not go on over the menu once refresh
        // has given the section new data.
        action->trigger();
        return refresh(section);
      }
    FAIL() << "no entry " << title.toStdString();
  }

  std::unique_ptr<AppModel> model;
  // Members are built before SetUp runs, so English already holds when the model is made.
  test::ScopedLanguage english{"en"};
};

TEST_F(TodoEdits, AddToggleImportantAndDeleteChangeTheStatusFile) {
  TodoSection section(model->projectActions());
  section.setItem(item());
  EXPECT_EQ(section.header()->text(), "TASKS");
  EXPECT_TRUE(section.rows().empty());
  EXPECT_FALSE(section.hint()->isHidden());

  add(section, "   ");
  EXPECT_EQ(section.addField()->text(), "   ");  // blanks change nothing and stay
  EXPECT_TRUE(stored().empty());

  // The outer blanks and the leading "!" with the blanks after it are cut off, and the "!" becomes
  // the importance flag. The link is stored as typed: it is reduced to its text for display, not
  // in the file.
  add(section, "  !  ship the [release](notes.md)  ");
  add(section, "write tests");
  add(section, "update docs");
  EXPECT_EQ(section.addField()->text(), "");
  ASSERT_EQ(stored().size(), 3u);
  EXPECT_EQ(stored()[0].text, "ship the [release](notes.md)");
  EXPECT_TRUE(stored()[0].important);
  EXPECT_EQ(section.rows().size(), 3u);
  EXPECT_EQ(section.header()->text(), "TASKS \u00b7 0/3");
  EXPECT_TRUE(section.hint()->isHidden());

  choose(section, 1, "In progress now");
  choose(section, 2, "In progress now");  // only one item is in progress at a time
  EXPECT_EQ(stored()[1].state, TodoState::open);
  EXPECT_EQ(stored()[2].state, TodoState::active);

  QTest::mouseClick(section.rows()[2]->stateButton(), Qt::LeftButton);  // an active item is done, not reopened
  refresh(section);
  EXPECT_EQ(stored()[2].state, TodoState::done);
  QTest::mouseClick(section.rows()[2]->stateButton(), Qt::LeftButton);
  refresh(section);
  EXPECT_EQ(stored()[2].state, TodoState::open);

  choose(section, 0, "Not important");
  EXPECT_FALSE(stored()[0].important);

  // Row 1 holds item 2. The others keep their numbers, so 1 and 3 remain, and the next item gets
  // 4, one above the highest, rather than filling the gap.
  choose(section, 1, "Delete");
  EXPECT_EQ(numbers(), (std::vector<std::int64_t>{1, 3}));
  add(section, "four");
  EXPECT_EQ(numbers(), (std::vector<std::int64_t>{1, 3, 4}));
  // Row 2 is item 4, the highest. Once it is gone the next item is 4 again: the number follows
  // from the items present, not from a counter that remembers deleted ones.
  choose(section, 2, "Delete");
  add(section, "again");
  EXPECT_EQ(numbers(), (std::vector<std::int64_t>{1, 3, 4}));
}

// Each row's button says which item it marks, as the row shows it (links as their text), in the interface's language.
TEST_F(TodoEdits, EachRowsButtonSaysWhichItemItMarks) {
  // Fills the file through the store and not through a widget, so the model must be refreshed
  // afterwards. The set call takes item numbers: 2 is "write tests".
  TodoStore::update(ProjectRef{"paused-a", path()}, [](std::vector<TodoItem>& items) {
    TodoStore::add({"ship the [release](notes.md)", "write tests"}, items);
    TodoStore::set({2}, TodoState::done, items);
  });
  model->refreshFast();
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"en", {"Done, 1. ship the release", "Reopen, 2. write tests"}},
      {"de", {"Erledigt, 1. ship the release", "Wieder offen, 2. write tests"}},
  };
  for (const auto& [language, names] : cases) {
    // The language is switched before the section is built, so its rows are created and read
    // within the same language.
    test::ScopedLanguage chosen{language};
    TodoSection section(model->projectActions());
    refresh(section);
    std::vector<std::string> read;
    // Reads the name through Qt's accessibility interface, as a screen reader gets it, not from a
    // property of the button.
    for (TodoRow* row : section.rows())
      read.push_back(QAccessible::queryAccessibleInterface(row->stateButton())->text(QAccessible::Name).toStdString());
    EXPECT_EQ(read, names) << language;
  }
}

TEST_F(TodoEdits, RemoveCompletedKeepsTheOthersInOrderAndAStaleRowChangesNothing) {
  // Items 1 and 3 are done and b, in the middle, stays open, hence 2/3 in the header.
  TodoStore::update(ProjectRef{"paused-a", path()}, [](std::vector<TodoItem>& items) {
    TodoStore::add({"a", "b", "c"}, items);
    TodoStore::set({1, 3}, TodoState::done, items);
  });
  model->refreshFast();
  TodoSection section(model->projectActions());
  refresh(section);
  ASSERT_FALSE(section.removeCompleted()->isHidden());
  EXPECT_EQ(section.header()->text(), "TASKS \u00b7 2/3");

  // The list changed on disk since it was drawn: deleting a gone item throws in the store, nothing is written.
  ProjectItem drawn = item();
  // Takes b out of the file behind the copy in drawn, which still lists three items.
  TodoStore::update(ProjectRef{"paused-a", path()},
                    [](std::vector<TodoItem>& items) { TodoStore::remove({2}, items); });
  TodoRow stale(model->projectActions(), drawn, drawn.status->todos[1]);
  std::unique_ptr<QMenu> menu(stale.makeMenu(nullptr));
  // The last entry is "Delete". It goes by item number 2, which no longer exists. Deleting by
  // position would have hit c, now second in the file, so finding both 1 and 3 afterwards proves
  // the difference.
  menu->actions().back()->trigger();
  EXPECT_EQ(numbers(), (std::vector<std::int64_t>{1, 3}));

  // The section has not been refreshed since b vanished and still draws it. The click removes
  // items 1 and 3 from the list as it is on disk, so nothing is left.
  QTest::mouseClick(section.removeCompleted(), Qt::LeftButton);
  refresh(section);
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(section.removeCompleted()->isHidden());
}

TEST_F(TodoEdits, TheLineOpensTheInfoWellAndShowsTheCurrentItem) {
  // A "!" directly against the text, with no blank between, marks the item as important too.
  TodoStore::update(ProjectRef{"paused-a", path()},
                    [](std::vector<TodoItem>& items) { TodoStore::add({"!fix `make`"}, items); });
  model->refreshFast();
  settle(*model);
  TodoLine line(model->panel());
  line.setItem(item());
  EXPECT_FALSE(line.isHidden());
  EXPECT_EQ(line.label()->fullText(), "next: fix make");
  EXPECT_FALSE(line.importantMark()->isHidden());
  // The widget sits in no layout, so it gets a size by hand. QTest clicks the centre when no
  // position is given, which then lies within the line.
  line.resize(300, 20);
  QTest::mouseClick(&line, Qt::LeftButton);
  EXPECT_EQ(model->panel().expansion(), (Expansion{path(), ExpansionTab::info}));
  // A second click closes what the first one opened.
  QTest::mouseClick(&line, Qt::LeftButton);
  EXPECT_EQ(model->panel().expansion(), std::nullopt);
}

TEST_F(TodoEdits, Gallery) {
  // One item for each look of a row: done, open and important, active, and plain open. The first
  // is long and carries code, the second an address.
  TodoStore::update(ProjectRef{"paused-a", path()}, [](std::vector<TodoItem>& items) {
    TodoStore::add({"Parse the CSV header in `src/import.cpp` and keep the column order",
                    "! Check https://example.com/issues/42 before the release", "Write the migration notes",
                    "Remove the old importer"},
                   items);
    TodoStore::set({1}, TodoState::done, items);
    TodoStore::set({3}, TodoState::active, items);
  });
  model->refreshFast();
  settle(*model);
  ProjectItem full = item();
  // The same project without a status, so the second section draws the bare title and the hint.
  ProjectItem empty = full;
  empty.status.reset();
  // Runs for each variant and builds its widgets anew. Adding them to the layout makes box their
  // parent, so the plain pointers are freed along with it.
  auto sheet = test::gallery("todo-views", [&](const test::Variant&) {
    auto box = std::make_unique<QWidget>();
    auto column = new QVBoxLayout(box.get());
    auto line = new TodoLine(model->panel());
    line->setItem(full);
    column->addWidget(line);
    auto section = new TodoSection(model->projectActions());
    section->setItem(full);
    column->addWidget(section);
    auto none = new TodoSection(model->projectActions());
    none->setItem(empty);
    column->addWidget(none);
    box->setFixedWidth(340);
    return box;
  });
  // Proves that the image was written, not how it looks. That is left to the eye.
  EXPECT_TRUE(std::filesystem::exists(sheet));
}

}  // namespace
