#pragma once
// What the panel's surfaces show, as pure functions of the model's values: the project counts and the signal
// edge, the toolbar's buttons, the wide header's texts and usage rows, the tab bar, the narrow strip's tiles and
// counter, and the short age that cards and rows show. Widgets draw what these say; tests call them without a display.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "WayfellCore/Usage.hpp"

namespace murvo {

// ---- Counts and the signal edge ----

// Projects (not sessions) of the shown list by what they need.
struct ProjectCounts {
  int permission = 0;  // with sessions, in approval
  int waiting = 0;     // with sessions, waiting for the user (an ended session included)
  int working = 0;     // with sessions, all working
  int paused = 0;      // without sessions, paused or done (not waiting on others)
  friend bool operator==(const ProjectCounts&, const ProjectCounts&) = default;
};
ProjectCounts projectCounts(const std::vector<ProjectItem>& shown);

// What a screen reader says of a project's card or tile on landing: its name and state, and for a state that waits
// for the user how long it has waited ("alpha, waiting for you, 8 min").
std::string spokenName(const ProjectItem& item, std::chrono::system_clock::time_point now);

// The colour of the thin line at the panel's leading edge; nothing (clear) when nobody waits or it is off.
std::optional<ThemeColor> edgeColor(const ProjectCounts& counts, bool signalEdge);

GlyphKind glyphKind(DisplayState state);

// ---- Toolbar ----

enum class ToolCommand { search, arrange, start, filter, settings, menu, wideMode, narrowMode, quit };

struct ToolButtonLook {
  ToolCommand command;
  std::string symbol;
  std::string tip;
  bool active = false;
  bool switches = false;  // switched on and off (the search, the filter): `active` is whether it is on
  friend bool operator==(const ToolButtonLook&, const ToolButtonLook&) = default;
};

struct ToolbarState {
  bool vertical = false;  // the narrow strip's column; else the wide panel's floating row
  bool searchVisible = false;
  bool onlyActive = false;
  bool dockedLeft = false;
  bool menu = false;  // the desktop has no tray: the application's menu is offered here
};
// Six buttons in the strip, seven (with quit) in the wide panel, in their order; the menu button after the
// settings when asked for.
std::vector<ToolButtonLook> toolButtons(const ToolbarState& state);

// ---- Wide header ----

struct CountText {
  std::string text;
  ThemeColor color;
  bool semibold = false;
  friend bool operator==(const CountText&, const CountText&) = default;
};
// "3 approval", "2 waiting", "1 working", "4 paused": approval and waiting only above 0, paused unless only
// active projects are shown.
std::vector<CountText> headerCounts(const ProjectCounts& counts, bool onlyActive);

inline constexpr double usageBarWidth = 44;
inline constexpr std::size_t headerUsageRowLimit = 3;

struct UsageRowLook {
  std::string key;
  std::string label;
  double fillWidth = 0;  // of usageBarWidth
  ThemeColor level;
  std::string percent;  // "42 %"
  std::string tooltip;  // "5h: Reset in 2 h"
  friend bool operator==(const UsageRowLook&, const UsageRowLook&) = default;
};
// green below 60 %, orange below 85 %, red from there (and for a percentage that is not a number).
ThemeColor usageLevel(double usedPercent);
// The first three limits as header rows.
std::vector<UsageRowLook> headerUsageRows(const std::vector<UsageLimit>& limits, std::chrono::sys_seconds now);

// The tab bar's segment: its label and, for the terminals tab with terminals, their number.
struct SegmentLook {
  Sheet sheet;
  std::string label;
  std::optional<int> count;
  bool selected = false;
};
std::vector<SegmentLook> sheetSegments(Sheet current, int claudeTerminalCount);

// Whether the search field shows: only on the projects tab while the search is open.
bool showsSearchField(bool searchVisible, Sheet sheet);
// Whether the machine filter bar shows: on the projects and terminals tabs while servers are in use.
bool showsMachineFilter(bool multipleMachines, Sheet sheet);

// ---- Narrow strip ----

// The flyout's name for the group of paused projects.
inline constexpr std::string_view pausedFlyout = "__paused";

// A project with one of its sessions; a project waiting on others stands in with a made-up session.
struct RunningSession {
  ProjectItem item;
  SessionItem session;
  bool isOthers() const { return item.sessions.empty(); }
};
// One entry per session of the shown projects: approvals first, then waiting or ended, working last; ties by
// the project's name in lower case.
std::vector<RunningSession> runningSessions(const std::vector<ProjectItem>& shown);
// One entry per shown project without sessions that waits on others, with the session id "others-" + its id.
std::vector<RunningSession> othersAsRunning(const std::vector<ProjectItem>& shown);

// The strip's groups of tiles, in their order; dividers stand between them.
enum class StripGroup { needsYou, working, others };

struct StripTileEntry {
  RunningSession running;
  GlyphKind kind;
  StripGroup group;
  bool dividerBefore = false;
};
// The strip's tiles in order: the running sessions, then (unless only active) the others-entries; a divider
// stands between session and others-entries and between a working and a not-working session. One tile per session
// id: the strip keeps its tiles by it, so a second entry with an id (a session on two machines) is left out.
std::vector<StripTileEntry> stripTiles(const std::vector<ProjectItem>& shown, bool onlyActive);
// The tiles of `now` in the groups and the order `shown` had them, each in its new look: a tile not shown before
// joins the end of its own group, and one that is gone is left out.
std::vector<StripTileEntry> stripTilesInShownOrder(const std::vector<StripTileEntry>& now,
                                                   const std::vector<StripTileEntry>& shown);

struct StripCounter {
  int number = 0;
  ThemeColor color;
};
// Approvals plus waiting: red with an approval, fg3 at 0, else orange.
StripCounter stripCounter(const ProjectCounts& counts);
bool showsPausedTile(const ProjectCounts& counts, bool onlyActive);

struct TileLook {
  ThemeColor text;
  std::optional<ThemeColor> background;
  std::optional<ThemeColor> border;
  double borderWidth = 0;
};
TileLook tileLook(GlyphKind kind, bool others);

// ---- Ages ----

// An age phrase without its "vor " or " ago": amount and unit only.
std::string shortAge(std::string ago);

}  // namespace murvo
