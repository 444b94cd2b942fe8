// Projects in windows of their own: the stored entries, placement and widths, the content's texts, the window
// manager over a model of a fixture home (detaching, modes, pins, closing after the sessions ended, moving by
// the content, restoring), the card's drag source, the window by keyboard and screen reader while its project
// changes, and PNGs of the three modes.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <filesystem>
#include <functional>

#include "AccessibleNames.hpp"
#include "FixtureHome.hpp"
#include "Skiffwatch/Views/Card/CardActionRow.hpp"
#include "Skiffwatch/Views/Card/ProjectCard.hpp"
#include "Skiffwatch/Views/Card/ReplyField.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Detached/DetachedProjectView.hpp"
#include "Skiffwatch/Views/Detached/DetachedWindows.hpp"
#include "Skiffwatch/Views/Shared/DetachSource.hpp"
#include "Skiffwatch/Views/WorkItems/TodoViews.hpp"
#include "Support/EventLoop.hpp"
#include "Support/PointerEvents.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

ProjectItem detachedProject(std::optional<ProjectStatus> status = std::nullopt,
                            std::vector<SessionItem> sessions = {}) {
  ProjectItem item;
  item.id = item.path = "/code/demo";
  item.name = "demo";
  item.status = std::move(status);
  item.sessions = std::move(sessions);
  return item;
}

ProjectStatus withTodos(int done, int open) {
  ProjectStatus status;
  for (int i = 0; i < done + open; ++i)
    status.todos.push_back(
        TodoItem(i + 1, "todo " + std::to_string(i + 1), i < done ? TodoState::done : TodoState::open, false, {}));
  return status;
}

SessionItem detachedSession(LiveState state, std::optional<Instant> since) {
  SessionItem s;
  s.id = "s-1";
  s.state = state;
  s.since = since;
  return s;
}

}  // namespace

TEST(DetachedEntries, StoredAsAJSONListWithTheFiveKeysInOrder) {
  std::vector<DetachedEntry> entries = {{"/code/a b", DetachedMode::todos, 10.5, 200, true},
                                        {"/code/c", DetachedMode::full, -40, 0, false}};
  std::string stored = Detached::encode(entries);
  EXPECT_EQ(stored.substr(0, 62), R"([{"path":"/code/a b","mode":"todos","x":10.5,"top":200.0,"pinn)");
  EXPECT_EQ(Detached::decode(stored), entries);
  EXPECT_EQ(Detached::decode("[]"), std::vector<DetachedEntry>{});
  for (std::string bad :
       {R"([{"path":"/a","mode":"huge","x":1,"top":2,"pinned":false}])",
        R"([{"path":"/a","mode":"mini","x":1,"top":2}])",
        R"([{"path":"/a","mode":"mini","x":"1","top":2,"pinned":false}])", R"({"path":"/a"})", "not json", ""}) {
    EXPECT_EQ(Detached::decode(bad), std::nullopt) << bad;
  }
  // One bad entry makes the whole list unreadable.
  EXPECT_EQ(Detached::decode(R"([{"path":"/a","mode":"mini","x":1,"top":2,"pinned":false},)"
                             R"({"path":"/b","mode":"wide","x":1,"top":2,"pinned":false}])"),
            std::nullopt);
}

TEST(DetachedPlacement, WidthsDropPointCascadeAndClamping) {
  EXPECT_EQ(Detached::width(DetachedMode::mini), 300);
  EXPECT_EQ(Detached::width(DetachedMode::todos), 320);
  EXPECT_EQ(Detached::width(DetachedMode::full), 360);
  EXPECT_EQ(Detached::width(std::nullopt), 300);
  EXPECT_EQ(Detached::dropTopLeft({500, 400}), QPoint(470, 388));

  QRect panel(1000, 100, 420, 600);  // x 1000 ... 1420
  EXPECT_EQ(Detached::defaultTopLeft(panel, false, 0, 300), QPoint(1000 - 12 - 300, 140));
  EXPECT_EQ(Detached::defaultTopLeft(panel, true, 0, 300), QPoint(1420 + 12, 140));
  EXPECT_EQ(Detached::defaultTopLeft(panel, false, 3, 320), QPoint(1000 - 12 - 320 - 78, 140 + 78));
  EXPECT_EQ(Detached::defaultTopLeft(panel, true, 8, 300), Detached::defaultTopLeft(panel, true, 0, 300));

  std::vector<QRect> screens = {QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 1024)};
  std::optional<QRect> main = screens[0];
  EXPECT_EQ(Detached::clamped(QRect(-50, 980, 300, 60), screens, main), QRect(0, 940, 300, 60));
  EXPECT_EQ(Detached::clamped(QRect(2800, 10, 300, 60), screens, main), QRect(2580, 10, 300, 60));
  EXPECT_EQ(Detached::clamped(QRect(5000, 5000, 300, 60), screens, main), QRect(1300, 940, 300, 60));
  // Larger than the display (a large scale): made as large as the display, on it.
  EXPECT_EQ(Detached::clamped(QRect(100, 100, 2000, 1200), screens, main), QRect(0, 0, 1600, 1000));
  EXPECT_EQ(Detached::clamped(QRect(1700, 50, 300, 1100), screens, main), QRect(1700, 0, 300, 1024));
  EXPECT_EQ(Detached::clamped(QRect(-9, -9, 10, 10), {}, std::nullopt), QRect(-9, -9, 10, 10));
}

TEST(DetachedContent, ModeMetaAndProgressTexts) {
  test::ScopedLanguage english("en");
  auto now = std::chrono::system_clock::now();
  Instant fiveMinutes = std::chrono::floor<std::chrono::milliseconds>(now - 5min);
  EXPECT_EQ(Detached::initialMode(detachedProject()), DetachedMode::mini);
  EXPECT_EQ(Detached::initialMode(detachedProject(ProjectStatus())), DetachedMode::mini);
  EXPECT_EQ(Detached::initialMode(detachedProject(withTodos(0, 1))), DetachedMode::todos);

  EXPECT_EQ(Detached::meta(detachedProject({}, {detachedSession(LiveState::working, fiveMinutes)}), now),
            "working \u00b7 5 min.");
  EXPECT_EQ(Detached::metaColor(detachedProject({}, {detachedSession(LiveState::working, fiveMinutes)})), &Theme::fg3);
  EXPECT_EQ(Detached::meta(detachedProject({}, {detachedSession(LiveState::permission, fiveMinutes)}), now),
            "Approval \u00b7 5 min.");
  EXPECT_EQ(Detached::metaColor(detachedProject({}, {detachedSession(LiveState::permission, fiveMinutes)})),
            &Theme::red);
  EXPECT_EQ(Detached::metaColor(detachedProject({}, {detachedSession(LiveState::waiting, fiveMinutes)})),
            &Theme::orange);
  EXPECT_TRUE(Detached::strongName(detachedProject({}, {detachedSession(LiveState::waiting, fiveMinutes)})));
  EXPECT_FALSE(Detached::strongName(detachedProject({}, {detachedSession(LiveState::working, fiveMinutes)})));
  ProjectItem idle = detachedProject();
  EXPECT_EQ(Detached::meta(idle, now), "");
  idle.lastActivity = fiveMinutes;
  EXPECT_EQ(Detached::meta(idle, now), "5 min. ago");
  {
    test::ScopedLanguage german("de");
    EXPECT_EQ(Detached::meta(detachedProject({}, {detachedSession(LiveState::working, fiveMinutes)}), now),
              "arbeitet \u00b7 5 Min.");
    EXPECT_EQ(Detached::modeTitle(DetachedMode::full), "Voll");
  }

  Detached::ProgressLook todos = Detached::progress(detachedProject(withTodos(3, 4)), DetachedMode::mini);
  EXPECT_EQ(todos.percent, 43);
  EXPECT_EQ(todos.label, "3/7");
  ProjectStatus forty;
  forty.progress = 40;
  EXPECT_EQ(Detached::progress(detachedProject(forty), DetachedMode::todos).label, "40%");
  ProjectStatus steps;
  steps.nextSteps = {"Read [the plan](docs/plan.md) first", "then more"};
  EXPECT_EQ(Detached::progress(detachedProject(steps), DetachedMode::mini).step, "\u2192 Read the plan first");
  EXPECT_EQ(Detached::progress(detachedProject(steps), std::nullopt).step, "\u2192 Read the plan first");
  EXPECT_EQ(Detached::progress(detachedProject(steps), DetachedMode::todos).step, std::nullopt);
  ProjectItem planned = detachedProject();
  planned.fallbackSteps = {"from the plan"};
  EXPECT_EQ(Detached::progress(planned, DetachedMode::mini).step, "\u2192 from the plan");
  EXPECT_EQ(Detached::detachMenuTitle(false), "Detach as window");
  EXPECT_EQ(Detached::detachMenuTitle(true), "Bring window to front");
}

class DetachedWindowsTest : public ::testing::Test, public test::FixtureHome {
 protected:
  void SetUp() override {
    ProjectStatus st = status(busy, ProjectPhase::active);
    st.nextSteps = {"ship the importer"};  // the project stays in the list once its session ended
    for (int i = 0; i < 3; ++i)
      st.todos.push_back(TodoItem(i + 1, "step " + std::to_string(i + 1), TodoState::open, false, {}));
    st.todos[0].state = TodoState::done;
    StatusStore::save(st);
    model = makeDemo();
    windows = makeWindows();
  }

  std::unique_ptr<DetachedWindowManager> makeWindows(bool snapshot = false) {
    DetachedWindowManager::Options options;
    options.preferencesFile = QString::fromStdString((home.path() / "windows.ini").string());
    options.clock = [this] { return now; };
    options.snapshotMode = snapshot;
    auto manager = std::make_unique<DetachedWindowManager>(std::move(options));
    manager->setModel(&model->parts());
    return manager;
  }
  QVariant stored() const {
    QSettings settings(QString::fromStdString((home.path() / "windows.ini").string()), QSettings::IniFormat);
    return settings.value("detachedWindows");
  }
  void endSessionsOf(int pid) {
    std::filesystem::remove(home.path() / ".claude/sessions" / (std::to_string(pid) + ".json"));
    tick(*model);
    for (const ProjectItem& item : model->projects().items())
      if (item.path == busy) {
        ASSERT_TRUE(item.sessions.empty());
      }
  }
  QRect screen() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
  // The window of busy-a in the full mode, with a second session that `endSecondSession` ends.
  DetachedPanel* fullWindowWithTwoSessions() {
    registry(secondSession, "s-busy-a-2", busy, "busy");
    tick(*model);
    windows->detach(busy, std::nullopt);
    windows->setMode(busy, DetachedMode::full);
    return windows->panel(busy);
  }
  void endSecondSession() {
    std::filesystem::remove(home.path() / ".claude/sessions" / (std::to_string(secondSession) + ".json"));
    tick(*model);
  }
  // The keys go to another window, as when a window opens in the running application, which shows it without
  // giving it the keys; the test platform gives them to every window it shows.
  void keysElsewhere() {
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  }

  std::string busy = root() + "/busy-a";  // registered with pid 3990004
  std::string paused = root() + "/paused-a";
  std::chrono::steady_clock::time_point now{};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<DetachedWindowManager> windows;
  test::ScopedLanguage english{"en"};
  QWidget elsewhere;
  static constexpr int secondSession = 3990100;
};

TEST_F(DetachedWindowsTest, DetachingOpensAWindowOfTheModesWidthAndSavesIt) {
  windows->detach(paused, std::nullopt);
  windows->detach(busy, DetachedWindows::Point{500, 400});
  windows->detach("/not/in/the/list", std::nullopt);
  ASSERT_TRUE(windows->isOpen(paused) && windows->isOpen(busy));
  EXPECT_FALSE(windows->isOpen("/not/in/the/list"));
  EXPECT_EQ(windows->panel(paused)->width(), 300);  // no todos: mini
  EXPECT_EQ(windows->entry(paused)->mode, DetachedMode::mini);
  EXPECT_EQ(windows->panel(busy)->width(), 320);  // todos
  EXPECT_EQ(windows->panel(busy)->pos(), QPoint(470, 388));
  EXPECT_EQ(Detached::decode(stored().toByteArray().toStdString()), windows->entries());
  EXPECT_EQ(windows->entries().size(), 2u);

  // Detaching again without a point only brings the window forward; with one it moves there.
  windows->setMode(busy, DetachedMode::full);
  QPoint before = windows->panel(busy)->pos();
  windows->detach(busy, std::nullopt);
  EXPECT_EQ(windows->panel(busy)->pos(), before);
  EXPECT_EQ(windows->entry(busy)->mode, DetachedMode::full);
  EXPECT_EQ(windows->panel(busy)->width(), 360);
  windows->detach(busy, DetachedWindows::Point{300, 300});
  EXPECT_EQ(windows->panel(busy)->pos(), QPoint(270, 288));
  EXPECT_EQ(windows->entry(busy)->x, 270);
  EXPECT_EQ(windows->entry(busy)->top, 288);
  // A drop at the display's corner keeps the window inside it.
  windows->detach(busy, DetachedWindows::Point{screen().right() + 1, screen().bottom() + 1});
  EXPECT_TRUE(screen().contains(windows->panel(busy)->geometry())) << windows->panel(busy)->geometry().x();

  windows->close(busy);
  EXPECT_FALSE(windows->isOpen(busy));
  EXPECT_EQ(Detached::decode(stored().toByteArray().toStdString()),
            (std::vector<DetachedEntry>{*windows->entry(paused)}));
}

TEST_F(DetachedWindowsTest, AClosedWindowGoesWithTheManagerEvenBeforeTheEventLoopTurns) {
  windows->detach(busy, std::nullopt);
  QPointer<DetachedPanel> closed = windows->panel(busy);
  windows->close(busy);
  ASSERT_FALSE(closed.isNull());  // its deletion waits for the event loop, which a test may never turn
  // The window's content refreshes from the model on a timer: it must not outlive the manager and the model.
  windows.reset();
  EXPECT_TRUE(closed.isNull());
}

TEST_F(DetachedWindowsTest, AWindowClosesFifteenSecondsAfterItsSessionsEndedUnlessPinned) {
  windows->detach(busy, std::nullopt);
  windows->detach(paused, std::nullopt);
  windows->tick();
  endSessionsOf(3990004);
  windows->tick();  // first tick without sessions
  now += 14s;
  windows->tick();
  EXPECT_TRUE(windows->isOpen(busy));
  windows->togglePin(busy);
  now += 10s;
  windows->tick();
  EXPECT_TRUE(windows->isOpen(busy));  // pinned
  windows->togglePin(busy);
  windows->tick();
  EXPECT_FALSE(windows->isOpen(busy));
  // A window of a project that never ran stays.
  now += 1h;
  windows->tick();
  EXPECT_TRUE(windows->isOpen(paused));
}

TEST_F(DetachedWindowsTest, RestoredOnceFromThePreferencesAndNotAtAllWhenUnreadable) {
  windows->detach(busy, DetachedWindows::Point{400, 300});
  windows->setMode(busy, DetachedMode::full);
  windows->togglePin(busy);
  std::vector<DetachedEntry> saved = windows->entries();
  windows.reset();

  windows = makeWindows();
  windows->restore();
  ASSERT_TRUE(windows->isOpen(busy));
  EXPECT_EQ(windows->entries(), saved);
  EXPECT_EQ(windows->panel(busy)->geometry().topLeft(), QPoint(370, 288));
  EXPECT_EQ(windows->panel(busy)->width(), 360);
  windows->close(busy);
  windows->restore();  // only the first call restores
  EXPECT_FALSE(windows->isOpen(busy));
  windows.reset();

  QSettings(QString::fromStdString((home.path() / "windows.ini").string()), QSettings::IniFormat)
      .setValue("detachedWindows", QByteArray(R"([{"path":")" + QByteArray::fromStdString(busy) +
                                              R"(","mode":"tiny","x":1,"top":2,"pinned":false}])"));
  windows = makeWindows();
  windows->restore();
  EXPECT_TRUE(windows->entries().empty());
  EXPECT_TRUE(stored().toByteArray().contains("tiny"));  // left as it was

  // The harness's snapshot runs show windows but neither read nor write the preferences.
  windows = makeWindows(true);
  windows->restore();
  windows->detach(paused, std::nullopt);
  EXPECT_TRUE(windows->isOpen(paused));
  EXPECT_TRUE(stored().toByteArray().contains("tiny"));
}

// The window follows the positions the events carry, not where the pointer is when they are handled: a busy
// application handles them late.
TEST_F(DetachedWindowsTest, DraggingTheContentMovesTheWindowAndSnapsItBackOnScreen) {
  windows->detach(paused, DetachedWindows::Point{400, 300});
  DetachedPanel* panel = windows->panel(paused);
  auto* view = panel->findChild<DetachedProjectView*>();
  ASSERT_NE(view, nullptr);
  test::sendMouse(*view, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
  test::sendMouse(*view, QEvent::MouseMove, {160, 130}, Qt::LeftButton);
  EXPECT_EQ(panel->pos(), QPoint(370 + 60, 288 + 30));
  test::sendMouse(*view, QEvent::MouseButtonRelease, {-2000, 130}, Qt::NoButton);
  EXPECT_EQ(panel->pos(), QPoint(screen().left(), 288 + 30));
  EXPECT_EQ(windows->entry(paused)->x, screen().left());
}

TEST_F(DetachedWindowsTest, ACardDroppedOutsideThePanelDetachesAndALongDragNothing) {
  QWidget mainPanel;
  mainPanel.setObjectName("WayfellPanel");
  mainPanel.setGeometry(0, 0, 300, 300);
  mainPanel.show();
  windows->beginDrag(busy);
  EXPECT_TRUE(windows->dragRunning());
  windows->endDrag(busy, {100, 100});  // back on the panel
  QCoreApplication::processEvents();
  EXPECT_FALSE(windows->isOpen(busy));
  windows->beginDrag(busy);
  windows->endDrag(busy, {500, 400});
  QCoreApplication::processEvents();
  ASSERT_TRUE(windows->isOpen(busy));
  EXPECT_EQ(windows->panel(busy)->pos(), QPoint(470, 388));
  // The end of a drag that was never begun (or was given up after a minute) opens nothing.
  windows->endDrag(paused, {600, 400});
  QCoreApplication::processEvents();
  EXPECT_FALSE(windows->isOpen(paused));

  // The card's own drag data and context item.
  std::unique_ptr<QMimeData> data(DetachSource::mimeData(busy));
  EXPECT_EQ(DetachSource::mimeType(), "application/x-org.dunmerrow.murvo.card");
  EXPECT_EQ(data->data(DetachSource::mimeType()).toStdString(), busy);
  QWidget card;
  EXPECT_EQ(DetachSource::attach(card, model->detached(), busy, true), nullptr);  // a card inside a detached window
}

TEST_F(DetachedWindowsTest, TheContentFollowsTheModeHoverAndAProjectLeavingTheList) {
  windows->detach(busy, std::nullopt);
  keysElsewhere();
  auto view = windows->panel(busy)->findChild<DetachedProjectView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->name()->fullText(), "busy-a");
  EXPECT_TRUE(view->meta()->text().startsWith("working \u00b7 "));
  EXPECT_FALSE(view->progressBar()->isHidden());
  EXPECT_EQ(view->progressLabel()->text(), "1/3");
  ASSERT_NE(view->todoList(), nullptr);  // todos mode
  int todosHeight = windows->panel(busy)->height();
  windows->setMode(busy, DetachedMode::mini);
  QCoreApplication::processEvents();
  EXPECT_EQ(view->todoList(), nullptr);
  EXPECT_LT(windows->panel(busy)->height(), todosHeight);
  EXPECT_GE(windows->panel(busy)->height(), Detached::smallestHeight);

  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(view, &enter);
  EXPECT_FALSE(view->controls()->isHidden());
  EXPECT_TRUE(view->meta()->isHidden());
  QTest::mouseClick(view->pinButton(), Qt::LeftButton);
  EXPECT_TRUE(windows->entry(busy)->pinned);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(view, &leave);
  EXPECT_TRUE(view->controls()->isHidden());
  EXPECT_FALSE(view->pinBadge()->isHidden());

  QMenu* menu = view->modeMenu(view);
  QStringList titles;
  for (QAction* action : menu->actions()) titles << action->text();
  EXPECT_EQ(titles, (QStringList{"Mini", "Todos", "Full", "", "Unpin", "Close"}));
  menu->actions()[2]->trigger();
  EXPECT_EQ(windows->entry(busy)->mode, DetachedMode::full);
  delete menu;

  // With 13 todo items the list scrolls at a fixed height.
  ProjectStatus st = *StatusStore::load(ProjectRef{"busy-a", busy});
  while (st.todos.size() < 13) st.todos.push_back(TodoItem(st.todos.size() + 1, "more", TodoState::open, false, {}));
  StatusStore::save(st);
  tick(*model);
  windows->setMode(busy, DetachedMode::todos);
  ASSERT_NE(view->todoScroll(), nullptr);
  EXPECT_EQ(view->todoScroll()->height(), Detached::todoListHeight);

  QTest::mouseClick(view->closeButton(), Qt::LeftButton);
  EXPECT_FALSE(windows->isOpen(busy));
}

// The todos mode edits the list through the section the info well uses; the full mode shows the panel's card,
// as a copy that is no drag source, with the window's controls on its corner.
TEST_F(DetachedWindowsTest, TodosModeEditsTheListAndFullModeShowsTheProjectCard) {
  windows->detach(busy, std::nullopt);
  keysElsewhere();
  auto view = windows->panel(busy)->findChild<DetachedProjectView*>();
  ASSERT_NE(view, nullptr);
  TodoSection* section = view->todoList();
  ASSERT_NE(section, nullptr);
  ASSERT_EQ(section->rows().size(), 3u);
  EXPECT_EQ(view->card(), nullptr);
  int before = windows->panel(busy)->height();
  section->addField()->setText("!ship the fix");
  QTest::keyClick(section->addField(), Qt::Key_Return);
  tick(*model);
  ProjectStatus saved = *StatusStore::load(ProjectRef{"busy-a", busy});
  ASSERT_EQ(saved.todos.size(), 4u);
  EXPECT_EQ(saved.todos.back().text, "ship the fix");
  EXPECT_TRUE(saved.todos.back().important);
  EXPECT_EQ(view->todoList(), section) << "the section stays, with what is typed into it";
  EXPECT_EQ(section->rows().size(), 4u);
  QCoreApplication::processEvents();
  EXPECT_GT(windows->panel(busy)->height(), before) << "the window grows with the list";

  windows->setMode(busy, DetachedMode::full);
  QCoreApplication::processEvents();
  EXPECT_EQ(view->todoList(), nullptr);
  EXPECT_TRUE(view->header()->isHidden());
  ProjectRow* card = view->card();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->item().path, busy);
  EXPECT_EQ(card->name()->fullText(), "busy-a");
  EXPECT_EQ(card->findChild<DetachSource*>(), nullptr);
  EXPECT_GE(windows->panel(busy)->height(), card->sizeHint().height());
  EXPECT_EQ(windows->panel(busy)->width(), 360);

  // The controls lie on the card's top-right corner while the pointer is over the window; a pinned window shows
  // its badge there otherwise.
  CardCornerOverlay* corner = view->cardCorner();
  EXPECT_TRUE(corner->isHidden() || corner->controls()->isHidden());
  test::enter(*view);
  ASSERT_FALSE(corner->isHidden());
  EXPECT_FALSE(corner->controls()->isHidden());
  EXPECT_EQ(corner->geometry().right(), card->geometry().right() - 4);
  EXPECT_EQ(corner->geometry().top(), card->geometry().top() + 4);
  QTest::mouseClick(corner->controls()->pinButton(), Qt::LeftButton);
  EXPECT_TRUE(windows->entry(busy)->pinned);
  test::leave(*view);
  EXPECT_TRUE(corner->controls()->isHidden());
  EXPECT_FALSE(corner->pinBadge()->isHidden());
  EXPECT_EQ(corner->geometry().right(), card->geometry().right() - 8);

  // The card follows the project: a new title from a session shows in it.
  ProjectStatus more = *StatusStore::load(ProjectRef{"busy-a", busy});
  more.title = "Importer, second pass";
  StatusStore::save(more);
  tick(*model);
  EXPECT_EQ(view->card(), card);
  EXPECT_EQ(card->item().status->title, "Importer, second pass");
  windows->setMode(busy, DetachedMode::mini);
  EXPECT_EQ(view->card(), nullptr);
  EXPECT_TRUE(view->cardCorner()->isHidden());
}

// The keys reach a window only once it is the active one; with the pointer elsewhere its controls show then all
// the same, the first of them takes the focus with its ring, Enter opens the mode menu (Escape closes the menu
// alone), and Escape and Ctrl+W close the window as its close button does, handing the keys back to the panel.
TEST_F(DetachedWindowsTest, TheActiveWindowOffersItsControlsToTheKeysAndClosesOnEscapeOrCtrlW) {
  QWidget mainPanel;
  mainPanel.setObjectName("WayfellPanel");
  mainPanel.setGeometry(0, 0, 300, 300);
  mainPanel.show();
  for (QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL | Qt::Key_W)}) {
    SCOPED_TRACE(QKeySequence(keys).toString().toStdString());
    windows->detach(paused, DetachedWindows::Point{400, 300});  // mini: nothing else in it takes the focus
    QCursor::setPos(QPoint(10, 10));  // the window manager's keys bring the window to the front
    DetachedPanel* panel = windows->panel(paused);
    auto* view = panel->findChild<DetachedProjectView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->controls()->isHidden()) << "the controls show before the window has the keyboard";
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    ASSERT_FALSE(view->controls()->isHidden());
    EXPECT_TRUE(view->meta()->isHidden());
    std::vector<QWidget*> stops = tabStops(*panel);
    ASSERT_EQ(stops.size(), 3u);
    ASSERT_EQ(QApplication::focusWidget(), stops[0]);
    EXPECT_TRUE(showsFocusRing(*stops[0]));
    EXPECT_EQ(test::unnamedButtons(*panel), std::vector<std::string>{});
    QTest::keyClick(stops[0], Qt::Key_Return);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Enter opened no mode menu";
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(test::runEventsUntil([] { return !QApplication::activePopupWidget(); }, 5s));
    ASSERT_TRUE(windows->isOpen(paused)) << "the Escape that closed the menu closed the window";
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    ASSERT_EQ(QApplication::focusWidget(), stops[0]);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view->pinButton());
    QTest::keyClick(view->pinButton(), Qt::Key_Space);
    EXPECT_TRUE(windows->entry(paused)->pinned);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view->pinButton())->text(QAccessible::Name).toStdString(),
              Detached::pinHelp(true));
    EXPECT_EQ(QApplication::focusWidget(), view->pinButton());

    QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
    EXPECT_FALSE(windows->isOpen(paused));
    EXPECT_EQ(windows->entry(paused), std::nullopt) << "closed by the keys, the window opens again at the next start";
    EXPECT_TRUE(QTest::qWaitForWindowActive(&mainPanel)) << "the keys went to no window";
  }
}

// Escape in a field of the window that answers it goes to the field, not to the window's close: the card's reply
// field closes itself, the todo field drops what was typed; the next Escape closes the window.
TEST_F(DetachedWindowsTest, EscapeInAFieldThatAnswersItLeavesTheWindowOpen) {
  struct Case {
    const char* field;
    DetachedMode mode;
    std::function<QLineEdit*(DetachedProjectView&)> open;
    std::function<bool()> answered;
  };
  const Case cases[] = {
      {"the card's reply field", DetachedMode::full,
       [](DetachedProjectView& view) {
         QTest::mouseClick(view.card()->actions()->reply(), Qt::LeftButton);
         return view.card()->replyField()->input();
       },
       [&] { return !model->panel().replyOpen(); }},
      {"the todo field", DetachedMode::todos, [](DetachedProjectView& view) { return view.todoList()->addField(); },
       [] { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    windows->detach(busy, std::nullopt);
    windows->setMode(busy, c.mode);
    DetachedPanel* panel = windows->panel(busy);
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    auto* view = panel->findChild<DetachedProjectView*>();
    ASSERT_NE(view, nullptr);
    QLineEdit* field = c.open(*view);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, "half written");
    QTest::keyClick(field, Qt::Key_Escape);
    ASSERT_TRUE(windows->isOpen(busy)) << "the Escape meant for the field closed the window";
    EXPECT_TRUE(c.answered());
    EXPECT_EQ(field->text(), "");
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : panel, Qt::Key_Escape);
    EXPECT_FALSE(windows->isOpen(busy)) << "a second Escape leaves the window open";
  }
}

// In the full mode the window's controls lie on the card's header, over the end of its state and age: in light and
// in dark the plate under them hides that text, which never shows through the symbols.
TEST_F(DetachedWindowsTest, TheControlsOnTheCardsCornerHideTheHeaderBeneathThem) {
  windows->detach(busy, std::nullopt);
  windows->setMode(busy, DetachedMode::full);
  for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    std::string label = scheme == ColorScheme::light ? "light" : "dark";
    auto view = new DetachedProjectView(*windows, busy);
    Themed themed(view, scheme);
    test::render(themed, 1);
    test::enter(*view);
    CardCornerOverlay* corner = view->cardCorner();
    ASSERT_FALSE(corner->controls()->isHidden()) << label;
    TextLabel* meta = view->card()->meta();
    QRect plate(corner->mapTo(&themed, QPoint()), corner->size());
    QRect text(meta->mapTo(&themed, QPoint()), meta->size());
    ASSERT_TRUE(plate.intersects(text)) << label << ": the header's text reaches under the controls";
    QImage over = test::render(themed, 1).copy(plate);
    meta->setText(meta->text() + " · a longer text");
    EXPECT_TRUE(test::render(themed, 1).copy(plate) == over) << label << ": the new text shows through the controls";
  }
}

// The card of the full mode loses the row of a session that ended, and the window as much of its height: no empty
// strip stays below the card.
TEST_F(DetachedWindowsTest, TheWindowFitsTheCardAsASessionEnds) {
  DetachedPanel* panel = fullWindowWithTwoSessions();
  auto fits = [&] { return panel->height() == panel->content()->heightForWidth(panel->width()); };
  ASSERT_TRUE(test::runEventsUntil(fits, 5s));
  int withTwoSessions = panel->height();

  endSecondSession();
  EXPECT_TRUE(test::runEventsUntil([&] { return panel->height() < withTwoSessions && fits(); }, 5s))
      << panel->height() << " high for a content of " << panel->content()->heightForWidth(panel->width());
}

// While the focus is in the window its project changes: the control holding the focus stays, or the focus goes to
// the control at its place (in the card while the card is there), named in the language of the moment.
TEST_F(DetachedWindowsTest, TheFocusKeepsItsPlaceWhileTheProjectAndTheLanguageChange) {
  DetachedPanel* panel = fullWindowWithTwoSessions();
  panel->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
  // The content on show: the one made for the former language waits for the event loop to go.
  auto view = [&]() -> DetachedProjectView* {
    for (auto* each : panel->findChildren<DetachedProjectView*>())
      if (each->isVisibleTo(panel)) return each;
    return nullptr;
  };
  // In the full mode the window's controls lie on the card's corner.
  auto pin = [&] { return view()->cardCorner()->controls()->pinButton(); };
  auto name = [](QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name).toStdString();
  };
  // The last of the card's controls, in the row of its second session, which ends.
  ProjectRow* card = view()->card();
  ASSERT_NE(card, nullptr);
  focusByKeyboard(*tabStops(*card).back());
  endSecondSession();
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_TRUE(card->isAncestorOf(QApplication::focusWidget()))
      << "the focus left the card for " << name(QApplication::focusWidget());
  EXPECT_EQ(QApplication::focusWidget(), tabStops(*card).back());

  focusByKeyboard(*pin());
  endSessionsOf(3990004);  // the card loses its session's buttons
  EXPECT_EQ(QApplication::focusWidget(), pin());

  WayfellConfig config = model->settings().config();
  config.language = "de";
  model->settings().setConfig(config);
  ASSERT_TRUE(test::runEventsUntil([&] { return view() && view()->card(); }, 5s));
  EXPECT_TRUE(test::runEventsUntil([&] { return QApplication::focusWidget() == pin(); }, 5s))
      << "the focus is on " << (QApplication::focusWidget() ? name(QApplication::focusWidget()) : "nothing");
  EXPECT_EQ(name(pin()), "Anpinnen: Fenster bleibt offen, auch wenn die Session endet (für ein Dashboard)");
  EXPECT_EQ(test::unnamedButtons(*panel), std::vector<std::string>{});

  // The project leaves the list: the one control left, the row's close button, takes the focus.
  std::filesystem::remove_all(busy);
  std::filesystem::remove(StatusStore::url(ProjectRef{"busy-a", busy}));
  tick(*model);
  ASSERT_FALSE(view()->missingRow()->isHidden());
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  EXPECT_TRUE(view()->missingRow()->isAncestorOf(focused));
  EXPECT_EQ(name(focused), "Schließen");
}

TEST_F(DetachedWindowsTest, Gallery) {
  windows->detach(busy, std::nullopt);
  windows->detach(paused, std::nullopt);
  windows->togglePin(paused);
  windows->detach(root() + "/ask-a", std::nullopt);
  auto content = [&](const std::string& path, DetachedMode mode) {
    return [&, path, mode](const test::Variant&) -> std::unique_ptr<QWidget> {
      windows->setMode(path, mode);
      return std::make_unique<DetachedProjectView>(*windows, path);
    };
  };
  for (auto [name, path, mode] :
       {std::tuple{"detached-mini", busy, DetachedMode::mini}, std::tuple{"detached-todos", busy, DetachedMode::todos},
        std::tuple{"detached-full", busy, DetachedMode::full},
        std::tuple{"detached-paused-pinned", paused, DetachedMode::mini},
        std::tuple{"detached-approval", root() + "/ask-a", DetachedMode::mini},
        std::tuple{"detached-missing", std::string("/code/gone-project"), DetachedMode::mini}})
    EXPECT_TRUE(std::filesystem::exists(test::gallery(name, content(path, mode))));
}
