#pragma once
// Where the application's own windows open and how large they may be: each whole on the free part of the display
// it opens on, beside the window it was opened from rather than over it or over the others shown. Frames here are
// a window's outer frame (its decorations included), in Qt's coordinates of the virtual desktop.
#include <optional>
#include <vector>

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace murvo::WindowPlacement {

// The gap left between a window and the one it opens beside.
inline constexpr int gap = 12;
// A window manager's decorations around a window not framed yet: the title bar and the borders.
inline constexpr QMargins assumedDecorations{4, 32, 4, 4};

// `wanted` made no larger than what fits into `area` with `decorations` around it.
QSize fitted(const QSize& wanted, const QRect& area, const QMargins& decorations);

// A frame of `size` on `area`: beside `origin` (left, right, below, above, in this order of preference) or beside
// one of the other windows, where it lies least under the `floating` windows (which stay above it), then covers
// least of `origin`, then least of `others`; in the middle of `area` without an origin.
QRect beside(const std::optional<QRect>& origin, const QSize& size, const std::vector<QRect>& floating,
             const std::vector<QRect>& others, const QRect& area);

// Gives the top-level `window` at most `wanted` (a fixed size when it has one), so that it fits the display of
// `origin` (else the main one).
void fitOnScreen(QWidget& window, const QSize& wanted, const QWidget* origin);
// Makes the popup `window`, laid out round a list of fixed height, no taller than `area`: its first such list
// gives up the height it lacks (scrolling what it holds), then the window takes its layout's size again.
void shortenToFit(QWidget& window, const QRect& area);
// Puts the top-level `window` whole onto the display that holds its middle (else the nearest one), made no larger
// than that display: after the displays changed under it.
void keepOnItsDisplay(QWidget& window);
// Moves the top-level `window` beside `origin` (when shown), clear of the application's other shown windows.
void placeBeside(QWidget& window, const QWidget* origin);
// Places `window` beside `origin` now and again whenever its size changes (a sheet whose content grows).
void keepBeside(QWidget& window, QWidget* origin);

}  // namespace murvo::WindowPlacement
