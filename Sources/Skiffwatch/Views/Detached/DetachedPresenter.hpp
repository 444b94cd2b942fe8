#pragma once
// Projects in windows of their own: the saved entries and their stored form, where a window goes and how wide
// it is per mode, and the texts of its content (meta line, progress, controls). Pure functions, so they are
// tested without a display. Geometry is in Qt's desktop coordinates (origin top left, y downward).
#include <QRect>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"

namespace murvo {

// How much of the project a window shows; also the order of the mode menu.
enum class DetachedMode { mini, todos, full };
inline constexpr std::array allDetachedModes{DetachedMode::mini, DetachedMode::todos, DetachedMode::full};
std::string_view rawValue(DetachedMode mode);
std::optional<DetachedMode> detachedMode(std::string_view raw);

// One window: its project folder (one window per path), mode, left and top edge, and whether it stays open
// when the project's sessions have ended.
struct DetachedEntry {
  std::string path;
  DetachedMode mode = DetachedMode::mini;
  double x = 0;
  double top = 0;
  bool pinned = false;
  bool operator==(const DetachedEntry&) const = default;
};

namespace Detached {

inline constexpr const char* preferencesKey = "detachedWindows";
// A window of a path without an entry is placed this wide.
inline constexpr int placementWidth = 280;
inline constexpr int smallestPlacedHeight = 60;
inline constexpr int smallestHeight = 30;
inline constexpr std::chrono::seconds closeAfterSessionsEnded{15};
inline constexpr std::chrono::seconds longestDrag{60};
// The todo list scrolls from this many items on, at this height.
inline constexpr std::size_t scrollingTodos = 13;
inline constexpr int todoListHeight = 340;
// The rounding of a window's corners, which its content's background follows.
inline constexpr double cornerRadius = 10;

// 300 for mini (and without an entry), 320 for todos, 360 for full.
int width(std::optional<DetachedMode> mode);

// The stored form: a JSON array of {"path","mode","x","top","pinned"} objects in list order. Reading needs all
// five keys with their types and a known mode in every object, else nothing of it is read.
std::string encode(const std::vector<DetachedEntry>& entries);
std::optional<std::vector<DetachedEntry>> decode(std::string_view stored);

// A card dropped at `drop` opens with its top-left corner 30 left of and 12 above the drop point.
QPoint dropTopLeft(QPoint drop);
// A new window beside the main panel (`reference`): right of it when the panel is docked left, else left of
// it, 40 below its top, cascading by 26 for every open window (modulo 8).
QPoint defaultTopLeft(const QRect& reference, bool dockedLeft, std::size_t openWindows, int width);
// `rect` made no larger than the visible frame of the first display it meets (else of the main one) and moved
// into it. Unchanged without displays.
QRect clamped(const QRect& rect, const std::vector<QRect>& visibleFrames, const std::optional<QRect>& main);

// The mode a new window gets: todos when the project's status has todo items, else mini.
DetachedMode initialMode(const ProjectItem& item);

// The header's meta text: the age of the first session's state (or of the last activity), after a state word
// while sessions run ("working · 5 min.").
std::string meta(const ProjectItem& item, std::chrono::system_clock::time_point now);
ThemeColor metaColor(const ProjectItem& item);
// The name is semibold while a session waits for the user.
bool strongName(const ProjectItem& item);

// The progress line: a bar with its label when the status has a percentage, else (mini only) the first next step.
struct ProgressLook {
  std::optional<int> percent;
  std::string label;                // "3/7" or "40%"
  std::optional<std::string> step;  // "→ " and the step as plain text
};
ProgressLook progress(const ProjectItem& item, std::optional<DetachedMode> mode);

std::string modeSymbol(std::optional<DetachedMode> mode);
std::string modeTitle(DetachedMode mode);
std::string pinHelp(bool pinned);
std::string pinMenuTitle(bool pinned);

}  // namespace Detached

}  // namespace murvo
