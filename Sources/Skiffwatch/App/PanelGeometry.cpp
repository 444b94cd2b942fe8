/*
 * Works out where the panel, its strip, the flyout and the toast go, from the frames and displays
 * passed in, and keeps nothing between calls. Putting a frame on a display takes two steps: one
 * display is picked for it, then the frame is moved into that display's visible part. The picking
 * differs by purpose: the frame's centre decides the docking side, touching is enough for
 * clamping, and distance counts once the displays have changed. Switching between strip and wide
 * panel only holds the docked edge and never looks at the displays. Without displays, a frame to
 * be clamped comes back unchanged.
 */
#include "Skiffwatch/App/PanelGeometry.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace murvo::PanelGeometry {

namespace {

const QRectF assumedVisibleFrame{0, 0, 1440, 900};
constexpr double firstStartMargin = 16;
constexpr double narrowMinimumHeight = 160;
constexpr double narrowScreenReserve = 20;
constexpr double narrowMaximumWithoutScreen = 980;
// Half of the assumed 900 high display.
constexpr double halfHeightWithoutScreen = 450;
constexpr double minimumRepairedHeight = 420;
constexpr double repairThreshold = 0.8;
constexpr double flyoutGap = 8;
constexpr double flyoutAboveAnchor = 6;

// Qt's intersects() is false for touching edges, as the platform's was; an empty frame intersects nothing.
std::optional<ScreenArea> screenTouching(const QRectF& frame, const ScreenLayout& layout) {
  // The first display in layout order wins, not the one with the larger overlap. The fallback is
  // itself empty when there is no main display.
  for (const ScreenArea& screen : layout.screens)
    if (screen.visible.intersects(frame)) return screen;
  return layout.main;
}

// Right and bottom edges are left out, unlike in QRectF::contains(). With displays at 0 to 1440
// and 1440 to 2880, x = 1440 belongs to the second only.
bool containsPoint(const QRectF& area, const QPointF& point) {
  return point.x() >= area.left() && point.x() < area.right() && point.y() >= area.top() && point.y() < area.bottom();
}

// The display whose whole frame holds the frame's centre; else the first whose visible frame it touches; else the
// main one.
std::optional<ScreenArea> screenHolding(const QRectF& frame, const ScreenLayout& layout) {
  for (const ScreenArea& candidate : layout.screens)
    if (containsPoint(candidate.frame, frame.center())) return candidate;
  return screenTouching(frame, layout);
}

// How far `point` lies outside `area`, squared; 0 inside.
double squaredDistance(const QPointF& point, const QRectF& area) {
  // The point (1500, 950) against 0, 0, 1440 × 900 gives dx 60 and dy 50, so 6100. The root is not
  // needed to compare distances.
  double dx = std::max({area.left() - point.x(), 0.0, point.x() - area.right()});
  double dy = std::max({area.top() - point.y(), 0.0, point.y() - area.bottom()});
  return dx * dx + dy * dy;
}

// The display that holds the frame's centre, else the first it touches, else the one nearest its centre.
std::optional<ScreenArea> screenHoldingOrNearest(const QRectF& frame, const ScreenLayout& layout) {
  for (const ScreenArea& candidate : layout.screens)
    if (containsPoint(candidate.frame, frame.center())) return candidate;
  for (const ScreenArea& candidate : layout.screens)
    if (candidate.visible.intersects(frame)) return candidate;
  auto nearest = std::min_element(layout.screens.begin(), layout.screens.end(), [&](const auto& a, const auto& b) {
    return squaredDistance(frame.center(), a.visible) < squaredDistance(frame.center(), b.visible);
  });
  // Reached only with an empty list of screens; otherwise some display is nearest, and the earlier
  // one wins a tie.
  if (nearest == layout.screens.end()) return layout.main;
  return *nearest;
}

bool nearerLeftOf(const QRectF& frame, const QRectF& visible) {
  return frame.left() - visible.left() < visible.right() - frame.right();
}

// A frame larger than the display keeps its right and top edges on the display's.
QRectF clampedInto(const QRectF& frame, const QRectF& visible) {
  // The limit applied last wins when both cannot hold. On 1440 × 900 at the origin, a frame of
  // 1600 × 1000 gets x = -160 (right edge at 1440) and y = 0. Swapping min and max would keep the
  // opposite edges.
  double x = std::min(std::max(frame.left(), visible.left()), visible.right() - frame.width());
  double y = std::max(std::min(frame.top(), visible.bottom() - frame.height()), visible.top());
  return {x, y, frame.width(), frame.height()};
}

}  // namespace

double rounded(double value) { return std::round(value); }

QRectF firstVisibleFrame(const ScreenLayout& layout) {
  return layout.screens.empty() ? assumedVisibleFrame : layout.screens.front().visible;
}

QRectF firstStartFrame(const ScreenLayout& layout) {
  QRectF visible = firstVisibleFrame(layout);
  // On 1440 × 900 a fifth is 288, so the width becomes 380, the height 450, and the frame starts
  // at 1044, 16.
  double width = std::max(rounded(visible.width() / 5), 380.0);
  double height = std::max(rounded(visible.height() * 0.5), 420.0);
  return {visible.right() - firstStartMargin - width, visible.top() + firstStartMargin, width, height};
}

bool nearLeftEdge(const QRectF& frame, const ScreenLayout& layout) {
  std::optional<ScreenArea> screen = screenHolding(frame, layout);
  return screen && nearerLeftOf(frame, screen->visible);
}

QRectF clamped(const QRectF& frame, const ScreenLayout& layout) {
  std::optional<ScreenArea> screen = screenTouching(frame, layout);
  return screen ? clampedInto(frame, screen->visible) : frame;
}

QRectF fitted(const QRectF& frame, const ScreenLayout& layout) {
  std::optional<ScreenArea> screen = screenTouching(frame, layout);
  if (!screen) return frame;
  // Shrinking comes first, so that the move that follows has room for both edges in each
  // direction.
  return clampedInto(QRectF(frame.topLeft(), frame.size().boundedTo(screen->visible.size())), screen->visible);
}

QRectF replacedOnDisplays(const QRectF& frame, const ScreenLayout& before, const ScreenLayout& after) {
  // The former display is looked up in the old layout and the new one in the new layout, both from
  // the same unmoved frame.
  std::optional<ScreenArea> was = screenHolding(frame, before);
  std::optional<ScreenArea> now = screenHoldingOrNearest(frame, after);
  if (!now) return frame;
  if (!was) return clampedInto(frame, now->visible);
  const QRectF &old = was->visible, &visible = now->visible;
  // The gap to the docked side is carried over. A 420 wide frame ending 16 short of the right edge
  // of a 1920 wide display lands at x = 1440 - 16 - 420 = 1004 on a 1440 wide one at 0.
  double x = nearerLeftOf(frame, old) ? visible.left() + (frame.left() - old.left())
                                      : visible.right() - (old.right() - frame.right()) - frame.width();
  double y = visible.top() + (frame.top() - old.top());
  return clampedInto({x, y, frame.width(), frame.height()}, visible);
}

double narrowHeight(double fittingHeight, const std::optional<QRectF>& visible) {
  if (!visible) return std::clamp(fittingHeight, narrowMinimumHeight, narrowMaximumWithoutScreen);
  // The display's limit is applied last and beats the minimum: 900 high allows 880, but 150 high
  // gives 130. std::clamp would not do here, as its lower bound must not exceed the upper.
  return std::min(std::max(fittingHeight, narrowMinimumHeight), visible->height() - narrowScreenReserve);
}

QRectF narrowFrame(const QRectF& current, bool left, double height) {
  // Docked right, a panel from 1004 to 1424 becomes a strip from 1368 to 1424; `wideFrame` with a
  // width of 420 leads back to 1004.
  double x = left ? current.left() : current.right() - narrowWidth;
  return {x, current.top(), narrowWidth, height};
}

QRectF wideFrame(const QRectF& current, bool left, const QSizeF& size) {
  double x = left ? current.left() : current.right() - size.width();
  return {x, current.top(), size.width(), size.height()};
}

std::optional<QRectF> repairedWideFrame(const QRectF& saved, const ScreenLayout& layout) {
  std::optional<ScreenArea> screen = screenTouching(saved, layout);
  double half = screen ? screen->visible.height() / 2 : halfHeightWithoutScreen;
  double wanted = std::max(rounded(half), minimumRepairedHeight);
  // With 900 visible, 450 is wanted and anything below 360 is raised to it. A repaired frame
  // passes this test on the same displays, so repairing again changes nothing.
  if (saved.height() >= repairThreshold * wanted) return std::nullopt;
  return QRectF(saved.left(), saved.top(), saved.width(), wanted);
}

QRectF flyoutFrame(const QRectF& panel, bool dockedLeft, double anchorTop, const QSizeF& size,
                   const ScreenLayout& layout) {
  // The flyout opens away from the docked edge. For a strip from 1368 docked right and a width of
  // 300, x is 1368 - 8 - 300 = 1060.
  double x = dockedLeft ? panel.right() + flyoutGap : panel.left() - flyoutGap - size.width();
  double y = panel.top() + anchorTop - flyoutAboveAnchor;
  return fitted({x, y, size.width(), size.height()}, layout);
}

QRectF stripToastFrame(const QRectF& strip, bool dockedLeft, const QSizeF& size, const ScreenLayout& layout) {
  double x = dockedLeft ? strip.right() + flyoutGap : strip.left() - flyoutGap - size.width();
  return clamped({x, strip.bottom() - size.height(), size.width(), size.height()}, layout);
}

std::optional<QSizeF> parseSnapshotSize(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::vector<std::string> pieces;
  std::string piece;
  // The added x ends the last piece, which would otherwise never be stored. Empty pieces are
  // dropped, so "900x" yields one piece and is refused.
  for (char c : *value + "x") {
    if (c != 'x') {
      piece += c;
      continue;
    }
    if (!piece.empty()) pieces.push_back(piece);
    piece.clear();
  }
  if (pieces.size() != 2) return std::nullopt;
  double numbers[2];
  for (int i = 0; i < 2; ++i) {
    const char* begin = pieces[i].c_str();
    // strtod skips leading white space by itself, so it has to be refused here; trailing space is
    // caught below because `end` then stops before the terminator.
    if (std::isspace(static_cast<unsigned char>(*begin))) return std::nullopt;
    char* end = nullptr;
    numbers[i] = std::strtod(begin, &end);
    // Refuses text without a number, anything left after it, and "inf", "nan" or a value too large
    // for a double.
    if (end == begin || *end != '\0' || !std::isfinite(numbers[i])) return std::nullopt;
  }
  return QSizeF(numbers[0], numbers[1]);
}

}  // namespace murvo::PanelGeometry
