#pragma once
// Where the floating panel, its narrow strip and the flyout go. Every frame here is in Qt's coordinates of
// the virtual desktop (origin top left, y downward): "the top edge stays" means the frame's top() is kept.
// Pure functions of the frames and the displays, so they are tested without a display.
#include <optional>
#include <string>
#include <vector>

#include <QRectF>
#include <QSizeF>

namespace murvo {

// One display: its whole frame and the part left free by the desktop's panels.
struct ScreenArea {
  QRectF frame;
  QRectF visible;
};

// The displays in the system's order, and the main one (none without displays).
struct ScreenLayout {
  std::vector<ScreenArea> screens;
  std::optional<ScreenArea> main;
};

namespace PanelGeometry {

inline constexpr QSizeF sizeAtCreation{440, 600};
inline constexpr QSizeF minimumAtCreation{300, 240};
inline constexpr double narrowWidth = 56;
inline constexpr QSizeF narrowMinimum{56, 120};
inline constexpr QSizeF wideMinimum{360, 300};
inline constexpr QSizeF wideDefault{420, 660};
inline constexpr double cornerRadius = 12;
// Frames narrower than this are never remembered as the wide panel.
inline constexpr double minimumSavedWidth = 200;
// The strip follows its content only when the height changes by more than this.
inline constexpr double narrowRefitThreshold = 1;
inline constexpr QSizeF flyoutSizeAtCreation{300, 200};
// The strip's toast is as wide as this, its height the text's.
inline constexpr double stripToastWidth = 260;

// Halves away from zero, as the panel's sizes are rounded.
double rounded(double value);

// The visible frame of the first display, or an assumed 1440 × 900 one without displays.
QRectF firstVisibleFrame(const ScreenLayout& layout);
// A fifth of the display wide (at least 380), half of it high (at least 420), 16 in from the top right.
QRectF firstStartFrame(const ScreenLayout& layout);

// Whether the frame sits nearer the left edge of its display than the right; equal gaps count as right.
bool nearLeftEdge(const QRectF& frame, const ScreenLayout& layout);
// The frame moved (never resized) into the visible frame of the display it touches.
QRectF clamped(const QRectF& frame, const ScreenLayout& layout);
// The frame made no larger than the visible frame of the display it touches, then moved into it: a display too
// small for it (or made small by a large scale) still shows all of it.
QRectF fitted(const QRectF& frame, const ScreenLayout& layout);

// Where the frame goes when the displays change from `before` to `after`: onto the display that now holds it (or,
// when its display went, the nearest one), as far from that display's top and from the side edge it is docked to
// as it was from its former display's; kept inside that display, so it never straddles two nor stays in the middle
// of one it has grown into.
QRectF replacedOnDisplays(const QRectF& frame, const ScreenLayout& before, const ScreenLayout& after);

// The strip's height for content of `fittingHeight` on a display with `visible` (none: no display).
double narrowHeight(double fittingHeight, const std::optional<QRectF>& visible);
// The strip beside the docked edge of `current`, top edge kept.
QRectF narrowFrame(const QRectF& current, bool left, double height);
// The wide panel grown from the docked edge of `current`, top edge kept.
QRectF wideFrame(const QRectF& current, bool left, const QSizeF& size);

// The one-time repair of a saved wide frame that is too low to be useful: the height it should have, top
// edge kept; none when the frame is fine.
std::optional<QRectF> repairedWideFrame(const QRectF& saved, const ScreenLayout& layout);

// The flyout beside the strip, its top 6 above the hovered tile's top (`anchorTop`, in the panel's own
// coordinates), made no larger than the display and kept on it.
QRectF flyoutFrame(const QRectF& panel, bool dockedLeft, double anchorTop, const QSizeF& size,
                   const ScreenLayout& layout);

// The toast beside the strip, away from the docked edge as the flyout is, its bottom on the strip's, kept on screen.
QRectF stripToastFrame(const QRectF& strip, bool dockedLeft, const QSizeF& size, const ScreenLayout& layout);

// "900x700" → 900 × 700; anything but two decimal numbers joined by a lower-case x gives none.
std::optional<QSizeF> parseSnapshotSize(const std::optional<std::string>& value);

}  // namespace PanelGeometry
}  // namespace murvo
