/*
 * Turns projects, counts and toolbar state into values ready to draw: texts, glyph kinds, colours
 * and ordered tiles. For the strip, sessions become entries sorted by urgency, projects waiting on
 * others are added behind them, and the result is cut to one tile per session id with its group
 * and divider. A second step can lay the newest tiles out in the order already on screen. Colours
 * are given as pointers to Theme members, so the widget picks the actual colour from the theme it
 * draws with.
 */
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "Base/Text.hpp"
#include "Skiffwatch/Views/Controls/HeldOrder.hpp"
#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

// The strip's order of sessions: approvals, then waiting or ended, working last.
int sessionRank(LiveState state) {
  switch (state) {
    case LiveState::permission:
      return 0;
    case LiveState::waiting:
    case LiveState::ended:
      return 1;
    case LiveState::working:
      return 2;
  }
  // The switch has no default, so a compiler that warns about switches can point out a state it
  // does not list. Such a value would rank in the middle.
  return 1;
}

GlyphKind tileKind(const RunningSession& running) {
  // Has to come before the switch: the made-up session of a project waiting on others is marked as
  // ended and would get the waiting glyph.
  if (running.isOthers()) return GlyphKind::others;
  switch (running.session.state) {
    case LiveState::permission:
      return GlyphKind::permission;
    case LiveState::working:
      return GlyphKind::working;
    case LiveState::waiting:
    case LiveState::ended:
      return GlyphKind::waiting;
  }
  return GlyphKind::waiting;
}

// Groups are coarser than ranks: approvals, waiting and ended sessions share needsYou, so no
// divider falls between them.
StripGroup stripGroup(const RunningSession& running) {
  if (running.isOthers()) return StripGroup::others;
  return running.session.state == LiveState::working ? StripGroup::working : StripGroup::needsYou;
}

// A divider stands before each tile whose group differs from the tile's above it.
void placeDividers(std::vector<StripTileEntry>& tiles) {
  // The groups needsYou, needsYou, working, others give false, false, true, true. Each flag is
  // written anew, so old flags on copied tiles do no harm.
  for (std::size_t i = 0; i < tiles.size(); ++i) tiles[i].dividerBefore = i > 0 && tiles[i - 1].group != tiles[i].group;
}

std::string count(int n, std::string_view de, std::string_view en) { return std::to_string(n) + " " + L(de, en); }
// A count of projects with a German verb, which agrees with the number: "1 wartet", "3 warten".
std::string count(int n, std::string_view deOne, std::string_view deMany, std::string_view en) {
  return count(n, n == 1 ? deOne : deMany, en);
}

double fillWidth(double usedPercent) {
  double share = usedPercent / 100;
  // 25 % gives 0.25 * 44 = 11, while 1 % gives 0.44 and is raised to 2 so that a trace of the bar
  // remains; 0 % gets 2 as well. A comparison with NaN is false, which is how it ends up at the
  // full width below.
  if (share < 1) return std::max(share * usageBarWidth, 2.0);
  return usageBarWidth;  // 100 % or more, and a percentage that is no number
}

}  // namespace

std::string spokenName(const ProjectItem& item, std::chrono::system_clock::time_point now) {
  const DisplayState state = item.displayState();
  std::string spoken = item.name + ", " + label(state);
  const bool waitsForUser = state == DisplayState::permission || state == DisplayState::waitingUser;
  // The test for empty sessions must stand before front(), which is undefined on an empty vector.
  // The time comes from the first session alone; without one, the phrase ends after the state.
  if (waitsForUser && !item.sessions.empty() && item.sessions.front().since)
    spoken += ", " + Fmt::duration(item.sessions.front().since, now);
  return spoken;
}

ProjectCounts projectCounts(const std::vector<ProjectItem>& shown) {
  ProjectCounts counts;
  for (const ProjectItem& item : shown) {
    DisplayState state = item.displayState();
    if (item.sessions.empty()) {
      // Without sessions a project counts as paused whatever its state, except when it waits on
      // others: then it is in none of the four counts.
      if (state != DisplayState::waitingExternal) ++counts.paused;
    } else if (state == DisplayState::permission) {
      ++counts.permission;
    } else if (state == DisplayState::waitingUser) {
      ++counts.waiting;
    } else if (state == DisplayState::working) {
      ++counts.working;
    }
  }
  return counts;
}

std::optional<ThemeColor> edgeColor(const ProjectCounts& counts, bool signalEdge) {
  if (!signalEdge) return std::nullopt;
  // Tested first, so a single approval outweighs any number of waiting projects.
  if (counts.permission > 0) return &Theme::red;
  if (counts.waiting > 0) return &Theme::orange;
  return std::nullopt;
}

GlyphKind glyphKind(DisplayState state) {
  switch (state) {
    case DisplayState::permission:
      return GlyphKind::permission;
    case DisplayState::waitingUser:
      return GlyphKind::waiting;
    case DisplayState::working:
      return GlyphKind::working;
    case DisplayState::waitingExternal:
      return GlyphKind::others;
    case DisplayState::paused:
    case DisplayState::done:
      return GlyphKind::paused;
  }
  return GlyphKind::paused;
}

std::vector<ToolButtonLook> toolButtons(const ToolbarState& state) {
  // Buttons that leave out the last two values are plain ones, with active and switches false. The
  // filter's tip names what a click will do, while its active flag tells what holds now.
  std::vector<ToolButtonLook> buttons{
      {ToolCommand::search, "magnifyingglass", L("Projekt suchen (Strg+F)", "Search projects (Ctrl+F)"),
       state.searchVisible, true},
      {ToolCommand::arrange, "rectangle.split.3x1", L("Terminals anordnen …", "Arrange terminals …")},
      {ToolCommand::start, "plus", L("Neues Terminal / Projekt starten …", "Start new terminal / project …")},
      {ToolCommand::filter, "circle.lefthalf.filled",
       state.onlyActive ? L("Alle Projekte zeigen", "Show all projects") : L("Nur aktive anzeigen", "Show active only"),
       state.onlyActive, true},
      {ToolCommand::settings, "gearshape", L("Einstellungen …", "Settings …")},
  };
  if (state.menu) buttons.push_back({ToolCommand::menu, "line.3.horizontal", L("Menü …", "Menu …")});
  // The mode arrow points away from the docked edge in the strip and towards it in the wide panel.
  bool pointsRight = state.vertical == state.dockedLeft;
  std::string arrow = pointsRight ? "arrow.right.to.line" : "arrow.left.to.line";
  if (state.vertical) {
    buttons.push_back({ToolCommand::wideMode, arrow, L("Breiter Modus", "Wide mode")});
  } else {
    buttons.push_back({ToolCommand::narrowMode, arrow, L("Schmaler Modus", "Narrow mode")});
    buttons.push_back({ToolCommand::quit, "power", L("Murvo beenden", "Quit Murvo")});
  }
  return buttons;
}

std::vector<CountText> headerCounts(const ProjectCounts& counts, bool onlyActive) {
  std::vector<CountText> texts;
  if (counts.permission > 0) texts.push_back({count(counts.permission, "Freigabe", "approval"), &Theme::red, true});
  if (counts.waiting > 0) texts.push_back({count(counts.waiting, "wartet", "warten", "waiting"), &Theme::orange, true});
  // Added even at 0, so the header has at least this one text.
  texts.push_back({count(counts.working, "arbeitet", "arbeiten", "working"), &Theme::fg3});
  if (!onlyActive) texts.push_back({count(counts.paused, "pausiert", "paused"), &Theme::fg3});
  return texts;
}

// NaN fails both comparisons and falls through to red, which goes with the full bar that fillWidth
// gives it.
ThemeColor usageLevel(double usedPercent) {
  if (usedPercent < 60) return &Theme::green;
  if (usedPercent < 85) return &Theme::orange;
  return &Theme::red;
}

std::vector<UsageRowLook> headerUsageRows(const std::vector<UsageLimit>& limits, std::chrono::sys_seconds now) {
  std::vector<UsageRowLook> rows;
  for (const UsageLimit& limit : limits) {
    // Limits are taken in the order they arrive, not by how full they are, so the caller's order
    // decides which ones show.
    if (rows.size() == headerUsageRowLimit) break;
    auto reset = UsageStore::resetText(limit.resetsAt, now);
    // Without a reset text the tooltip is the label alone.
    rows.push_back({limit.key, limit.label, fillWidth(limit.usedPercent), usageLevel(limit.usedPercent),
                    Fmt::percent(limit.usedPercent), reset ? limit.label + ": Reset " + *reset : limit.label});
  }
  return rows;
}

std::vector<SegmentLook> sheetSegments(Sheet current, int claudeTerminalCount) {
  std::vector<SegmentLook> segments;
  for (Sheet sheet : allSheets) {
    std::optional<int> count;
    // A count of 0 leaves the optional empty, so the tab shows no number instead of a 0.
    if (sheet == Sheet::terminals && claudeTerminalCount > 0) count = claudeTerminalCount;
    segments.push_back({sheet, label(sheet), count, sheet == current});
  }
  return segments;
}

bool showsSearchField(bool searchVisible, Sheet sheet) { return searchVisible && sheet == Sheet::projects; }

bool showsMachineFilter(bool multipleMachines, Sheet sheet) {
  return multipleMachines && (sheet == Sheet::projects || sheet == Sheet::terminals);
}

std::vector<RunningSession> runningSessions(const std::vector<ProjectItem>& shown) {
  std::vector<RunningSession> running;
  for (const ProjectItem& item : shown)
    for (const SessionItem& session : item.sessions) running.push_back({item, session});
  // Sessions of one project with equal rank tie on both keys; the stable sort keeps them in the
  // project's own order, so they do not swap places between calls.
  std::stable_sort(running.begin(), running.end(), [](const RunningSession& a, const RunningSession& b) {
    int ra = sessionRank(a.session.state), rb = sessionRank(b.session.state);
    if (ra != rb) return ra < rb;
    return Text::lowercased(a.item.name) < Text::lowercased(b.item.name);
  });
  return running;
}

std::vector<RunningSession> othersAsRunning(const std::vector<ProjectItem>& shown) {
  std::vector<RunningSession> others;
  for (const ProjectItem& item : shown) {
    // Projects with sessions are already listed by runningSessions. The copied item keeps its
    // empty session list, and that is what isOthers later goes by.
    if (!item.sessions.empty() || item.displayState() != DisplayState::waitingExternal) continue;
    SessionItem session;
    session.id = "others-" + item.id;
    // Fills the field only: tileKind and stripGroup ask isOthers first and do not read this state.
    session.state = LiveState::ended;
    session.since = item.lastActivity;
    others.push_back({item, std::move(session)});
  }
  return others;
}

std::vector<StripTileEntry> stripTiles(const std::vector<ProjectItem>& shown, bool onlyActive) {
  std::vector<RunningSession> entries = runningSessions(shown);
  if (!onlyActive) {
    for (RunningSession& others : othersAsRunning(shown)) entries.push_back(std::move(others));
  }
  std::vector<StripTileEntry> tiles;
  std::set<std::string> ids;
  for (RunningSession& entry : entries) {
    // The first entry with an id wins. The sessions are sorted by then, so if one copy needs
    // approval and another is working, the approval stays.
    if (!ids.insert(entry.session.id).second) continue;
    // Group and kind must be read before the entry is moved into the tile, as both depend on its
    // contents.
    StripGroup group = stripGroup(entry);
    GlyphKind kind = tileKind(entry);
    tiles.push_back({std::move(entry), kind, group});
  }
  // Runs after duplicates are dropped, since a divider depends on the tile that really stands
  // above.
  placeDividers(tiles);
  return tiles;
}

std::vector<StripTileEntry> stripTilesInShownOrder(const std::vector<StripTileEntry>& now,
                                                   const std::vector<StripTileEntry>& shown) {
  auto listed = [](const std::vector<StripTileEntry>& tiles) {
    std::vector<ListedEntry<StripGroup>> entries;
    for (const StripTileEntry& tile : tiles) entries.push_back({tile.running.session.id, tile.group});
    return entries;
  };
  std::vector<StripTileEntry> held;
  // Each pair holds an index into `now` and the group in which that tile is to stand.
  for (auto [index, group] :
       heldOrder(listed(now), listed(shown), {StripGroup::needsYou, StripGroup::working, StripGroup::others})) {
    held.push_back(now[index]);
    // The tile takes the group of its place, not of its state. A session that has gone from
    // working to waiting can stay among the working tiles without dividers around it, while its
    // kind already shows the new state.
    held.back().group = group;
  }
  // The flags copied from `now` belong to a different order.
  placeDividers(held);
  return held;
}

// 2 approvals and 3 waiting give 5 in red; 0 and 3 give 3 in orange. Projects are counted here,
// not sessions, so the number can be lower than that of the tiles.
StripCounter stripCounter(const ProjectCounts& counts) {
  int number = counts.permission + counts.waiting;
  if (counts.permission >= 1) return {number, &Theme::red};
  if (number == 0) return {number, &Theme::fg3};
  return {number, &Theme::orange};
}

bool showsPausedTile(const ProjectCounts& counts, bool onlyActive) { return !onlyActive && counts.paused >= 1; }

TileLook tileLook(GlyphKind kind, bool others) {
  switch (kind) {
    case GlyphKind::waiting:
      return {&Theme::inv, &Theme::fg, std::nullopt, 0};
    case GlyphKind::permission:
      return {&Theme::fg, &Theme::card, &Theme::red, 1.5};
    default:
      // Serves the working, others and paused kinds. `others` dims the text only here; the two
      // cases above ignore it.
      return {others ? &Theme::fg2 : &Theme::fg, std::nullopt, &Theme::edge, 0.5};
  }
}

// "vor 8 Min." becomes "8 Min." and "8 min ago" becomes "8 min". A phrase with neither part comes
// back unchanged.
std::string shortAge(std::string ago) {
  constexpr std::string_view german = "vor ", english = " ago";
  if (ago.starts_with(german)) return ago.substr(german.size());
  if (ago.ends_with(english)) ago.resize(ago.size() - english.size());
  return ago;
}

}  // namespace murvo
