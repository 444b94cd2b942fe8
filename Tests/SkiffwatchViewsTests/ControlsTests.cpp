#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

#include <unicode/reldatefmt.h>

#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/FormControls.hpp"
#include "Skiffwatch/Views/Controls/FrameClock.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "Skiffwatch/Views/Controls/WindowAccessibility.hpp"
#include "Skiffwatch/Views/Controls/WindowHandles.hpp"
#include "Skiffwatch/Views/Controls/WindowPlacement.hpp"
#include "Support/EventLoop.hpp"
#include "Support/PointerEvents.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// The rectangle of pixels that are more than half opaque.
QRect opaqueBounds(const QImage& image) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 128) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}

QImage renderAt1(QWidget& widget) { return test::render(widget, 1).convertToFormat(QImage::Format_ARGB32); }

QColor opaque(const QImage& image, int x, int y) { return QColor::fromRgba(image.pixel(x, y)); }

// Equal up to the rounding of partly transparent pixels.
bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

void hover(QWidget& widget) {
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&widget, &enter);
}

std::string icuRelative(double value, URelativeDateTimeUnit unit, const char* locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(icu::Locale(locale), nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE,
                                           status);
  icu::UnicodeString out;
  formatter.formatNumeric(value, unit, out, status);
  std::string text;
  out.toUTF8String(text);
  return text;
}

}  // namespace

TEST(StateGlyph, EachKindDrawsItsMarkCentredInTwelvePoints) {
  const Theme& t = Theme::light();
  {
    StateGlyph paused(GlyphKind::paused, 8);
    EXPECT_EQ(paused.size(), QSize(12, 12));
    QImage image = renderAt1(paused);
    EXPECT_EQ(opaqueBounds(image), QRect(2, 5, 8, 2));
    EXPECT_EQ(opaque(image, 6, 5), t.gray);
  }
  {
    StateGlyph waiting(GlyphKind::waiting, 8);
    QImage image = renderAt1(waiting);
    QRect bounds = opaqueBounds(image);
    EXPECT_GE(bounds.width(), 8);
    EXPECT_LE(bounds.width(), 9);
    EXPECT_EQ(bounds.width(), bounds.height());
    EXPECT_NEAR(bounds.center().x() + 0.5, 6, 0.5);
    EXPECT_EQ(opaque(image, 6, 6), t.orange);
  }
  {
    StateGlyph permission(GlyphKind::permission, 8);
    QImage image = renderAt1(permission);
    QRect bounds = opaqueBounds(image);
    EXPECT_GE(bounds.width(), 10);  // the diamond's diagonal is 8 × √2
    EXPECT_EQ(bounds.width(), bounds.height());
    EXPECT_EQ(opaque(image, 6, 6), t.red);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);  // a diamond, not a square
  }
  for (auto [kind, color] : {std::pair{GlyphKind::others, t.indigo}, std::pair{GlyphKind::working, t.green}}) {
    StateGlyph outline(kind, 8);
    QImage image = renderAt1(outline);
    EXPECT_EQ(qAlpha(image.pixel(6, 6)), 0) << "an outline is hollow";
    EXPECT_TRUE(near(opaque(image, 6, 2), color)) << opaque(image, 6, 2).name().toStdString();
  }
}

TEST(StateGlyph, OnlyTheWorkingRingPulsesAndItStartsAfreshWhenShownAgain) {
  QWidget host;
  auto working = new StateGlyph(GlyphKind::working, 8, &host);
  auto waiting = new StateGlyph(GlyphKind::waiting, 8, &host);
  EXPECT_FALSE(working->pulsing());
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.show();
  EXPECT_TRUE(working->pulsing());
  EXPECT_FALSE(waiting->pulsing());
  working->hide();
  EXPECT_FALSE(working->pulsing());
  working->show();
  EXPECT_TRUE(working->pulsing());
  working->setKind(GlyphKind::paused);
  EXPECT_FALSE(working->pulsing());
  waiting->setKind(GlyphKind::working);
  EXPECT_TRUE(waiting->pulsing());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// What the window holds at a widget's place (the frame clock draws the pulse straight into the window).
QImage inWindow(const QWidget& widget, QPoint at) {
  QWidget* window = widget.window();
  QPoint corner = widget.mapTo(window, at);
  return window->screen()
      ->grabWindow(window->winId(), corner.x(), corner.y(), widget.width(), widget.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}
QImage inWindow(const QWidget& widget) { return inWindow(widget, QPoint()); }

// Counts how often the window's picture of a widget changed, looked at on each turn of the event loop.
struct PictureChanges {
  explicit PictureChanges(const QWidget& widget) : widget(widget), last(inWindow(widget)) {}
  int count() {
    QImage now = inWindow(widget);
    if (now != last) ++changes;
    last = now;
    return changes;
  }
  const QWidget& widget;
  QImage last;
  int changes = 0;
};

// A plain surface of one colour that counts its paints.
class Surface : public QWidget {
 public:
  Surface(QColor color, QWidget* parent = nullptr) : QWidget(parent), color_(color) {}
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter(this).fillRect(rect(), color_);
  }

 private:
  QColor color_;
};

TEST(StateGlyph, ARingOutOfSightIsNotDrawnAndAShownOneOnlyAtVisibleSteps) {
  QScrollArea area;
  auto content = new QWidget;
  content->setFixedSize(100, 2000);
  auto seen = new StateGlyph(GlyphKind::working, 8, content);
  auto scrolledOut = new StateGlyph(GlyphKind::working, 8, content);
  scrolledOut->move(0, 1900);
  area.setWidget(content);
  area.resize(120, 100);
  PaintCounter firstPaint(*seen);
  area.show();
  ASSERT_TRUE(test::runEventsUntil([&] { return firstPaint.paints > 0; }, 20s)) << "the first paint of the window";
  PaintCounter hiddenPaints(*scrolledOut);
  PictureChanges seenDrawn(*seen);
  QElapsedTimer watched;
  watched.start();
  // For a second the scrolled-out ring pulses on without a paint, while the shown one is drawn.
  EXPECT_TRUE(test::runEventsThroughout([&] { return seenDrawn.count() >= 0 && hiddenPaints.paints == 0; }, 1000ms));
  EXPECT_TRUE(test::runEventsUntil([&] { return seenDrawn.count() > 0; }, 30s));
  EXPECT_TRUE(scrolledOut->pulsing());
  EXPECT_EQ(hiddenPaints.paints, 0);
  // At most one frame per eighth of a half pulse of 0.9 s, fewer than one per frame of the shared clock.
  EXPECT_LE(seenDrawn.count(), 8 * (watched.elapsed() / 900 + 1) + 1);
}

// The panel floats on screen all day with its rings pulsing: a frame of the pulse draws the ring alone, over what
// lies behind it, without painting its parents again, and never over a widget stacked above it.
TEST(StateGlyph, APulseFrameDrawsTheRingAloneOverWhatLiesBehindIt) {
  const QColor red(200, 30, 30);
  Surface window(red), veiledWindow(red);
  for (Surface* each : {&window, &veiledWindow}) each->resize(40, 40);
  auto ring = new StateGlyph(GlyphKind::working, 8, &window);
  ring->move(14, 14);
  auto covered = new StateGlyph(GlyphKind::working, 8, &veiledWindow);
  covered->move(14, 14);
  auto veil = new Surface(QColor(0, 0, 255, 100), &veiledWindow);
  veil->setGeometry(14, 14, 12, 12);
  window.show();
  veiledWindow.show();
  ASSERT_TRUE(test::runEventsUntil([&] { return window.paints > 0 && veil->paints > 0; }, 20s))
      << "the first paint of the windows";
  int parentPaints = window.paints;
  QColor veiled = opaque(inWindow(*covered), 0, 0);
  PictureChanges drawn(*ring), drawnUnderTheVeil(*covered);
  EXPECT_TRUE(test::runEventsUntil([&] { return drawn.count() >= 3 && drawnUnderTheVeil.count() >= 3; }, 30s))
      << "the pulse moves on";
  EXPECT_EQ(window.paints, parentPaints) << "no frame repaints the ring's parent";
  EXPECT_EQ(opaque(inWindow(*ring), 0, 0), red) << "the ring is drawn over its parent's colour";
  EXPECT_EQ(opaque(inWindow(*covered), 0, 0), veiled) << "the widget above the other ring stays on top";
}

// Scrolled, a ring is drawn where it is now and nothing is drawn where it was.
TEST(StateGlyph, AScrolledRingIsDrawnWhereItIsNow) {
  const QColor red(200, 30, 30);
  QScrollArea area;
  auto content = new Surface(red);
  content->setFixedSize(100, 400);
  auto ring = new StateGlyph(GlyphKind::working, 8, content);
  ring->move(20, 100);
  area.setWidget(content);
  area.resize(120, 160);
  area.show();
  ASSERT_TRUE(test::runEventsUntil([&] { return content->paints > 0; }, 20s)) << "the first paint of the window";
  PictureChanges before(*ring);
  ASSERT_TRUE(test::runEventsUntil([&] { return before.count() >= 1; }, 30s)) << "the pulse moves on";
  QPoint formerPlace = ring->mapTo(&area, QPoint());

  area.verticalScrollBar()->setValue(40);
  ASSERT_NE(ring->mapTo(&area, QPoint()), formerPlace);
  QImage plain(ring->size(), QImage::Format_RGB32);
  plain.fill(red);
  PictureChanges after(*ring);
  auto formerPlaceIsPlain = [&] { return inWindow(area, formerPlace).copy(QRect(QPoint(), ring->size())) == plain; };
  EXPECT_TRUE(test::runEventsUntil([&] { return after.count() >= 3 || !formerPlaceIsPlain(); }, 30s));
  EXPECT_TRUE(formerPlaceIsPlain());
}

// Where a ring can be seen is kept from frame to frame, and a change beside the ring, not of it or its parents,
// can change it too: a widget that comes over the ring stays on top at every frame after.
TEST(StateGlyph, AWidgetThatComesOverAPulsingRingStaysOnTop) {
  // The veil ends over the ring, shown: it was hidden there, or shown beside the ring.
  struct Case {
    const char* change;
    QPoint from;
    bool shownFirst;
  };
  const Case cases[] = {
      {"shown above the ring", QPoint(14, 14), false},
      {"moved over the ring", QPoint(40, 14), true},
  };
  const QColor red(200, 30, 30), blue(20, 40, 230);
  for (const Case& c : cases) {
    Surface window(red);
    window.resize(60, 40);
    auto ring = new StateGlyph(GlyphKind::working, 8, &window);
    ring->move(14, 14);
    auto veil = new Surface(blue, &window);
    veil->setGeometry(QRect(c.from, QSize(12, 12)));
    veil->setVisible(c.shownFirst);
    window.show();
    ASSERT_TRUE(test::runEventsUntil([&] { return window.paints > 0; }, 20s)) << "the first paint of the window";
    PictureChanges drawn(*ring);
    ASSERT_TRUE(test::runEventsUntil([&] { return drawn.count() >= 2; }, 30s)) << "the pulse moves on";

    veil->move(14, 14);
    veil->show();
    QImage covered(ring->size(), QImage::Format_RGB32);
    covered.fill(blue);
    auto veiled = [&] { return inWindow(*ring) == covered; };
    EXPECT_TRUE(test::runEventsUntil(veiled, 20s)) << c.change;
    // Longer than a step of the pulse (a ninth of 0.9 s): the frames go on under the veil.
    EXPECT_TRUE(test::runEventsThroughout(veiled, 1000ms)) << c.change;
    EXPECT_TRUE(ring->pulsing());
  }
}

// The panel stays open all day: its rings' clock must sleep whenever no working ring can be seen, and wake as
// soon as one is drawn again, with one clock for any number of rings.
TEST(StateGlyph, TheSharedClockRunsOnlyWhileAWorkingRingCanBeSeen) {
  QScrollArea area;
  auto content = new QWidget;
  content->setFixedSize(100, 2000);
  std::vector<StateGlyph*> rings;
  for (int n = 0; n < 3; ++n) {
    rings.push_back(new StateGlyph(GlyphKind::working, 8, content));
    rings.back()->move(0, 20 * n);
  }
  auto waiting = new StateGlyph(GlyphKind::waiting, 8, content);
  waiting->move(0, 1950);
  area.setWidget(content);
  area.resize(120, 100);
  PaintCounter firstPaint(*rings.front());
  area.show();
  ASSERT_TRUE(test::runEventsUntil([&] { return firstPaint.paints > 0; }, 20s)) << "the first paint of the window";
  const FrameClock& clock = FrameClock::instance();
  EXPECT_TRUE(clock.running());

  // Every working ring scrolled away, only the waiting disc in view: the clock stops, the rings keep pulsing.
  area.ensureWidgetVisible(waiting);
  EXPECT_TRUE(test::runEventsUntil([&] { return !clock.running(); }, 30s)) << "the clock stops with no ring seen";
  EXPECT_TRUE(std::all_of(rings.begin(), rings.end(), [](StateGlyph* ring) { return ring->pulsing(); }));
  PaintCounter drawnAgain(*rings.back());
  area.ensureWidgetVisible(rings.back());
  EXPECT_TRUE(test::runEventsUntil([&] { return drawnAgain.paints > 0 && clock.running(); }, 30s))
      << "a ring drawn again wakes the clock";
  // It moves the pulse on from there: the ring is drawn by the clock, without anything else repainting it.
  PictureChanges drawnByTheClock(*rings.back());
  EXPECT_TRUE(test::runEventsUntil([&] { return drawnByTheClock.count() > 0; }, 30s));

  // No working ring left: the clock stops at once; one working again starts it.
  for (StateGlyph* ring : rings) ring->setKind(GlyphKind::paused);
  EXPECT_FALSE(clock.running());
  rings.front()->setKind(GlyphKind::working);
  EXPECT_TRUE(clock.running());
  area.hide();
  EXPECT_FALSE(clock.running()) << "a hidden window stops the clock";
}

TEST(StateGlyph, TheWorkingRingFadesOutAndComesBackWhileShown) {
  QWidget host;
  host.setAttribute(Qt::WA_DontShowOnScreen);
  auto working = new StateGlyph(GlyphKind::working, 8, &host);
  host.show();
  auto strongestAlpha = [&] {
    QImage image = renderAt1(*working);
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
    }
    return strongest;
  };
  EXPECT_GT(strongestAlpha(), 230) << "a ring starts at full strength";
  EXPECT_TRUE(test::runEventsUntil([&] { return strongestAlpha() < 110; }, std::chrono::seconds(20)));
  EXPECT_TRUE(test::runEventsUntil([&] { return strongestAlpha() > 230; }, std::chrono::seconds(20)));
}

// A panel full of rings shows the same few steps at every frame: each step is drawn once for its colour, size and
// pixel scale and copied from then on, however many rings and frames show it.
TEST(StateGlyph, EachStepOfTheRingIsDrawnOnceForAllRingsAndFrames) {
  Surface window(QColor(200, 30, 30));
  window.resize(80, 20);
  std::vector<StateGlyph*> rings;
  for (int n = 0; n < 5; ++n) {
    rings.push_back(new StateGlyph(GlyphKind::working, 8, &window));
    rings.back()->move(2 + 14 * n, 4);
  }
  int drawnBefore = StateGlyph::ringStepsDrawn();
  window.show();
  PictureChanges lastRing(*rings.back());
  ASSERT_TRUE(test::runEventsUntil([&] { return lastRing.count() >= 12; }, 60s)) << "more than a half of a pulse";
  EXPECT_LE(StateGlyph::ringStepsDrawn() - drawnBefore, 9) << "the full ring and the eight steps of a half";
}

// The rings' clock sleeps until the next step of a ring in sight: the moment a step names for the next one is the
// first millisecond at which the ring takes another step, through both halves of two pulses.
TEST(StateGlyph, EachStepOfThePulseSaysWhenTheNextComes) {
  using std::chrono::milliseconds;
  std::set<int> steps;
  for (int ms = 0; ms < 3600; ++ms) {
    StateGlyph::PulseStep now = StateGlyph::pulseAt(milliseconds(ms));
    StateGlyph::PulseStep after = StateGlyph::pulseAt(milliseconds(ms + 1));
    steps.insert(now.step);
    ASSERT_GT(now.next.count(), ms);
    if (after.step != now.step) {
      ASSERT_EQ(now.next.count(), ms + 1) << "at " << ms << " ms";
    } else {
      ASSERT_EQ(after.next, now.next) << "at " << ms << " ms";
    }
  }
  EXPECT_EQ(steps.size(), 9u) << "the full ring and the eight steps of a half";
}

// The drawn steps are kept apart by colour: a ring in the dark scheme is never shown with the light one's green.
TEST(StateGlyph, ARingTakesTheGreenOfItsOwnScheme) {
  for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark, ColorScheme::light}) {
    auto ring = new StateGlyph(GlyphKind::working, 8);
    Themed themed(ring, scheme);
    QImage image = renderAt1(*ring);
    QColor green = Theme::forScheme(scheme).green;
    EXPECT_TRUE(near(opaque(image, 6, 2), green))
        << opaque(image, 6, 2).name().toStdString() << " for " << green.name().toStdString();
  }
}

// Rings started together stay in step: a frame hands every animation the same moment.
TEST(FrameClock, EveryAnimationOfAFrameMovesOnToTheSameMoment) {
  QWidget window;
  window.resize(40, 20);
  QWidget first(&window), second(&window);
  second.move(20, 0);
  std::vector<FrameClock::Time> firstTimes, secondTimes;
  auto record = [](std::vector<FrameClock::Time>& times) {
    return [&times](FrameClock::Time now) {
      times.push_back(now);
      return false;
    };
  };
  window.show();
  FrameClock& clock = FrameClock::instance();
  clock.add(first, record(firstTimes), [](QPainter&) {});
  clock.add(second, record(secondTimes), [](QPainter&) {});
  EXPECT_TRUE(test::runEventsUntil([&] { return std::min(firstTimes.size(), secondTimes.size()) >= 4; }, 30s));
  clock.remove(first);
  clock.remove(second);
  ASSERT_EQ(firstTimes.size(), secondTimes.size()) << "both move on at every frame";
  EXPECT_EQ(firstTimes, secondTimes);
  EXPECT_TRUE(std::is_sorted(firstTimes.begin(), firstTimes.end()) &&
              std::adjacent_find(firstTimes.begin(), firstTimes.end()) == firstTimes.end())
      << "each frame later than the last";
}

// The panel stays open all day: the clock wakes for the frames at which a look that can be seen moves on, never
// for the frames between.
TEST(FrameClock, SleepsUntilALookInSightMovesOn) {
  using namespace std::chrono;
  QWidget window;
  window.resize(20, 20);
  QWidget animated(&window);
  animated.resize(10, 10);
  window.show();
  ASSERT_TRUE(test::runEventsUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 20s));
  constexpr auto stepLength = 700ms;
  FrameClock::Time start = FrameClock::Time::clock::now();
  auto stepAt = [start, stepLength](FrameClock::Time now) { return int((now - start) / stepLength); };
  std::vector<FrameClock::Time> frames;
  FrameClock& clock = FrameClock::instance();
  clock.add(
      animated,
      [&](FrameClock::Time now) {
        frames.push_back(now);
        return stepAt(now);
      },
      [](QPainter&) {}, [&](FrameClock::Time now) { return start + (stepAt(now) + 1) * stepLength; });
  EXPECT_TRUE(test::runEventsUntil([&] { return !frames.empty() && stepAt(frames.back()) >= 3; }, 30s));
  clock.remove(animated);
  for (std::size_t i = 1; i < frames.size(); ++i)
    EXPECT_NE(stepAt(frames[i]), stepAt(frames[i - 1])) << "frame " << i << " came before the look moved on";
}

// A panel holds many more rings than it shows at once: one out of sight is not moved on at the frames until it
// comes into sight.
TEST(FrameClock, OnlyTheLooksInSightMoveOnAtAFrame) {
  QWidget window;
  window.resize(40, 20);
  QWidget seen(&window), away(&window);
  seen.resize(10, 10);
  away.resize(10, 10);
  away.move(100, 0);  // beyond the window's edge
  window.show();
  ASSERT_TRUE(test::runEventsUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 20s));
  int seenFrames = 0, awayFrames = 0;
  FrameClock& clock = FrameClock::instance();
  clock.add(
      seen, [&](FrameClock::Time) { return ++seenFrames; }, [](QPainter&) {});
  clock.add(
      away, [&](FrameClock::Time) { return ++awayFrames; }, [](QPainter&) {});
  EXPECT_TRUE(test::runEventsUntil([&] { return seenFrames >= 4; }, 30s));
  EXPECT_EQ(awayFrames, 0);
  away.move(20, 0);
  EXPECT_TRUE(test::runEventsUntil([&] { return awayFrames >= 2; }, 30s)) << "in sight, it moves on again";
  clock.remove(seen);
  clock.remove(away);
}

// A plain widget or frame reads as a window exactly while it is one. A picker names itself while it is made, before a
// row takes it, and a screen reader that hears the name asks for its interface then: in its window it still reads
// as a part named by its label, not as a window of its own. A part taken out to be a window reads as a window.
TEST(WindowAccessibility, APlainWidgetReadsAsAWindowExactlyWhileItIsOne) {
  installWindowAccessibility();
  auto roleOf = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->role(); };
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* picker = new SegmentedPicker("Language", {{"en", "English"}, {"de", "Deutsch"}}, [](const std::string&) {});
  auto* frame = new QFrame;
  for (QWidget* part : {static_cast<QWidget*>(picker), static_cast<QWidget*>(frame)}) {
    EXPECT_EQ(roleOf(part), QAccessible::Window) << "made without a parent";
    layout->addWidget(part);
  }
  window.show();
  EXPECT_EQ(roleOf(&window), QAccessible::Window);
  EXPECT_EQ(roleOf(picker), QAccessible::Client);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(picker)->text(QAccessible::Name), "Language");
  EXPECT_EQ(roleOf(frame), QAccessible::Border);

  std::unique_ptr<QFrame> taken(frame);
  frame->setParent(nullptr);
  frame->show();
  EXPECT_EQ(roleOf(frame), QAccessible::Window);
}

TEST(IconButton, BackgroundBeatsHoverAndActiveOtherwiseFillShowsThem) {
  const Theme& t = Theme::light();
  IconButton plain(24, new QWidget, {});
  EXPECT_EQ(plain.sizeHint(), QSize(24, 24));
  EXPECT_EQ(qAlpha(renderAt1(plain).pixel(12, 12)), 0);
  plain.setActive(true);
  EXPECT_EQ(qAlpha(renderAt1(plain).pixel(12, 12)), t.fill.alpha());
  plain.setActive(false);
  hover(plain);
  EXPECT_EQ(qAlpha(renderAt1(plain).pixel(12, 12)), t.fill.alpha());

  IconButton colored(28, new QWidget, {});
  colored.setBackground(&Theme::green);
  EXPECT_EQ(opaque(renderAt1(colored), 14, 12), t.green);
  colored.setActive(true);
  hover(colored);
  EXPECT_EQ(opaque(renderAt1(colored), 14, 12), t.green);
}

TEST(IconButton, RunsItsActionOnAClickAnywhereInItsRectangle) {
  int clicks = 0;
  IconButton button(24, new SymbolView("folder", 12, &Theme::fg2), [&] { ++clicks; });
  test::render(button, 1);
  QPoint corner = button.mapToGlobal(QPoint(1, 22));
  test::sendMouse(button, QEvent::MouseButtonPress, corner, Qt::LeftButton);
  test::sendMouse(button, QEvent::MouseButtonRelease, corner, Qt::NoButton);
  EXPECT_EQ(clicks, 1);
}

TEST(PillButton, FilledUnlessSubtleAndSubtleOnlyUnderThePointer) {
  const Theme& t = Theme::light();
  PillButton filled("All in wide mode", false, {});
  EXPECT_EQ(filled.sizeHint().height(), 24);
  QImage rest = renderAt1(filled);
  EXPECT_EQ(qAlpha(rest.pixel(3, 12)), t.fill.alpha());
  hover(filled);
  EXPECT_EQ(qAlpha(renderAt1(filled).pixel(3, 12)), t.fillH.alpha());

  PillButton subtle("Later", true, {});
  EXPECT_EQ(qAlpha(renderAt1(subtle).pixel(3, 12)), 0);
  hover(subtle);
  EXPECT_EQ(qAlpha(renderAt1(subtle).pixel(3, 12)), t.fill.alpha());
}

TEST(Labels, SectionLabelStyleAndColourFollowThePalette) {
  auto label = new SectionLabel("NEEDS YOU");
  auto orange = new SectionLabel("Waiting", &Theme::orange);
  auto content = new QWidget;
  label->setParent(content);
  orange->setParent(content);
  EXPECT_EQ(label->text(), "NEEDS YOU");
  EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 7.5);  // 10 device-independent pixels
  EXPECT_EQ(label->font().weight(), QFont::DemiBold);
  EXPECT_NEAR(label->font().letterSpacing(), 0.6, 1.0 / 64);  // Qt keeps it in 64ths of a pixel
  Themed light(content, ColorScheme::light);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), Theme::light().fg3);
  EXPECT_EQ(orange->palette().color(QPalette::WindowText), Theme::light().orange);

  auto darkContent = new QWidget;
  auto dark = new SectionLabel("Paused", std::nullopt, darkContent);
  Themed darkThemed(darkContent, ColorScheme::dark);
  EXPECT_EQ(dark->palette().color(QPalette::WindowText), Theme::dark().fg3);
}

TEST(Labels, ASectionLabelDrawsTheDotsOfCapitalUmlautsWholeAtOnePixelPerPixel) {
  // The ink of the label's picture against that of its text drawn in the same font and colour with room all
  // around: the dots are a good part of the ink of "ÄÖÜ", and a label that cuts them loses it.
  auto ink = [](const QImage& image) {
    std::int64_t sum = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y));
    return sum;
  };
  SectionLabel label(QString::fromUtf8("\u00c4\u00d6\u00dc"));
  QImage drawn = renderAt1(label);
  QImage free(drawn.width() + 20, drawn.height() * 3, QImage::Format_ARGB32);
  free.fill(Qt::transparent);
  {
    QPainter painter(&free);
    painter.setFont(label.font());
    painter.setPen(label.palette().color(QPalette::WindowText));
    painter.drawText(QPointF(0, drawn.height() * 2), label.text());
  }
  EXPECT_GE(ink(drawn) * 100, ink(free) * 98) << ink(drawn) << " of " << ink(free);
}

TEST(Labels, OutsideTextIsNeverMarkup) {
  TextLabel label("<b>rm -rf</b> <a href=\"x\">here</a>");
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

TEST(Labels, AnElidedTextWithASmallestScaleShrinksBeforeItIsCut) {
  ElidedText text(Qt::ElideRight, 12.5, std::nullopt);
  text.setSmallestScale(0.75);
  text.setFullText("12 h 05 min");
  text.show();
  const qreal size = text.font().pointSizeF();
  const qreal natural = QFontMetricsF(text.font()).horizontalAdvance(text.fullText());
  text.resize(qCeil(natural) + 2, 20);
  EXPECT_EQ(text.text(), text.fullText());
  EXPECT_DOUBLE_EQ(text.shownFont().pointSizeF(), size);
  // A tenth too narrow: smaller, and still whole.
  text.resize(qCeil(natural * 0.9), 20);
  EXPECT_EQ(text.text(), text.fullText());
  EXPECT_LT(text.shownFont().pointSizeF(), size);
  EXPECT_GE(text.shownFont().pointSizeF(), 0.75 * size);
  // Half as wide: three quarters of the size, and cut.
  text.resize(qCeil(natural * 0.5), 20);
  EXPECT_DOUBLE_EQ(text.shownFont().pointSizeF(), 0.75 * size);
  EXPECT_TRUE(text.text().endsWith(QChar(0x2026))) << text.text().toStdString();
}

// Rows set their texts at every refresh; the text shown still follows the width and the font.
TEST(Labels, AnElidedTextIsCutAnewForANewFontOrWidthAlsoWhenItsTextStaysTheSame) {
  ElidedText text(Qt::ElideRight, 12, std::nullopt);
  const QString full = "Continue with the release notes";
  text.setFullText(full);
  text.resize(qCeil(QFontMetricsF(text.font()).horizontalAdvance(full)) + 2, 20);
  text.setFullText(full);
  EXPECT_EQ(text.text(), full);
  const QFont original = text.font();
  QFont larger = original;
  larger.setPointSizeF(24);
  text.setFont(larger);
  EXPECT_TRUE(text.text().endsWith(QChar(0x2026))) << text.text().toStdString();
  text.setFont(original);
  EXPECT_EQ(text.text(), full);
  // Resized while hidden, it hears of its width only when shown: the same text set meanwhile is cut for it.
  text.resize(text.width() / 2, 20);
  text.setFullText(full);
  EXPECT_TRUE(text.text().endsWith(QChar(0x2026))) << text.text().toStdString();
}

TEST(Labels, ALabelInsideAButtonKeepsItsOwnColour) {
  auto label = new TextLabel("Really close 2 windows?", &Theme::onRed);
  auto button = new IconButton(0, label, {});
  Themed light(button, ColorScheme::light);
  EXPECT_EQ(label->palette().color(label->foregroundRole()), Theme::light().onRed);
}

// A relative time has no clock of its own: whoever makes one names the clock it reads.
static_assert(!std::is_constructible_v<RelativeTime, std::optional<std::chrono::system_clock::time_point>>);
static_assert(!std::is_constructible_v<RelativeTime, std::optional<std::chrono::system_clock::time_point>, QWidget*>);

TEST(Labels, RelativeTimeShowsICUsPhraseForTheClocksMoment) {
  auto now = std::chrono::sys_days(std::chrono::year{2026} / 3 / 2) + 10h;
  auto clock = [&now] { return std::chrono::system_clock::time_point(now); };
  for (const char* language : {"en", "de"}) {
    test::ScopedLanguage scoped(language);
    const char* locale = std::string(language) == "en" ? "en_US" : "de_DE";
    RelativeTime none(std::nullopt, clock);
    EXPECT_EQ(none.text(), "");
    RelativeTime recent(now - 5min, clock);
    EXPECT_EQ(recent.text().toStdString(), icuRelative(-5, UDAT_REL_UNIT_MINUTE, locale));
    RelativeTime ahead(now + 2h, clock);
    EXPECT_EQ(ahead.text().toStdString(), icuRelative(0, UDAT_REL_UNIT_SECOND, locale));
    RelativeTime justNow(now - 10s, clock);
    EXPECT_EQ(justNow.text().toStdString(), icuRelative(-10, UDAT_REL_UNIT_SECOND, locale));  // no "just now"

    auto timer = recent.findChild<QTimer*>();
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 30000);
    now += 2h;
    recent.refresh();  // what the timer runs
    EXPECT_EQ(recent.text().toStdString(), icuRelative(-2, UDAT_REL_UNIT_HOUR, locale));
    now -= 2h;
  }
}

TEST(ResizeGrip, TheBottomRightCornerFollowsThePointerAboveTheMinimumAndWithinTheDisplay) {
  const QRect start(100, 100, 300, 200);
  const QSize minimum(200, 150);
  const QRect display(0, 0, 800, 600);
  struct Case {
    QPoint moved;
    std::optional<QRect> area;
    QRect expected;
  };
  const Case cases[] = {
      {{50, 40}, std::nullopt, {100, 100, 350, 240}},
      {{-50, -30}, std::nullopt, {100, 100, 250, 170}},
      {{-400, -400}, std::nullopt, {100, 100, 200, 150}},  // up and left past the minimum: the top-left stays
      {{0, 0}, std::nullopt, start},
      {{50, 40}, display, {100, 100, 350, 240}},
      // Past the display's right and bottom edges: the corner stops on them.
      {{900, 900}, display, {100, 100, 700, 500}},
      {{408, 0}, display, {100, 100, 700, 200}},
      // A desktop panel along the bottom leaves less: the free part bounds it.
      {{0, 900}, QRect(0, 0, 800, 560), {100, 100, 300, 460}},
      // A display too small for the minimum: the minimum wins.
      {{900, 900}, QRect(0, 0, 250, 200), {100, 100, 200, 150}},
  };
  const QPoint mouse(400, 300);
  for (const Case& c : cases)
    EXPECT_EQ(ResizeGrip::resized(start, mouse, mouse + c.moved, minimum, c.area), c.expected)
        << c.moved.x() << "," << c.moved.y();
}

TEST(WindowDrag, AMovedWindowStaysWholeOnTheFreePartOfItsDisplay) {
  const QRect display(0, 0, 800, 560);  // a desktop panel along the bottom
  struct Case {
    QRect frame;
    std::optional<QRect> area;
    QPoint expected;
  };
  const Case cases[] = {
      {{100, 100, 300, 200}, display, {100, 100}},
      {{700, 100, 300, 200}, display, {500, 100}},  // past the right edge
      {{-50, -20, 300, 200}, display, {0, 0}},      // past the left and top edges
      {{100, 500, 300, 200}, display, {100, 360}},  // over the desktop's panel
      {{650, 450, 300, 200}, display, {500, 360}},  // past the corner
      {{200, 100, 900, 600}, display, {0, 0}},      // larger than the display: its top-left corner stays on it
      {{900, 900, 300, 200}, std::nullopt, {900, 900}},
      {{1700, 40, 300, 200}, QRect(1600, 0, 800, 600), {1700, 40}},  // on a second display
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowDrag::keptInside(c.frame, c.area), c.expected) << c.frame.x() << "," << c.frame.y();
}

// Frames with their decorations, on a display of 1600 × 1000 and on one of 960 × 540 (1920 × 1080 at twice the
// scale), with the panel floating at the top right.
TEST(WindowPlacement, AWindowOpensBesideItsOriginClearOfTheFloatingPanelAndTheOthers) {
  namespace P = WindowPlacement;
  const QRect display(0, 0, 1600, 1000), scaled(0, 0, 960, 540);
  const QRect panel(1164, 16, 420, 660), settings(604, 16, 548, 792);
  struct Case {
    const char* what;
    std::optional<QRect> origin;
    QSize size;
    std::vector<QRect> floating, others;
    QRect area, expected;
  };
  const Case cases[] = {
      {"no origin: the middle", std::nullopt, {400, 300}, {panel}, {}, display, {600, 350, 400, 300}},
      {"settings left of the panel", panel, {548, 792}, {panel}, {}, display, settings},
      {"assistant left of the settings", settings, {568, 532}, {panel}, {settings}, display, {24, 16, 568, 532}},
      {"no room on the left: the right", QRect(10, 100, 300, 300), {200, 200}, {}, {}, display, {322, 100, 200, 200}},
      {"about clear of the settings and the assistant: under the panel",
       settings,
       {380, 300},
       {panel},
       {{24, 16, 568, 532}},
       display,
       {1164, 688, 380, 300}},
      {"too small for all: least under the panel, then over the settings",
       QRect(0, 0, 548, 540),
       {568, 532},
       {{524, 16, 420, 510}},
       {},
       scaled,
       {0, 0, 568, 532}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(P::beside(c.origin, c.size, c.floating, c.others, c.area), c.expected) << c.what;
  EXPECT_EQ(P::fitted({540, 760}, scaled, P::assumedDecorations), QSize(540, 540 - 36));
  EXPECT_EQ(P::fitted({540, 760}, display, P::assumedDecorations), QSize(540, 760));
}

TEST(WindowHandles, TheGripResizesAndTheHandleMovesARealWindow) {
  QWidget window(nullptr, Qt::FramelessWindowHint);
  window.setMinimumSize(200, 150);
  auto grip = new ResizeGrip(&window);
  auto handle = new DragHandle(&window);
  handle->setGeometry(0, 0, 300, 30);
  window.setGeometry(100, 100, 300, 200);
  grip->move(288, 188);
  window.show();
  QApplication::processEvents();

  QPoint corner = window.mapToGlobal(QPoint(295, 195));
  test::sendMouse(*grip, QEvent::MouseButtonPress, corner, Qt::LeftButton);
  test::sendMouse(*grip, QEvent::MouseMove, corner + QPoint(60, -300), Qt::LeftButton);
  EXPECT_EQ(window.geometry(), QRect(100, 100, 360, 150));

  QPoint grab = window.mapToGlobal(QPoint(10, 10));
  test::sendMouse(*handle, QEvent::MouseButtonPress, grab, Qt::LeftButton);
  test::sendMouse(*handle, QEvent::MouseMove, grab + QPoint(100, 50), Qt::LeftButton);
  test::sendMouse(*handle, QEvent::MouseButtonRelease, grab + QPoint(100, 50), Qt::NoButton);
  EXPECT_EQ(window.pos(), QPoint(200, 150));

  // Dragged far past the display's corner, the window ends in it, whole.
  QRect display = window.screen()->availableGeometry();
  grab = window.mapToGlobal(QPoint(10, 10));
  test::sendMouse(*handle, QEvent::MouseButtonPress, grab, Qt::LeftButton);
  test::sendMouse(*handle, QEvent::MouseMove, grab + QPoint(2000, 2000), Qt::LeftButton);
  EXPECT_EQ(window.frameGeometry().bottomRight(), display.bottomRight());
  test::sendMouse(*handle, QEvent::MouseButtonRelease, grab + QPoint(3000, 3000), Qt::NoButton);
  EXPECT_EQ(window.frameGeometry().bottomRight(), display.bottomRight());
}

// A drag ends with the window where the release was, even when no move event reported that position; a click
// moves nothing; an owner may ask for a shorter start distance than the platform's.
TEST(WindowHandles, ADragEndsAtTheReleaseAndStartsAfterItsOwnDistance) {
  QWidget window(nullptr, Qt::FramelessWindowHint);
  window.setGeometry(100, 100, 300, 200);
  window.show();
  QApplication::processEvents();
  const QPoint origin = window.pos();
  auto event = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    QPointF local = window.mapFromGlobal(QPointF(global));
    return QMouseEvent(type, local, local, QPointF(global), Qt::LeftButton, buttons, Qt::NoModifier);
  };
  const QPoint grab = window.mapToGlobal(QPoint(10, 10));

  WindowDrag click;
  auto clickPress = event(QEvent::MouseButtonPress, grab, Qt::LeftButton);
  click.press(clickPress, window);
  auto clickRelease = event(QEvent::MouseButtonRelease, grab, Qt::NoButton);
  EXPECT_FALSE(click.release(clickRelease));
  EXPECT_EQ(window.pos(), origin);

  WindowDrag drag(2);
  auto press = event(QEvent::MouseButtonPress, grab, Qt::LeftButton);
  drag.press(press, window);
  auto small = event(QEvent::MouseMove, grab + QPoint(3, 0), Qt::LeftButton);
  drag.move(small);
  EXPECT_EQ(window.pos(), origin + QPoint(3, 0));  // below the platform's distance, beyond the owner's
  auto moved = event(QEvent::MouseMove, grab + QPoint(60, 30), Qt::LeftButton);
  drag.move(moved);
  auto release = event(QEvent::MouseButtonRelease, grab + QPoint(100, 50), Qt::NoButton);
  EXPECT_TRUE(drag.release(release));
  EXPECT_EQ(window.pos(), origin + QPoint(100, 50));
}

TEST(SmallButton, TitleSymbolAndTint) {
  int clicks = 0;
  SmallButton button("Open", std::string("arrow.up.right"), &Theme::red, [&] { ++clicks; });
  EXPECT_EQ(button.text(), "Open");
  EXPECT_FALSE(button.icon().isNull());
  EXPECT_EQ(button.palette().color(QPalette::ButtonText), Theme::light().red);
  button.click();
  EXPECT_EQ(clicks, 1);
  SmallButton plain("Cancel", std::nullopt, std::nullopt, {});
  EXPECT_TRUE(plain.icon().isNull());
}

// Outside a dialog (a popover, a window of the application) Enter and the keypad's Enter press the button the keys are
// on, as Space does; Enter with another modifier is not its key.
TEST(SmallButton, EnterAndSpacePressItOutsideADialog) {
  QWidget popover;
  int clicks = 0;
  auto* button = new SmallButton(
      "Resume", std::nullopt, std::nullopt, [&] { ++clicks; }, &popover);
  popover.show();
  button->setFocus(Qt::TabFocusReason);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int pressed;
  };
  const Case cases[] = {{Qt::Key_Return, Qt::NoModifier, 1},
                        {Qt::Key_Enter, Qt::KeypadModifier, 1},
                        {Qt::Key_Space, Qt::NoModifier, 1},
                        {Qt::Key_Return, Qt::ShiftModifier, 0}};
  for (const Case& c : cases) {
    int before = clicks;
    QTest::keyClick(button, c.key, c.modifiers);
    EXPECT_EQ(clicks - before, c.pressed) << "key " << c.key << ", modifiers " << c.modifiers.toInt();
  }
}

TEST(Controls, AStepperTakesTheWheelOnlyOnceItHasFocus) {
  QScrollArea form;
  std::vector<int> stepped;
  auto* stepper = new LabelledStepper([](std::int64_t days) { return std::to_string(days) + " days"; }, 1, 90,
                                      [&](int value) { stepped.push_back(value); });
  stepper->setValue(14);
  form.setWidget(stepper);
  form.show();
  QApplication::setActiveWindow(&form);
  // The pointer passes over the form while the focus is elsewhere.
  form.setFocus();
  ASSERT_FALSE(stepper->spinBox()->hasFocus());
  test::turnWheel(*stepper->spinBox(), 1);
  EXPECT_TRUE(stepped.empty()) << "scrolling past the stepper changed nothing";
  EXPECT_EQ(stepper->spinBox()->value(), 14);
  stepper->spinBox()->setFocus();
  test::turnWheel(*stepper->spinBox(), 1);
  EXPECT_EQ(stepper->spinBox()->value(), 13);
}
