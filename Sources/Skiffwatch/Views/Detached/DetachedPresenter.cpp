/*
 * Turns a project's state and a window's saved entry into what its window shows and where it
 * opens. The words of rawValue carry the mode through storage: encode writes them, and decode
 * reads them back through detachedMode. dropTopLeft and defaultTopLeft work out a corner without
 * regard to the display's edges; clamped is the step that pulls a rectangle into a visible frame.
 * Texts, colours and progress are derived from the passed ProjectItem on every call, and nothing
 * is kept between calls.
 */
#include "Skiffwatch/Views/Detached/DetachedPresenter.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"
#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/TaskLinks.hpp"

namespace murvo {

namespace {

constexpr int miniWidth = 300;
constexpr int todosWidth = 320;
constexpr int fullWidth = 360;
constexpr QPoint dropOffset{30, 12};
constexpr int panelGap = 12;
constexpr int belowPanelTop = 40;
constexpr int cascadeStep = 26;
// The cascade starts over after eight steps, so the shift stays between 0 and 7 * 26 = 182.
constexpr std::size_t cascadeLength = 8;
// A wild progress value from a status file still reads as a short number; the bar stops at its end.
constexpr std::int64_t largestShownPercent = 999;

// The display state alone does not decide: without a session nothing counts as waiting, whatever
// the state says.
bool waitsForUser(const ProjectItem& item) {
  DisplayState state = item.displayState();
  return !item.sessions.empty() && (state == DisplayState::permission || state == DisplayState::waitingUser);
}

}  // namespace

// These words are in stored lists. Renaming one makes decode reject every list that holds the old
// word.
std::string_view rawValue(DetachedMode mode) {
  switch (mode) {
    case DetachedMode::mini:
      return "mini";
    case DetachedMode::todos:
      return "todos";
    case DetachedMode::full:
      return "full";
  }
  // Reached only by a value outside the enumerators; the switch returns for all three modes.
  return "mini";
}

std::optional<DetachedMode> detachedMode(std::string_view raw) {
  for (DetachedMode mode : allDetachedModes)
    if (rawValue(mode) == raw) return mode;
  return std::nullopt;
}

namespace Detached {

int width(std::optional<DetachedMode> mode) {
  if (mode == DetachedMode::todos) return todosWidth;
  if (mode == DetachedMode::full) return fullWidth;
  return miniWidth;
}

std::string encode(const std::vector<DetachedEntry>& entries) {
  // An ordered_json keeps the keys as written below, where a plain json object would sort them.
  // Starting from array() makes an empty list "[]" instead of "null", which decode would refuse.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const DetachedEntry& entry : entries) {
    list.push_back({{"path", entry.path},
                    {"mode", rawValue(entry.mode)},
                    {"x", entry.x},
                    {"top", entry.top},
                    {"pinned", entry.pinned}});
  }
  return list.dump();
}

std::optional<std::vector<DetachedEntry>> decode(std::string_view stored) {
  // With exceptions off, malformed text yields a discarded value. That is no array, so the next
  // check turns it into nullopt.
  nlohmann::json list = nlohmann::json::parse(stored, nullptr, false);
  if (!list.is_array()) return std::nullopt;
  std::vector<DetachedEntry> entries;
  for (const nlohmann::json& object : list) {
    if (!object.is_object()) return std::nullopt;
    auto path = object.find("path"), mode = object.find("mode"), x = object.find("x"), top = object.find("top"),
         pinned = object.find("pinned");
    if (path == object.end() || mode == object.end() || x == object.end() || top == object.end() ||
        pinned == object.end())
      return std::nullopt;
    // Runs after the check for missing keys, since an end iterator must not be dereferenced.
    // is_number accepts integers as well as fractions, so 12 and 12.5 both read as a double.
    if (!path->is_string() || !mode->is_string() || !x->is_number() || !top->is_number() || !pinned->is_boolean())
      return std::nullopt;
    std::optional<DetachedMode> known = detachedMode(mode->get<std::string>());
    if (!known) return std::nullopt;
    entries.push_back({path->get<std::string>(), *known, x->get<double>(), top->get<double>(), pinned->get<bool>()});
  }
  return entries;
}

QPoint dropTopLeft(QPoint drop) { return drop - dropOffset; }

QPoint defaultTopLeft(const QRect& reference, bool dockedLeft, std::size_t openWindows, int width) {
  // With 10 windows open the cascade is 10 % 8 = 2 steps, or 52. For a panel at (1000, 50) not
  // docked left and a width of 300, x is 1000 - 12 - 300 - 52 = 636 and y is 50 + 40 + 52 = 142.
  int cascade = static_cast<int>(openWindows % cascadeLength) * cascadeStep;
  // QRect's right() is one short of the edge.
  int x =
      dockedLeft ? reference.x() + reference.width() + panelGap + cascade : reference.x() - panelGap - width - cascade;
  return {x, reference.y() + belowPanelTop + cascade};
}

QRect clamped(const QRect& rect, const std::vector<QRect>& visibleFrames, const std::optional<QRect>& main) {
  std::optional<QRect> visible;
  for (const QRect& frame : visibleFrames) {
    // The first frame in list order wins, even if a later one overlaps the rectangle more.
    if (frame.intersects(rect)) {
      visible = frame;
      break;
    }
  }
  if (!visible) visible = main;
  if (!visible) return rect;
  // Shrinking comes first, so that the upper limits below never fall short of the frame's left and
  // top edges.
  QSize size = rect.size().boundedTo(visible->size());
  // On a frame from 0 to 1920, a window 300 wide at x 1800 moves to 1920 - 300 = 1620; one at -50
  // moves to 0.
  int x = std::min(std::max(rect.x(), visible->x()), visible->x() + visible->width() - size.width());
  int y = std::min(std::max(rect.y(), visible->y()), visible->y() + visible->height() - size.height());
  return {QPoint(x, y), size};
}

DetachedMode initialMode(const ProjectItem& item) {
  return item.status && !item.status->todos.empty() ? DetachedMode::todos : DetachedMode::mini;
}

std::string meta(const ProjectItem& item, std::chrono::system_clock::time_point now) {
  std::optional<Instant> date = item.lastActivity;
  // Only the first session counts. If it has no start of its own, the project's last activity
  // stays in use.
  if (!item.sessions.empty() && item.sessions.front().since) date = item.sessions.front().since;
  std::optional<Fmt::Time> time;
  if (date) time = *date;
  if (item.sessions.empty()) return time ? Fmt::ago(time, now) : "";
  std::string word;
  switch (item.displayState()) {
    case DisplayState::permission:
      word = L("Freigabe", "Approval");
      break;
    case DisplayState::waitingUser:
      word = L("wartet", "waiting");
      break;
    default:
      word = L("arbeitet", "working");
      break;
  }
  // The time may still be empty here: a running session needs no date to get its state word.
  return word + " \u00b7 " + shortAge(Fmt::ago(time, now));
}

ThemeColor metaColor(const ProjectItem& item) {
  if (!item.sessions.empty() && item.displayState() == DisplayState::permission) return &Theme::red;
  if (!item.sessions.empty() && item.displayState() == DisplayState::waitingUser) return &Theme::orange;
  return &Theme::fg3;
}

bool strongName(const ProjectItem& item) { return waitsForUser(item); }

ProgressLook progress(const ProjectItem& item, std::optional<DetachedMode> mode) {
  ProgressLook look;
  const std::optional<ProjectStatus>& status = item.status;
  if (status) {
    if (auto percent = status->todoPercent()) {
      look.percent = *percent;
    } else if (status->progress) {
      look.percent = static_cast<int>(std::clamp<std::int64_t>(*status->progress, 0, largestShownPercent));
    }
  }
  if (look.percent) {
    look.label = status->todos.empty()
                     ? std::to_string(*look.percent) + "%"
                     : std::to_string(status->todosDone()) + "/" + std::to_string(status->todos.size());
    return look;
  }
  // A window without an entry has no mode and is treated like mini, so it goes on to the step.
  if (mode && mode != DetachedMode::mini) return look;
  const std::vector<std::string>& steps = status && !status->nextSteps.empty() ? status->nextSteps : item.fallbackSteps;
  if (!steps.empty()) look.step = "\u2192 " + TaskLinkParser::plain(steps.front(), item.path);
  return look;
}

std::string modeSymbol(std::optional<DetachedMode> mode) {
  if (mode == DetachedMode::todos) return "checklist";
  if (mode == DetachedMode::full) return "rectangle.grid.1x2";
  return "minus.rectangle";
}

std::string modeTitle(DetachedMode mode) {
  switch (mode) {
    case DetachedMode::mini:
      return "Mini";
    case DetachedMode::todos:
      return "Todos";
    case DetachedMode::full:
      return L("Voll", "Full");
  }
  return "";
}

// The help names the present state as well as what a click does; the menu title below names only
// the action.
std::string pinHelp(bool pinned) {
  if (pinned)
    return L("Angepinnt \u2013 bleibt offen. Klick: schließt sich wieder mit der Session",
             "Pinned \u2013 stays open. Click: closes with the session again");
  return L("Anpinnen: Fenster bleibt offen, auch wenn die Session endet (für ein Dashboard)",
           "Pin: window stays open even when the session ends (for a dashboard)");
}

std::string pinMenuTitle(bool pinned) {
  return pinned ? L("Nicht mehr anpinnen", "Unpin") : L("Anpinnen (bleibt offen)", "Pin (stays open)");
}

}  // namespace Detached

}  // namespace murvo
