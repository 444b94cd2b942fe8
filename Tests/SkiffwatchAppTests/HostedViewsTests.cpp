// The application's panel and flyout over a fixture home, in this process: they host the panel's own views,
// offer the application's menu when the desktop has no tray, and place and hide the flyout as the model asks;
// the kept windows follow a change of language and close on Escape and Ctrl+W, and the harness shows the settings
// sections in windows of their own; the about window and the assistant follow a change of appearance and name their
// logo, and the menu names its keys in the interface language.
#include <QAccessible>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include "FixtureHome.hpp"
#include "Skiffwatch/App/AppDelegate.hpp"
#include "Skiffwatch/App/Appearance.hpp"
#include "Skiffwatch/App/PanelController.hpp"
#include "Skiffwatch/App/SnapshotHarness.hpp"
#include "Skiffwatch/App/WayfellPanel.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Settings/ServerSettingsSection.hpp"
#include "Skiffwatch/Views/Strip/FlyoutView.hpp"
#include "Skiffwatch/Views/Strip/NarrowView.hpp"
#include "Skiffwatch/Views/Toolbar/Toolbar.hpp"
#include "Skiffwatch/Views/Wide/WideHeader.hpp"
#include "Skiffwatch/Views/Wide/WideView.hpp"
#include "Support/AnimationClock.hpp"
#include "Support/ScopedLanguage.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

class HostedViews : public ::testing::Test, public test::FixtureHome {
 protected:
  void SetUp() override {
    env.set("WAYFELL_DEMO", "1");
    env.set("WAYFELL_TEST_END", std::nullopt);
    delegate = std::make_unique<AppDelegate>(options());
    delegate->launch();
    settle(delegate->model());
    QApplication::processEvents();
  }
  // Views that a change replaced (the settings form rebuilt in another language) are deleted at a later turn of
  // the event loop; they must go before the model they watch, which goes with the delegate.
  void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  RootView* rootView() { return qobject_cast<RootView*>(delegate->panel().panel().content()); }
  std::string path(const std::string& name) const { return root() + "/" + name; }

  test::ScopedLanguage english{"en"};
  std::unique_ptr<AppDelegate> delegate;
};

std::vector<std::string> texts(const std::vector<TextLabel*>& labels) {
  std::vector<std::string> out;
  for (auto* label : labels) out.push_back(label->text().toStdString());
  return out;
}

TEST_F(HostedViews, ThePanelShowsTheRootViewWithTheHomesProjects) {
  ASSERT_NE(rootView(), nullptr);
  ASSERT_NE(rootView()->wide(), nullptr);
  EXPECT_EQ(texts(rootView()->wide()->header()->counts()),
            (std::vector<std::string>{"3 approval", "2 working", "4 paused"}));
  delegate->model().panel().setMode(PanelMode::narrow);
  ASSERT_NE(rootView()->narrow(), nullptr);
  EXPECT_EQ(rootView()->narrow()->tiles().size(), 5u);
  EXPECT_EQ(rootView()->narrow()->counter()->text(), "3");
}

TEST_F(HostedViews, TheStripShrinksTowardsTheWidePanelsEdgeEvenWhenItsContentChangesMeanwhile) {
  WayfellPanel& panel = delegate->panel().panel();
  QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Docked right and taller than the strip will be, so the refit below has a height to change.
  QRect wide(screen.right() + 1 - 420, screen.top(), 420, screen.height());
  panel.setGeometry(wide);
  QApplication::processEvents();
  test::AnimationClock clock;
  delegate->model().panel().setMode(PanelMode::narrow);
  // The change of mode starts once the event loop got to it; from then on each step of the clock takes it a
  // little further, never the whole way.
  ASSERT_TRUE(test::runEventsUntil(
      [&] {
        clock.advance(20ms);
        return panel.width() < wide.width();
      },
      30s))
      << "the change of mode did not start";
  ASSERT_GT(panel.width(), 56) << "halfway through the change of mode";
  // The content changes halfway through the animation: the strip must not jump to the momentary left edge.
  delegate->panel().fitNarrowHeight();
  EXPECT_EQ(panel.geometry().right(), wide.right());
  clock.advance(1s);
  ASSERT_EQ(panel.width(), 56);
  QApplication::processEvents();
  EXPECT_EQ(panel.geometry().right(), wide.right());
  EXPECT_EQ(panel.y(), wide.y());
}

TEST_F(HostedViews, WithoutATrayTheToolbarOpensTheApplicationsMenu) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "a tray shows the menu here";
  ToolButton* button = rootView()->wide()->toolbar()->button(ToolCommand::menu);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  QMenu* shown = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(window); menu && menu->isVisible()) shown = menu;
  ASSERT_NE(shown, nullptr);
  ASSERT_FALSE(shown->actions().isEmpty());
  EXPECT_EQ(shown->actions().front()->text(), "About dunmerrow Murvo");
  EXPECT_EQ(shown->actions().back()->text(), "Quit dunmerrow Murvo");
  shown->close();
}

TEST_F(HostedViews, TheFlyoutShowsTheHoveredProjectBesideTheStripUntilTheModelClearsIt) {
  AppModel& model = delegate->model();
  model.panel().setMode(PanelMode::narrow);
  QApplication::processEvents();
  model.panel().flyoutAnchor = Rect{8, 120, 40, 40};
  model.panel().setFlyout(path("ask-b"));
  QApplication::processEvents();
  QWidget* flyout = delegate->panel().flyout();
  ASSERT_NE(flyout, nullptr);
  ASSERT_TRUE(flyout->isVisible());
  auto* card = flyout->findChild<FlyoutView*>();
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->card()->isVisible());
  EXPECT_EQ(flyout->width(), FlyoutView::cardWidth);
  // 8 beside the strip on the side away from its edge, its top 6 above the tile's.
  QRect strip = delegate->panel().panel().geometry();
  if (model.panel().dockedLeft()) {
    EXPECT_EQ(flyout->x(), strip.right() + 1 + 8);
  } else {
    EXPECT_EQ(flyout->geometry().right() + 1, strip.x() - 8);
  }
  EXPECT_EQ(flyout->y(), strip.y() + 120 - 6);

  // Hovered, it stays past the quarter second; once the pointer left it goes.
  model.panel().flyoutHovered = true;
  model.panel().scheduleFlyoutHide();
  EXPECT_TRUE(test::runEventsThroughout([&] { return flyout->isVisible(); }, 400ms));
  model.panel().flyoutHovered = false;
  model.panel().scheduleFlyoutHide();
  EXPECT_TRUE(test::waitUntil([&] { return !flyout->isVisible(); }));

  // Back in the wide panel no flyout shows, whatever the model holds.
  model.panel().setFlyout(path("ask-b"));
  model.panel().setMode(PanelMode::wide);
  QApplication::processEvents();
  EXPECT_FALSE(flyout->isVisible());
}

// A window manager reparenting a window that was just shown reports it at (0,0) for a moment, and the strip's
// content may change meanwhile: neither the docking side nor the strip's frame may follow that passing frame.
TEST_F(HostedViews, AStripShownWhileTheManagerReportsAPassingFrameDocksWhereItWasPlaced) {
  WayfellPanel& panel = delegate->panel().panel();
  AppModel& model = delegate->model();
  panel.hide();
  QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QRect wide(screen.right() + 1 - 420, screen.top() + 40, 420, 600);
  panel.setGeometry(wide);
  model.panel().setMode(PanelMode::narrow);
  ASSERT_TRUE(test::waitUntil([&] { return panel.width() == 56; }));
  QRect docked = panel.geometry();
  ASSERT_EQ(docked.right(), wide.right());

  delegate->panel().showPanel();
  panel.move(0, 0);  // what Qt reports while the manager reparents the window
  delegate->panel().fitNarrowHeight();
  bool placed = test::waitUntil(
      [&] { return panel.windowHandle()->isExposed() && panel.geometry().topLeft() == docked.topLeft(); }, 5s);
  EXPECT_TRUE(placed) << "at " << panel.x() << "," << panel.y() << " instead of " << docked.x() << "," << docked.y();
  EXPECT_FALSE(model.panel().dockedLeft());
}

// The flyout's window as high as a card made afresh for the same content, whatever it showed before, shown or
// hidden in between; the paused group's button inside it.
TEST_F(HostedViews, TheFlyoutWindowTakesTheHeightOfWhatItShowsNow) {
  AppModel& model = delegate->model();
  model.panel().setMode(PanelMode::narrow);
  QApplication::processEvents();
  model.panel().flyoutAnchor = Rect{8, 60, 40, 40};
  auto shows = [&](const std::string& flyout) {
    model.panel().setFlyout(flyout);
    FlyoutView fresh(model.parts());
    fresh.ensurePolished();
    int wanted = fresh.heightForWidth(FlyoutView::cardWidth);
    bool followed = test::waitUntil(
        [&] {
          QWidget* window = delegate->panel().flyout();
          return window && window->isVisible() && window->height() == wanted;
        },
        5s);
    QWidget* window = delegate->panel().flyout();
    EXPECT_TRUE(followed) << flyout << ": " << (window ? window->height() : -1) << " instead of " << wanted;
    return window;
  };
  shows(path("ask-a"));
  QWidget* window = shows("__paused");
  ASSERT_NE(window, nullptr);
  auto* group = window->findChild<PausedGroup*>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->rowCount(), 4);
  PillButton* all = group->findChild<PillButton*>();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->mapTo(window, QPoint(0, all->height())).y(), window->height() - 14);
  shows(path("paused-a"));
  shows(path("ask-a"));
  model.panel().setFlyout(std::nullopt);  // hidden, and another card next time
  QApplication::processEvents();
  shows(path("busy-b"));
}

TEST_F(HostedViews, TheAboutWindowAndTheKeptWindowsFollowAChangeOfLanguage) {
  delegate->showSettings();
  delegate->showAbout();
  QWidget* about = delegate->windows().aboutWindow();
  ASSERT_NE(about, nullptr);
  auto texts = [&] {
    QString all;
    for (QLabel* label : about->findChildren<QLabel*>()) all += label->text();
    return all;
  };
  EXPECT_EQ(about->windowTitle(), "About dunmerrow Murvo");
  EXPECT_TRUE(texts().contains("All Claude Code sessions at a glance.")) << texts().toStdString();

  // The language as the settings window changes it: through the model's configuration.
  AppModel& model = delegate->model();
  WayfellConfig german = model.settings().config();
  german.language = "de";
  model.settings().setConfig(german);
  ASSERT_TRUE(test::waitUntil([&] { return about->windowTitle() == "Über dunmerrow Murvo"; }));
  EXPECT_TRUE(texts().contains("Alle Claude-Code-Sessions im Blick.")) << texts().toStdString();
  EXPECT_FALSE(texts().contains("All Claude Code sessions")) << texts().toStdString();
  EXPECT_EQ(delegate->windows().settingsWindow()->windowTitle(), "dunmerrow Murvo \u2013 Einstellungen");
}

// The about window's link is reached by Tab as it is by the pointer: the focus goes to the credits at their link.
TEST_F(HostedViews, TabReachesTheAboutWindowsLink) {
  // The setup assistant of this unfinished set-up comes half a second after the start and takes the keys: the
  // about window is opened after it, as a user would open it.
  ASSERT_TRUE(test::waitUntil([&] {
    QWidget* assistant = delegate->windows().onboardingWindow();
    return assistant && assistant->isVisible();
  }));
  delegate->showAbout();
  QWidget* about = delegate->windows().aboutWindow();
  ASSERT_NE(about, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(about));
  QLabel* credits = nullptr;
  for (QLabel* label : about->findChildren<QLabel*>())
    if (label->text().contains("href")) credits = label;
  ASSERT_NE(credits, nullptr);
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : about, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), credits);
  EXPECT_EQ(credits->selectedText(), "murvo.invalid");
}

// Escape and Ctrl+W close the about window and the assistant as their close buttons do: the window goes, kept for
// the next opening, and the keyboard goes back to the settings they were opened from; the settings, closed the same
// way, give it back to the panel. Closing the assistant leaves the set-up unfinished.
TEST_F(HostedViews, EscapeOrCtrlWClosesTheKeptWindowsAndGivesTheKeyboardBackToTheirOpener) {
  AppWindows& windows = delegate->windows();
  // The assistant of this unfinished set-up opens by itself half a second after the start.
  ASSERT_TRUE(test::waitUntil([&] { return windows.onboardingWindow() && windows.onboardingWindow()->isVisible(); }));
  struct Case {
    const char* name;
    std::function<void()> show;
    std::function<QWidget*()> window;
  };
  const std::vector<Case> cases = {
      {"the about window", [&] { windows.showAbout(); }, [&] { return windows.aboutWindow(); }},
      {"the assistant", [&] { windows.showOnboarding(); }, [&] { return windows.onboardingWindow(); }},
  };
  for (QKeyCombination closing : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL | Qt::Key_W)}) {
    std::string keys = QKeySequence(closing).toString().toStdString();
    windows.showSettings();
    QWidget* settings = windows.settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings)) << keys;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + keys);
      c.show();
      QWidget* window = c.window();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window));
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, closing.key(),
                      closing.keyboardModifiers());
      EXPECT_TRUE(window->isHidden());
      EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == settings; }));
      c.show();
      EXPECT_EQ(c.window(), window) << "opened again, it is the same window";
      ASSERT_TRUE(QTest::qWaitForWindowActive(window));
      window->close();
      ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == settings; }));
    }
    QTest::keyClick(QApplication::focusWidget(), closing.key(), closing.keyboardModifiers());
    EXPECT_TRUE(settings->isHidden()) << keys;
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &delegate->panel().panel(); })) << keys;
  }
  EXPECT_FALSE(delegate->model().settings().config().onboardingDone);
}

// The contrast ratio of two colours, from 1 (alike) to 21 (black on white).
double contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  double lighter = std::max(luminance(a), luminance(b)), darker = std::min(luminance(a), luminance(b));
  return (lighter + 0.05) / (darker + 0.05);
}

// The colour of the opaque pixels of a picture drawn in one ink, or none when it has none.
std::optional<QColor> inkOf(const QImage& picture) {
  QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (QColor pixel = image.pixelColor(x, y); pixel.alpha() == 255) return pixel;
  return std::nullopt;
}

TEST_F(HostedViews, TheAboutWindowAndTheAssistantDrawTheirLogoAndLinkInTheAppearanceChosenNow) {
  SettingsState& settings = delegate->model().settings();
  auto choose = [&](const std::string& appearance) {
    WayfellConfig config = settings.config();
    config.appearance = appearance;
    settings.setConfig(config);
    settings.saveConfig();
    QApplication::processEvents();
  };
  choose("light");
  delegate->showAbout();
  delegate->showOnboarding();
  QWidget* about = delegate->windows().aboutWindow();
  QWidget* assistant = delegate->windows().onboardingWindow();
  ASSERT_TRUE(about && assistant);
  for (const std::string appearance : {"dark", "light", "dark"}) {
    choose(appearance);
    for (QWidget* window : {about, assistant}) {
      auto* logo = window->findChild<QLabel*>("icon");
      ASSERT_NE(logo, nullptr);
      std::optional<QColor> ink = inkOf(logo->pixmap().toImage());
      ASSERT_TRUE(ink) << window->windowTitle().toStdString();
      QColor background = logo->palette().color(QPalette::Window);
      EXPECT_GE(contrast(*ink, background), 4.5)
          << window->windowTitle().toStdString() << " in " << appearance << ": " << ink->name().toStdString() << " on "
          << background.name().toStdString();
    }
    QPalette chosen = appearance == "dark" ? AppearanceSwitch::darkPalette() : AppearanceSwitch::lightPalette();
    QString credits;
    for (QLabel* label : about->findChildren<QLabel*>())
      if (label->text().contains("href")) credits = label->text();
    EXPECT_TRUE(credits.contains(chosen.color(QPalette::Link).name())) << appearance << ": " << credits.toStdString();
  }
}

// The names of the images on show in a window, as a screen reader finds them through QAccessible.
std::vector<std::string> imageNames(QWidget& window) {
  std::vector<std::string> names;
  std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* node) {
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* child = node->child(i);
      if (!child || child->state().invisible) continue;
      if (child->role() == QAccessible::Graphic) names.push_back(child->text(QAccessible::Name).toStdString());
      visit(child);
    }
  };
  visit(QAccessible::queryAccessibleInterface(&window));
  return names;
}

// The logo of the about window and of the assistant reads as the product the window names, not as an unnamed image.
TEST_F(HostedViews, TheAboutWindowAndTheAssistantNameTheirLogo) {
  delegate->showAbout();
  delegate->showOnboarding();
  for (QWidget* window : {delegate->windows().aboutWindow(), delegate->windows().onboardingWindow()}) {
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(imageNames(*window), std::vector<std::string>{"dunmerrow Murvo"}) << window->windowTitle().toStdString();
  }
}

TEST_F(HostedViews, TheMenusShortcutsNameTheirKeysInTheInterfaceLanguage) {
  QAction* quit = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(window); menu && !menu->actions().isEmpty())
      if (menu->actions().back()->text() == "Quit dunmerrow Murvo") quit = menu->actions().back();
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->shortcut().toString(QKeySequence::NativeText), "Ctrl+Q");
  test::ScopedLanguage german("de");
  EXPECT_EQ(quit->shortcut().toString(QKeySequence::NativeText), "Strg+Q");
  EXPECT_EQ(QKeySequence("Ctrl+Shift+F").toString(QKeySequence::NativeText), "Strg+Umschalt+F");
}

TEST_F(HostedViews, TheHarnessShowsTheServerSettingsSectionInASettingsWindowOfItsOwn) {
  SnapshotHarness harness(*delegate);
  harness.showServersDemo();
  QPointer<QWidget> first = harness.serversDemoWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), "dunmerrow Murvo \u2013 Settings");
  EXPECT_EQ(first->width(), 520);
  auto* section = first->findChild<ServerSettingsSection*>();
  ASSERT_NE(section, nullptr);
  EXPECT_TRUE(section->hostField()->isVisibleTo(first));
  EXPECT_TRUE(section->addButton()->isVisibleTo(first));
  // A second call replaces the window.
  harness.showServersDemo();
  EXPECT_NE(harness.serversDemoWindow(), first.data());
  EXPECT_TRUE(test::waitUntil([&] { return first.isNull(); }));
}

}  // namespace
