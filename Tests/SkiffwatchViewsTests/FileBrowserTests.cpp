// The project file browser: its rows, hints and insets from the presenter, what a click may open, the widgets
// over a real project folder, the same by keyboard and as a screen reader reads it, the desktop's handler started
// as a program, and PNGs in light and dark.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

#include "Platform/Workspace.hpp"
#include "RecordingWorkspace.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/WindowPlacement.hpp"
#include "Skiffwatch/Views/Files/FileBrowser.hpp"
#include "Skiffwatch/Views/Wide/WideControls.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/EventLoop.hpp"
#include "Support/ScopedEnv.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using FileBrowser::Mode;
using FileBrowser::Opening;

namespace {

// A project folder with files whose ages are minutes before now.
class BrowsedProject {
 public:
  // The folder is made at once, so a project without files is still a readable, empty folder.
  BrowsedProject() : root_(home_.path() / "project") { fs::create_directories(root_); }

  const fs::path& root() const { return root_; }
  std::string rootText() const { return root_.string(); }
  fs::path outside() const { return home_.path(); }

  // Writes a file below the project, makes the folders it needs and returns its absolute path. The
  // content is the relative path itself. The default permissions lack the execute bit, which
  // matters to tests of what may open; pass owner_all for a runnable file.
  fs::path file(const std::string& relative, int minutesAgo = 1,
                fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) const {
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the content is on disk before the
    // permissions and the time are set.
    std::ofstream(path) << relative;
    fs::permissions(path, perms);
    // Must come after the write, which would stamp the file with the present time. A larger
    // minutesAgo makes an older file, and so a later row in the recent list.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
    return path;
  }

 private:
  // Must stay declared before root_: members are initialised in declaration order, and root_ is
  // built from this folder's path.
  test::TempHome home_;
  fs::path root_;
};

// An entry made without touching the disk. Without a slash find_last_of gives npos, and npos + 1
// wraps to 0, so "README.md" is its own name, while "src/app/main.c" gives "main.c".
FileEntry entry(const std::string& relative) {
  std::string name = relative.substr(relative.find_last_of('/') + 1);
  return {"/p/" + relative, name, false, std::nullopt, relative};
}

std::vector<FileEntry> numbered(int count, const std::string& folder = "src/") {
  std::vector<FileEntry> files;
  for (int i = 0; i < count; ++i) files.push_back(entry(folder + "file" + std::to_string(i) + ".c"));
  return files;
}

// Copies the names out of the rows, so that results can be compared by value and not by pointer.
std::vector<std::string> names(const std::vector<const FileEntry*>& rows) {
  std::vector<std::string> shown;
  for (const FileEntry* row : rows) shown.push_back(row->name);
  return shown;
}

// Keeps the event loop running for up to 20 seconds until the condition holds, since a view cannot
// take in what reaches it by events during a plain sleep. False means the time ran out.
bool waitFor(const std::function<bool()>& condition) { return test::runEventsUntil(condition, 20s); }

using test::RecordedCall;
using test::RecordingWorkspace;

// Looks only at the direct folders of this level, which must be loaded already. It throws where a
// null pointer would crash the caller, so a failure names the folder that was not found.
FolderRow* folderNamed(FolderChildren* level, const std::string& name) {
  for (FolderRow* folder : level->folders())
    if (folder->entry().name == name) return folder;
  throw std::runtime_error("no folder " + name);
}

// Clicks near the left edge, half-way down, in place of the widget's centre that QTest takes by
// default.
void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(5, widget->height() / 2)); }

// A key as the user types it: to the widget with the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // The focus is looked up at each call, so a press that follows Tab goes to the widget Tab has
  // just reached.
  QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

// Asks the accessibility interface, as a screen reader does. The answer can say more than the name
// alone: an open folder reads as "src, expanded".
QString readName(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); }

// The browser as its own active window over a project, once the project was read.
class BrowserByKeyboard : public ::testing::Test {
 protected:
  // Write the project's files before calling this, because it returns only when the index has
  // finished reading them. The window must be active, or no widget in it holds the keyboard focus
  // that press() relies on. It returns void because gtest's ASSERT macros need that.
  void open() {
    view = std::make_unique<FileBrowserView>("Demo", project.rootText(), workspace);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ASSERT_TRUE(waitFor([&] { return !view->index().loading(); }));
  }
  // The items' menu open over the browser, or nothing.
  static QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

  // Set before the view is built, so that the texts compared in the tests, such as "src,
  // collapsed", are the English ones.
  test::ScopedLanguage english{"en"};
  BrowsedProject project;
  RecordingWorkspace workspace;
  // Declared last and so destroyed first, while the workspace it reports its calls to and the
  // project folder it shows still exist.
  std::unique_ptr<FileBrowserView> view;
};

}  // namespace

TEST(FileBrowserPresenter, OnlyTabsAndSpacesAtTheEndsMakeNoSearch) {
  EXPECT_FALSE(FileBrowser::searching(""));
  EXPECT_FALSE(FileBrowser::searching(" \t  "));
  // A line break is not trimmed away, so a general white-space trim would fail here.
  EXPECT_TRUE(FileBrowser::searching("\n"));
  EXPECT_EQ(FileBrowser::trimmedQuery("  main.c\t"), "main.c");
}

TEST(FileBrowserPresenter, TheFlatListsAreCappedAndSearchTheWholeRelativePath) {
  // 250 files exceed both limits checked below; the two added ones serve the path and case checks.
  std::vector<FileEntry> files = numbered(250);
  files.push_back(entry("src/app/main.c"));
  files.push_back(entry("README.md"));
  // Without a query 60 of the 252 files are listed. With "file" all 250 numbered ones match and
  // 200 are listed, so a search has its own, larger limit.
  EXPECT_EQ(FileBrowser::flatRows(files, Mode::recent, "").size(), 60u);
  EXPECT_EQ(FileBrowser::flatRows(files, Mode::recent, "file").size(), 200u);
  // The query is trimmed, its case is ignored, and it is matched against the folders too:
  // "src/app" is no part of the name "main.c".
  EXPECT_EQ(names(FileBrowser::flatRows(files, Mode::recent, " SRC/app ")), std::vector<std::string>{"main.c"});
  // The tree lists folders itself; a query shows the flat results in either mode.
  EXPECT_TRUE(FileBrowser::flatRows(files, Mode::tree, "  ").empty());
  EXPECT_EQ(names(FileBrowser::flatRows(files, Mode::tree, "readme")), std::vector<std::string>{"README.md"});
  // A query of blanks counts as none, so the tree stays.
  EXPECT_TRUE(FileBrowser::showsTree(Mode::tree, " "));
  EXPECT_FALSE(FileBrowser::showsTree(Mode::tree, "x"));
  EXPECT_FALSE(FileBrowser::showsTree(Mode::recent, ""));
}

TEST(FileBrowserPresenter, HintsReadingLineAndFooterInBothLanguages) {
  std::vector<FileEntry> none;
  std::vector<FileEntry> some = numbered(3);
  // One state of the browser and what it shows in it. An en or de of nullopt means that no hint
  // appears; reading tells whether the reading line does.
  struct Case {
    const std::vector<FileEntry>* files;
    bool loading;
    Mode mode;
    std::string query;
    std::optional<std::string> en, de;
    bool reading;
  };
  // In these cases the hint and the reading line never appear together: a flat list that is still
  // loading shows the reading line, and a finished one shows a hint only if no row is left. The
  // tree without a query shows neither, even while the index loads. With the files file0.c to
  // file2.c, "zzz" finds nothing and gives the hint, while "file1" finds a row and gives none.
  const Case cases[] = {
      {&none, true, Mode::recent, "", std::nullopt, std::nullopt, true},
      {&none, false, Mode::recent, "", "No files found", "Keine Dateien gefunden", false},
      {&none, false, Mode::tree, "", std::nullopt, std::nullopt, false},
      {&none, true, Mode::tree, "", std::nullopt, std::nullopt, false},
      {&some, true, Mode::tree, "x", std::nullopt, std::nullopt, true},
      {&some, false, Mode::tree, "zzz", "No matching file", "Keine passende Datei", false},
      {&some, false, Mode::recent, "file1", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    // The cases share the same assertions, so the trace tells which one failed.
    SCOPED_TRACE(c.query + (c.loading ? " loading" : "") + (c.mode == Mode::tree ? " tree" : " recent"));
    {
      // The block ends the English setting before the German one begins, so neither overlaps the
      // other within a case.
      test::ScopedLanguage english("en");
      EXPECT_EQ(FileBrowser::emptyHint(*c.files, c.loading, c.mode, c.query), c.en);
    }
    test::ScopedLanguage german("de");
    EXPECT_EQ(FileBrowser::emptyHint(*c.files, c.loading, c.mode, c.query), c.de);
    EXPECT_EQ(FileBrowser::showsReadingLine(c.loading, c.mode, c.query), c.reading);
  }
  test::ScopedLanguage english("en");
  EXPECT_EQ(FileBrowser::footer(true), "Only the first 4000 files searched");
  EXPECT_EQ(FileBrowser::footer(false), "Click opens \u00b7 Right-click: show in file manager, copy path");
  test::ScopedLanguage german("de");
  EXPECT_EQ(FileBrowser::footer(true), "Nur die ersten 4000 Dateien durchsucht");
}

TEST(FileBrowserPresenter, FolderLinesAndInsetsLineUpTheIcons) {
  // A file directly in the project has no folder to name, which is nullopt and not an empty text.
  EXPECT_EQ(FileBrowser::folderLine(entry("README.md")), std::nullopt);
  EXPECT_EQ(FileBrowser::folderLine(entry("src/app/main.c")), "src/app");
  // At depth 2 a file in the tree starts 15 further in than a folder row, 43 against 28, because a
  // folder's icon comes only after its chevron. The tree test below finds the same 43 in a real
  // row.
  EXPECT_EQ(FileBrowser::fileInset(2, false), 43);
  EXPECT_EQ(FileBrowser::fileInset(2, true), 28);
  EXPECT_EQ(FileBrowser::folderInset(2), 28);
  // "Build" stays although ".build" goes, and the entries that remain keep their order.
  std::vector<FileEntry> listing = {entry("node_modules"), entry(".build"), entry("src"), entry("Build")};
  std::vector<std::string> kept;
  for (const FileEntry& e : FileBrowser::withoutSkipped(listing)) kept.push_back(e.name);
  EXPECT_EQ(kept, (std::vector<std::string>{"src", "Build"}));
}

TEST(FileBrowserPresenter, OnlyPlainFilesAndFoldersInsideTheProjectOpen) {
  BrowsedProject project;
  fs::path plain = project.file("src/main.c");
  // Differs from main.c by its execute permission, which is enough for it to be revealed and not
  // opened.
  fs::path script = project.file("run.sh", 1, fs::perms::owner_all);
  // Written without the execute permission, so only its extension can tell it from a plain file.
  fs::path launcher = project.file("tool.desktop");
  fs::path secret = project.outside() / "secret.txt";
  std::ofstream(secret) << "secret";
  fs::create_directories(project.outside() / "elsewhere");
  std::ofstream(project.outside() / "elsewhere/notes.txt") << "notes";
  // The two links lie inside the project but point out of it, one to a file and one to a folder.
  fs::create_symlink(secret, project.root() / "link.txt");
  fs::create_symlink(project.outside() / "elsewhere", project.root() / "away");
  // Opening a pipe for reading blocks until someone writes to it, so the decision has to come from
  // the file's type and not from trying to read it.
  mkfifo((project.root() / "pipe").c_str(), 0600);
  struct Case {
    fs::path path;
    Opening expected;
  };
  // Three outcomes: open for plain files and folders, reveal for items in the project that should
  // not be started, nothing for missing paths and those outside. The last case starts with the
  // project's path as text, yet "src/../../secret.txt" climbs from src to the project and on to
  // the folder around it, so comparing the beginning of the path would let it through.
  const Case cases[] = {
      {plain, Opening::open},
      {project.root() / "src", Opening::open},
      {project.root(), Opening::open},
      {script, Opening::reveal},
      {launcher, Opening::reveal},
      {project.root() / "link.txt", Opening::reveal},  // shown as the link it is, never followed
      {project.root() / "away", Opening::reveal},
      {project.root() / "away/notes.txt", Opening::nothing},  // reached through a link out of the project
      {project.root() / "pipe", Opening::reveal},
      {secret, Opening::nothing},
      {project.root() / "gone.txt", Opening::nothing},
      {project.root() / "src/../../secret.txt", Opening::nothing},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileBrowser::opening(c.path.string(), project.rootText()), c.expected) << c.path;
  // A project folder reached through a link of its own still opens.
  fs::create_symlink(project.root(), project.outside() / "linked-project");
  // The link is the project folder itself here, unlike "away", which is a link within a project
  // and is only revealed.
  EXPECT_EQ(FileBrowser::opening((project.outside() / "linked-project").string(),
                                 (project.outside() / "linked-project").string()),
            Opening::open);
  // Both paths go through the link. If only the file's path were resolved, it would seem to lie
  // outside the project.
  EXPECT_EQ(FileBrowser::opening((project.outside() / "linked-project/src/main.c").string(),
                                 (project.outside() / "linked-project").string()),
            Opening::open);
}

TEST(FileBrowserView, RecentFilesSearchAndTheDisabledPicker) {
  test::ScopedLanguage english("en");
  BrowsedProject project;
  project.file("README.md", 1);
  project.file("src/app/main.c", 5);
  // With an age of 0 this would be the first row if node_modules were not skipped, so the two rows
  // expected below also prove the skipping.
  project.file("node_modules/lib.js", 0);
  RecordingWorkspace workspace;
  FileBrowserView view("Demo", project.rootText(), workspace);
  // Holds before loading has begun as well: what it rules out is an index that is loading while
  // the reading line is hidden.
  EXPECT_FALSE(view.readingLine()->isHidden() && view.index().loading());
  view.show();
  ASSERT_TRUE(waitFor([&] { return !view.index().loading(); }));
  auto rows = view.flatRows();
  ASSERT_EQ(rows.size(), 2u);
  // The newest comes first: one minute old before five.
  EXPECT_EQ(rows[0]->entry().name, "README.md");
  EXPECT_EQ(rows[1]->entry().relativePath, "src/app/main.c");
  EXPECT_TRUE(view.readingLine()->isHidden());
  EXPECT_TRUE(view.hint()->isHidden());

  FileRow* kept = rows[1];
  // Matches the folder in "src/app/main.c" despite the capitals, and not README.md. The picker is
  // disabled because a search shows the flat results in either mode.
  view.queryField()->setText("APP/");
  EXPECT_FALSE(view.modePicker()->isEnabled());
  ASSERT_EQ(view.flatRows().size(), 1u);
  EXPECT_EQ(view.flatRows()[0], kept);  // the row is kept, not made anew
  view.queryField()->setText("nothing like it");
  EXPECT_TRUE(view.flatRows().empty());
  EXPECT_EQ(view.hint()->text(), "No matching file");
  // Three spaces count as no search, so both rows and the picker come back.
  view.queryField()->setText("   ");
  EXPECT_TRUE(view.modePicker()->isEnabled());
  EXPECT_EQ(view.flatRows().size(), 2u);
  EXPECT_EQ(view.footer()->text(), "Click opens \u00b7 Right-click: show in file manager, copy path");
}

// A pop-up window round the browser, as the card opens it, made to fit a display shorter than it: its list gives up
// the height the window lacks, and the window stays within the display once shown and once the folder was read.
TEST(FileBrowserView, APopUpOfItOnAShortDisplayGivesUpTheHeightOfItsList) {
  BrowsedProject project;
  // Enough rows to overflow the list, so that its scroll bar has to appear once it is shortened.
  for (int i = 1; i <= 40; ++i) project.file("file-" + std::to_string(i) + ".txt", i);
  RecordingWorkspace workspace;
  QWidget popUp(nullptr, Qt::Popup | Qt::FramelessWindowHint);
  auto layout = new QVBoxLayout(&popUp);
  layout->setContentsMargins(0, 0, 0, 0);
  auto view = new FileBrowserView("Demo", project.rootText(), workspace);
  layout->addWidget(view);
  // Gives the window the height its content asks for, which is the measure for everything below.
  popUp.adjustSize();
  const int whole = popUp.height();
  // A display 150 pixels shorter than the window wants to be. Since the list alone gives way,
  // exactly these 150 must be missing from listHeight at the end.
  const QRect display(0, 0, 800, whole - 150);
  WindowPlacement::shortenToFit(popUp, display);
  EXPECT_EQ(popUp.height(), display.height()) << "asked for " << whole;
  popUp.show();
  ASSERT_TRUE(waitFor([&] { return !view->index().loading(); }));
  // Lets pending layout work run after the rows have arrived, since that is when the window could
  // grow again.
  QApplication::processEvents();
  EXPECT_EQ(popUp.height(), display.height());
  auto* list = view->findChild<QScrollArea*>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->height(), FileBrowserView::listHeight - 150);
  EXPECT_TRUE(list->verticalScrollBar()->isVisible()) << "the files below the list's edge cannot be reached";
}

TEST(FileBrowserView, ClicksOpenPlainFilesRevealRunnableOnesAndTheMenuCopies) {
  BrowsedProject project;
  fs::path plain = project.file("notes.txt", 1);
  fs::path script = project.file("build.sh", 2, fs::perms::owner_all);
  RecordingWorkspace workspace;
  FileBrowserView view("Demo", project.rootText(), workspace);
  view.show();
  ASSERT_TRUE(waitFor([&] { return !view.index().loading(); }));
  ASSERT_EQ(view.flatRows().size(), 2u);
  // Row 0 is notes.txt, the newer of the two, and row 1 is build.sh, whose execute permission
  // turns the click into a reveal.
  click(view.flatRows()[0]);
  click(view.flatRows()[1]);
  click(view.folderButton());
  // The FileActions object is gone at the end of this statement, while the actions are triggered
  // after it. The menu must therefore not depend on that object.
  QMenu* menu = FileActions(workspace, project.rootText()).contextMenu(plain.string(), &view);
  ASSERT_EQ(menu->actions().size(), 3);
  for (QAction* action : menu->actions()) action->trigger();
  // The first three calls come from the clicks on the two rows and the folder button, the last
  // three from the menu, whose order is open, reveal, copy.
  EXPECT_EQ(workspace.calls, (std::vector<RecordedCall>{{"open", plain.string()},
                                                        {"reveal", script.string()},
                                                        {"open", project.rootText()},
                                                        {"open", plain.string()},
                                                        {"reveal", plain.string()},
                                                        {"copy", plain.string()}}));
  delete menu;
}

TEST(FileBrowserView, TheTreeListsFoldersFirstWithoutSkippedOrHiddenItemsAndLinesUpIcons) {
  BrowsedProject project;
  project.file("src/app/main.c");
  project.file("src/app/util.c");
  project.file("node_modules/lib.js");
  project.file(".hidden/secret");
  project.file("README.md");
  RecordingWorkspace workspace;
  FileBrowserView view("Demo", project.rootText(), workspace);
  view.show();
  ASSERT_TRUE(waitFor([&] { return !view.index().loading(); }));
  // Segment 0 is the recent list and segment 1 the folders.
  QTest::mouseClick(view.modePicker()->segment(1), Qt::LeftButton);
  EXPECT_EQ(view.mode(), Mode::tree);
  EXPECT_TRUE(view.flatRows().empty());
  EXPECT_TRUE(view.readingLine()->isHidden());
  ASSERT_NE(view.tree(), nullptr);
  // The tree reads its folders itself, apart from the index, so the finished index above does not
  // mean that the tree has its rows.
  ASSERT_TRUE(waitFor([&] { return view.tree()->loaded(); }));
  ASSERT_EQ(view.tree()->folders().size(), 1u);
  EXPECT_EQ(view.tree()->folders()[0]->entry().name, "src");
  ASSERT_EQ(view.tree()->files().size(), 1u);
  EXPECT_EQ(view.tree()->files()[0]->entry().name, "README.md");

  FolderRow* src = view.tree()->folders()[0];
  click(src->line());
  ASSERT_TRUE(src->expanded());
  // A folder's level is loaded once the folder is expanded, so each level needs its own wait
  // before its rows are used.
  ASSERT_TRUE(waitFor([&] { return src->children()->loaded(); }));
  FolderRow* app = src->children()->folders().at(0);
  app->toggle();
  ASSERT_TRUE(waitFor([&] { return app->children()->loaded(); }));
  ASSERT_EQ(app->children()->files().size(), 2u);
  FileRow* deep = app->children()->files()[0];
  EXPECT_EQ(deep->entry().name, "main.c");
  // At depth 2 the file's icon starts where a folder's icon at depth 2 starts, after its chevron.
  EXPECT_EQ(deep->iconInset(), 3 + 43);
  // A folder row built directly at depth 2, to compare its icon with that of main.c, which lies
  // two folders deep: src, then app.
  EXPECT_EQ(FolderRow(FileEntry{"/x", "x", true, std::nullopt, "x"}, 2, FileActions(workspace, "/")).iconInset(),
            deep->iconInset());
  click(src->line());
  EXPECT_FALSE(src->expanded());

  // A search replaces the tree with the flat results; clearing it brings the tree back.
  view.queryField()->setText("util");
  // The tree is gone during a search, so src, app and deep, which came from it, are not used from
  // here on.
  EXPECT_EQ(view.tree(), nullptr);
  EXPECT_EQ(view.flatRows().size(), 1u);
  view.queryField()->setText("");
  EXPECT_NE(view.tree(), nullptr);
}

TEST(FileBrowserView, AnUnreadableFolderShowsNoFilesFoundAndACutScanSaysSo) {
  test::ScopedLanguage english("en");
  RecordingWorkspace workspace;
  {
    // Loading must also end for a folder that does not exist, and the view then looks like that of
    // an empty project.
    FileBrowserView view("Gone", "/nonexistent/project", workspace);
    view.show();
    ASSERT_TRUE(waitFor([&] { return !view.index().loading(); }));
    EXPECT_EQ(view.hint()->text(), "No files found");
    EXPECT_FALSE(view.hint()->isHidden());
  }
  BrowsedProject project;
  // The <= makes one file more than the cap, the smallest number at which the scan is cut. Each
  // stream closes at once, so the files do not pile up as open descriptors.
  for (std::size_t i = 0; i <= FileIndex::cap; ++i) std::ofstream(project.root() / ("f" + std::to_string(i)));
  FileBrowserView view("Big", project.rootText(), workspace);
  view.show();
  ASSERT_TRUE(waitFor([&] { return !view.index().loading(); }));
  EXPECT_EQ(view.flatRows().size(), 60u);
  EXPECT_EQ(view.footer()->text(), "Only the first 4000 files searched");
}

// Tab reaches the mode picker at the chosen mode, each mode reads as a radio button with its title and whether it
// is chosen, an arrow chooses the neighbour, Space and Enter choose the mode the keys reached; while a search runs
// the picker is no stop and keys choose nothing.
TEST_F(BrowserByKeyboard, TheModePickerIsReachedAndChosenByKeys) {
  project.file("README.md");
  open();
  ModePicker* picker = view->modePicker();
  QAbstractButton* recent = picker->segment(0);
  QAbstractButton* folders = picker->segment(1);
  auto reads = [&](QAbstractButton* segment, const char* name, bool chosen) {
    // Role, name and checked state are asked for anew at each call, because the state changes with
    // the mode.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(segment);
    EXPECT_EQ(reader->role(), QAccessible::RadioButton) << name;
    EXPECT_EQ(reader->text(QAccessible::Name), name);
    EXPECT_EQ(reader->state().checked, chosen) << name;
  };
  reads(recent, "Recently changed", true);
  reads(folders, "Folders", false);

  focusByKeyboard(*view->folderButton());
  press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), recent);
  // An arrow moves the choice and the focus together, so the next Tab leaves the picker.
  press(Qt::Key_Right);
  EXPECT_EQ(view->mode(), Mode::tree);
  EXPECT_EQ(QApplication::focusWidget(), folders);
  EXPECT_TRUE(showsFocusRing(*folders));
  reads(recent, "Recently changed", false);
  reads(folders, "Folders", true);
  press(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), view->queryField()) << "the other mode is no stop of its own";
  press(Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), folders) << "back at the chosen mode";
  press(Qt::Key_Left);
  EXPECT_EQ(view->mode(), Mode::recent);

  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
    // Arrow keys keep the focus on the chosen mode. To have the two differ, the focus is put on
    // one mode and the other is then chosen from code.
    focusByKeyboard(*recent);
    view->setMode(Mode::tree);  // chosen elsewhere while the keys rest on the other mode
    press(key);
    EXPECT_EQ(view->mode(), Mode::recent) << "key " << key;
  }

  view->queryField()->setText("read");
  std::vector<QWidget*> stops = tabStops(*view);
  EXPECT_EQ(std::count_if(stops.begin(), stops.end(), [&](QWidget* stop) { return picker->isAncestorOf(stop); }), 0);
  // Sent straight to the segment, past the focus it can no longer get. Without the search this key
  // would choose the folders.
  QTest::keyClick(recent, Qt::Key_Right);
  EXPECT_EQ(view->mode(), Mode::recent);
}

// Each file is a stop, in the list's order after the search field, read by its name and drawn with the focus ring;
// Enter and Space open it; Shift+F10 and the menu key offer its menu under it. The list itself is no stop, empty or
// not, and scrolls to the row Tab reaches.
TEST_F(BrowserByKeyboard, FileRowsAreStopsThatOpenAndOfferTheirMenuByKeys) {
  // The ages run with the numbers, so the row order is known, and 40 files stay under the 60 the
  // recent list shows.
  for (int i = 1; i <= 40; ++i) project.file("file-" + std::to_string(i) + ".txt", i);
  open();
  std::vector<FileRow*> rows = view->flatRows();
  ASSERT_EQ(rows.size(), 40u);
  // Of the picker only the chosen segment is a stop. The list's scroll area is missing here on
  // purpose, as it must not take the focus itself.
  std::vector<QWidget*> expected{view->folderButton(), view->modePicker()->segment(0), view->queryField()};
  expected.insert(expected.end(), rows.begin(), rows.end());
  EXPECT_EQ(tabStops(*view), expected);
  for (FileRow* row : rows) EXPECT_EQ(readName(row), QString::fromStdString(row->entry().name));

  focusByKeyboard(*view->queryField());
  press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), rows[0]);
  QImage drawn = rows[0]->grab().toImage();
  // Samples the second pixel from the left at half height, where the ring runs down the row's edge
  // in the theme's link colour.
  EXPECT_EQ(drawn.pixelColor(1, drawn.height() / 2), Theme::of(rows[0]).link) << "the focus ring";
  press(Qt::Key_Return);
  press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), rows[1]);
  press(Qt::Key_Space);
  EXPECT_EQ(workspace.calls,
            (std::vector<RecordedCall>{{"open", rows[0]->entry().path}, {"open", rows[1]->entry().path}}));

  // Shift+Tab from the first stop goes round to the last row, far below the list's edge.
  auto* list = view->findChild<QScrollArea*>();
  focusByKeyboard(*view->folderButton());
  press(Qt::Key_Backtab);
  ASSERT_EQ(QApplication::focusWidget(), rows.back());
  QRect shown = list->viewport()->rect();
  // The row's rectangle is moved into the viewport's coordinates and must fit completely, so a row
  // that is only partly visible fails.
  EXPECT_TRUE(shown.contains(QRect(rows.back()->mapTo(list->viewport(), QPoint(0, 0)), rows.back()->size())))
      << "scrolled to " << list->verticalScrollBar()->value();

  struct MenuKey {
    const char* name;
    std::function<void(QWidget*)> press;
  };
  for (const MenuKey& key : {MenuKey{"Shift+F10", [](QWidget*) { press(Qt::Key_F10, Qt::ShiftModifier); }},
                             MenuKey{"menu key", [](QWidget* row) {
                                       // The platform sends the menu key to the focus as a context menu event.
                                       QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
                                       QApplication::sendEvent(row, &event);
                                     }}}) {
    SCOPED_TRACE(key.name);
    // Drops the calls of the steps before, so that each way to the menu is compared with its own
    // single call.
    workspace.calls.clear();
    focusByKeyboard(*rows[2]);
    key.press(rows[2]);
    // The menu has to open without blocking: with exec() the key press above would return only
    // after the menu had closed, and there would be none to find here.
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    QRect row(rows[2]->mapToGlobal(QPoint(0, 0)), rows[2]->size());
    // QRect::bottom() is the last row of pixels inside the rectangle, so a menu directly beneath
    // starts one further down; the 2 allows for that.
    EXPECT_LE(std::abs(menu->y() - row.bottom()), 2) << "under the row";
    EXPECT_LE(std::abs(menu->x() - row.left()), 2);
    menu->actions()[2]->trigger();
    // Closed before the next round, so that openMenu() cannot find this menu again.
    menu->close();
    EXPECT_EQ(workspace.calls, (std::vector<RecordedCall>{{"copy", rows[2]->entry().path}}));
  }

  view->queryField()->setText("nothing like it");
  ASSERT_TRUE(view->flatRows().empty());
  // With no rows left and the picker disabled by the search, two stops remain.
  EXPECT_EQ(tabStops(*view), (std::vector<QWidget*>{view->folderButton(), view->queryField()}));
}

// A folder is a stop read by its name and whether it is open; Enter opens it and Tab goes on into its rows, Space
// closes it again, and Shift+F10 offers the folder's menu.
TEST_F(BrowserByKeyboard, FolderRowsOpenAndCloseByKeys) {
  project.file("src/main.c");
  project.file("README.md");
  open();
  view->setMode(Mode::tree);
  ASSERT_TRUE(waitFor([&] { return view->tree()->loaded(); }));
  FolderRow* src = folderNamed(view->tree(), "src");
  // Being loaded is not yet being visible, and Tab skips a widget that is not shown.
  ASSERT_TRUE(waitFor([&] { return src->isVisible(); }));
  EXPECT_EQ(readName(src->line()), "src, collapsed");

  focusByKeyboard(*view->queryField());
  press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), src->line());
  press(Qt::Key_Return);
  ASSERT_TRUE(src->expanded());
  EXPECT_EQ(readName(src->line()), "src, expanded");
  ASSERT_TRUE(waitFor([&] { return src->children()->loaded() && src->children()->files().at(0)->isVisible(); }));
  press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), src->children()->files().at(0)) << "the folder's own rows come next";
  EXPECT_EQ(readName(QApplication::focusWidget()), "main.c");
  press(Qt::Key_Tab);
  // After the open folder's rows comes the file beside the folder, so the stops follow the order
  // on the screen.
  EXPECT_EQ(QApplication::focusWidget(), view->tree()->files().at(0));

  focusByKeyboard(*src->line());
  press(Qt::Key_Space);
  EXPECT_FALSE(src->expanded());
  EXPECT_EQ(readName(src->line()), "src, collapsed");
  {
    // The folder is opened again under German, so the state read aloud must follow the current
    // language. It stays open and focused for the menu key below.
    test::ScopedLanguage german("de");
    press(Qt::Key_Space);
    EXPECT_EQ(readName(src->line()), "src, aufgeklappt");
  }

  press(Qt::Key_F10, Qt::ShiftModifier);
  QMenu* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  menu->actions()[0]->trigger();
  menu->close();
  EXPECT_EQ(workspace.calls, (std::vector<RecordedCall>{{"open", (project.root() / "src").string()}}));
}

// The desktop's handler gets the path as its one argument, whatever the path holds.
TEST(DesktopWorkspace, OpensWithXdgOpenAsArgvAndRevealsTheFolderWithoutAFileManager) {
  test::TempHome home;
  fs::path bin = home.path() / "bin";
  fs::create_directories(bin);
  fs::path log = home.path() / "opened.log";
  {
    std::ofstream script(bin / "xdg-open");
    // This script takes the place of xdg-open and logs the number of arguments, then each
    // argument, all followed by a bar. printf repeats its format for each argument, so a path
    // handed over whole gives "1|path|".
    script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '" << log.string() << "'\necho >> '" << log.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  test::ScopedEnv env;
  // Put in front of the existing PATH, so the script is found before an installed xdg-open.
  env.set("PATH", bin.string() + ":" + std::getenv("PATH"));
  // A space, a command substitution and a semicolon: a shell would split or run parts of this
  // name, and the log would not show it unchanged as one argument.
  std::string tricky = (home.path() / "a file $(touch pwned); x.txt").string();
  Workspace::desktop().open(tricky);
  ASSERT_TRUE(test::eventually([&] { return fs::exists(log); }));
  // The script writes its line in two steps, the text and then the line break, so the file's
  // existence alone could catch it half written. The wait is for the complete content.
  EXPECT_TRUE(test::eventually([&] { return home.read("opened.log") == "1|" + tricky + "|\n"; }))
      << home.read("opened.log");
  EXPECT_FALSE(fs::exists(home.path() / "pwned"));

  // The script appends, so the line from open() must go before the next exact comparison.
  fs::remove(log);
  // With no file manager to mark the item, its parent folder is opened, which is why the log names
  // "folder" and not "item.txt".
  Workspace::desktop().reveal((home.path() / "folder/item.txt").string());
  EXPECT_TRUE(waitFor([&] {
    return fs::exists(log) && home.read("opened.log") == "1|" + (home.path() / "folder").string() + "|\n";
  })) << (fs::exists(log) ? home.read("opened.log") : "");
}

TEST(Gallery, FileBrowser) {
  BrowsedProject project;
  project.file("README.md", 3);
  project.file("Sources/App/main.cpp", 12);
  project.file("Sources/App/PanelController.cpp", 45);
  project.file("Sources/Views/FileBrowser.cpp", 2);
  project.file("Sources/Views/a-very-long-file-name-that-does-not-fit-into-the-row-at-all.hpp", 90);
  // The ages step through the units: 26 hours here, nine days for the script below.
  project.file("docs/plan.md", 60 * 26);
  project.file("scripts/install-deps", 60 * 24 * 9, fs::perms::owner_all);
  RecordingWorkspace workspace;
  // Returns the function that builds the view for a variant. It runs after build() has returned,
  // so mode and query are captured by value; the project and the workspace outlive it and are
  // taken by reference.
  auto build = [&](Mode mode, std::string query) {
    return [&, mode, query](const test::Variant&) -> std::unique_ptr<QWidget> {
      auto view = std::make_unique<FileBrowserView>("dunmerrow-murvo", project.rootText(), workspace);
      // Started by hand, because the view has not been shown yet at this point.
      view->index().load();
      waitFor([&] { return !view->index().loading(); });
      view->setMode(mode);
      view->queryField()->setText(QString::fromStdString(query));
      // There is no tree in the recent list or during a search, so folders are opened only for the
      // plain tree picture. Each level is awaited before the next folder is looked up, as
      // folderNamed() throws if it is not there.
      if (view->tree()) {
        waitFor([&] { return view->tree()->loaded(); });
        FolderRow* sources = folderNamed(view->tree(), "Sources");
        sources->toggle();
        waitFor([&] { return sources->children()->loaded(); });
        FolderRow* views = folderNamed(sources->children(), "Views");
        views->toggle();
        waitFor([&] { return views->children()->loaded(); });
      }
      return view;
    };
  };
  // The third picture is taken in tree mode, yet its query gives the flat results: "app" finds the
  // two files in Sources/App by their folder.
  for (const auto& [name, mode, query] :
       {std::tuple{"file-browser-recent", Mode::recent, ""}, std::tuple{"file-browser-tree", Mode::tree, ""},
        std::tuple{"file-browser-search", Mode::tree, "app"}})
    EXPECT_TRUE(fs::exists(test::gallery(name, build(mode, query))));
}
