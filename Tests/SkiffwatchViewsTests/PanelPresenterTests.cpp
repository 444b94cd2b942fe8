/*
 * Checks the functions that turn projects, counts and usage limits into what the panel shows:
 * counts and edge colour, tool buttons, the wide header, the sheet picker and the narrow strip's
 * tiles. No widget is built; a test passes in plain values and compares the values returned. Small
 * builders make the sessions and projects, and the strip's tiles are reduced to short strings so
 * that order and grouping can be compared in one go. Tests that compare words hold a language for
 * their scope, since the texts follow the language in force. For the strip, a fresh set of tiles
 * is computed first and can then be fitted into the order of an earlier set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"
#include "Support/ScopedLanguage.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// Leaves the start time unset. Tests about waiting times set it themselves.
SessionItem session(const std::string& id, LiveState state) {
  SessionItem s;
  s.id = id;
  s.state = state;
  return s;
}

// Id and path are both "/code/" plus the name, which is why the strip's entries without a session
// read like others-/code/blocked. Without a phase or an explicit request the project has no status
// at all, which differs from a status without a phase.
ProjectItem project(const std::string& name, std::vector<SessionItem> sessions,
                    std::optional<ProjectPhase> phase = std::nullopt, bool withStatus = false) {
  ProjectItem item;
  item.id = "/code/" + name;
  item.name = name;
  item.path = item.id;
  item.sessions = std::move(sessions);
  if (phase || withStatus) {
    ProjectStatus status;
    status.phase = phase;
    item.status = status;
  }
  return item;
}

// Every kind of project once: what each adds to the counts.
std::vector<ProjectItem> mixedProjects() {
  return {
      project("ask", {session("a1", LiveState::permission), session("a2", LiveState::working)}),
      project("waits", {session("w1", LiveState::waiting), session("w2", LiveState::waiting),
                        session("w3", LiveState::waiting)}),
      project("ended", {session("e1", LiveState::ended)}),
      project("busy", {session("b1", LiveState::working)}),
      project("idle", {}),
      project("finished", {}, ProjectPhase::done),
      project("blocked", {}, ProjectPhase::waiting),
  };
}

// A leading bar marks a tile with a divider before it, so "| c" is tile c opening a new group.
std::vector<std::string> ids(const std::vector<StripTileEntry>& tiles) {
  std::vector<std::string> out;
  for (const auto& tile : tiles) out.push_back((tile.dividerBefore ? "| " : "") + tile.running.session.id);
  return out;
}

TEST(ProjectCounts, ProjectsCountOnceByTheirStateAndOthersCountNowhere) {
  ProjectCounts counts = projectCounts(mixedProjects());
  // Seven projects give a sum of six. "ask" counts once as an approval although its other session
  // works, "waits" once despite three sessions, and "ended" as waiting too. "idle" and "finished"
  // are the two paused ones, and "blocked", which waits for something other than the user, counts
  // nowhere.
  EXPECT_EQ(counts, (ProjectCounts{.permission = 1, .waiting = 2, .working = 1, .paused = 2}));
  EXPECT_EQ(projectCounts({}), ProjectCounts{});
}

TEST(ProjectCounts, EdgeIsRedForAnApprovalOrangeForWaitingAndClearWhenOffOrNobodyWaits) {
  struct Case {
    ProjectCounts counts;
    bool signalEdge;
    std::optional<ThemeColor> color;
  };
  // An approval outranks waiting when both are present. With the signal switched off even two
  // approvals give no colour.
  for (const Case& c : std::vector<Case>{
           {{.permission = 1, .waiting = 1}, true, &Theme::red},
           {{.waiting = 1}, true, &Theme::orange},
           {{.working = 3, .paused = 2}, true, std::nullopt},
           {{.permission = 2}, false, std::nullopt},
       }) {
    EXPECT_EQ(edgeColor(c.counts, c.signalEdge), c.color) << c.counts.permission << c.counts.waiting << c.signalEdge;
  }
}

TEST(Toolbar, StripHasSixButtonsWidePanelSevenWithModeArrowsByTheDockedEdge) {
  test::ScopedLanguage english("en");
  auto symbols = [](const std::vector<ToolButtonLook>& buttons) {
    std::vector<std::string> out;
    for (const auto& b : buttons) out.push_back(b.symbol);
    return out;
  };
  // The arrow points the way the panel would grow or shrink. Docked left, the strip widens to the
  // right and the wide panel narrows to the left; docked right, both arrows turn round.
  auto strip = toolButtons({.vertical = true, .dockedLeft = true});
  EXPECT_EQ(symbols(strip), (std::vector<std::string>{"magnifyingglass", "rectangle.split.3x1", "plus",
                                                      "circle.lefthalf.filled", "gearshape", "arrow.right.to.line"}));
  EXPECT_EQ(strip.back().tip, "Wide mode");
  EXPECT_EQ(toolButtons({.vertical = true}).back().symbol, "arrow.left.to.line");

  auto wide = toolButtons({.vertical = false, .dockedLeft = true});
  // Stops the test here if the size is wrong, because the lines below index into the list.
  ASSERT_EQ(wide.size(), 7u);
  EXPECT_EQ(wide[5].symbol, "arrow.left.to.line");
  EXPECT_EQ(wide[5].command, ToolCommand::narrowMode);
  EXPECT_EQ(wide[6].command, ToolCommand::quit);
  EXPECT_EQ(wide[6].tip, "Quit Murvo");
  EXPECT_EQ(toolButtons({.vertical = false})[5].symbol, "arrow.right.to.line");

  // Without a tray the application's menu sits after the settings in both bars.
  for (bool vertical : {true, false}) {
    auto withMenu = toolButtons({.vertical = vertical, .menu = true});
    // The menu takes index 5 and moves the mode button to 6. That makes seven buttons in the strip
    // and eight in the wide panel, one more than without it.
    ASSERT_EQ(withMenu.size(), vertical ? 7u : 8u);
    EXPECT_EQ(withMenu[5].command, ToolCommand::menu);
    EXPECT_EQ(withMenu[5].symbol, "line.3.horizontal");
    EXPECT_EQ(withMenu[6].command, vertical ? ToolCommand::wideMode : ToolCommand::narrowMode);
  }
}

TEST(Toolbar, SearchAndFilterShowTheirStateAndTheFilterTipNamesWhatAClickDoes) {
  struct Case {
    std::string language;
    bool onlyActive;
    std::string filterTip;
  };
  for (const Case& c : std::vector<Case>{{"en", true, "Show all projects"},
                                         {"en", false, "Show active only"},
                                         {"de", true, "Alle Projekte zeigen"},
                                         {"de", false, "Nur aktive anzeigen"}}) {
    // Lives for one round of the loop, so each case starts without the language of the one before.
    test::ScopedLanguage language(c.language);
    auto buttons = toolButtons({.searchVisible = true, .onlyActive = c.onlyActive});
    EXPECT_TRUE(buttons[0].active);
    EXPECT_EQ(buttons[3].active, c.onlyActive);
    EXPECT_EQ(buttons[3].tip, c.filterTip);
    // Search is button 0 and the filter button 3. The others have no state to show and must stay
    // inactive.
    for (std::size_t i : {1u, 2u, 4u, 5u}) EXPECT_FALSE(buttons[i].active) << i;
  }
  test::ScopedLanguage german("de");
  EXPECT_EQ(toolButtons({})[0].tip, "Projekt suchen (Strg+F)");
  EXPECT_FALSE(toolButtons({})[0].active);
}

TEST(WideHeader, CountsInTheirWordsApprovalAndWaitingOnlyAboveZeroPausedUnlessOnlyActive) {
  auto texts = [](const std::vector<CountText>& counts) {
    std::vector<std::string> out;
    for (const auto& c : counts) out.push_back(c.text);
    return out;
  };
  test::ScopedLanguage english("en");
  ProjectCounts fixture{.permission = 3, .waiting = 0, .working = 2, .paused = 4};
  auto shown = headerCounts(fixture, false);
  // The zero for waiting is left out, while working and paused would show even at zero, as the
  // empty counts below prove.
  EXPECT_EQ(texts(shown), (std::vector<std::string>{"3 approval", "2 working", "4 paused"}));
  EXPECT_EQ(shown[0].color, &Theme::red);
  EXPECT_TRUE(shown[0].semibold);
  EXPECT_EQ(shown[1].color, &Theme::fg3);
  EXPECT_FALSE(shown[1].semibold);
  // With only active projects shown the paused count goes, whatever its number.
  EXPECT_EQ(texts(headerCounts(fixture, true)), (std::vector<std::string>{"3 approval", "2 working"}));
  EXPECT_EQ(texts(headerCounts({}, false)), (std::vector<std::string>{"0 working", "0 paused"}));

  // Takes over from the English set above for the rest of the test.
  test::ScopedLanguage german("de");
  auto waiting = headerCounts({.waiting = 1}, false);
  EXPECT_EQ(texts(waiting), (std::vector<std::string>{"1 wartet", "0 arbeiten", "0 pausiert"}));
  EXPECT_EQ(waiting[0].color, &Theme::orange);
  EXPECT_EQ(texts(headerCounts({.permission = 2}, true))[0], "2 Freigabe");
}

// A card says its state on landing, and how long it has waited where it waits for the user.
TEST(SpokenName, NameStateAndTheWaitOfAStateThatWaitsForTheUser) {
  test::ScopedLanguage english("en");
  const auto now = std::chrono::system_clock::now();
  // Rounding down to milliseconds puts the start at eight minutes ago or a fraction of a
  // millisecond more, never less, so the text cannot fall to 7 min.
  const auto since = std::chrono::floor<std::chrono::milliseconds>(now) - 8min;
  auto withSince = [&](LiveState state) {
    SessionItem s = session("s", state);
    s.since = since;
    return s;
  };
  struct Case {
    ProjectItem item;
    std::string spoken;
  };
  // "charlie" has a start time but works, so no wait is spoken. "delta" waits but has no start
  // time, so its state stands alone. "echo" has no session and counts as paused.
  const std::vector<Case> cases = {
      {project("alpha", {withSince(LiveState::waiting)}), "alpha, waiting for you, 8 min"},
      {project("bravo", {withSince(LiveState::permission)}), "bravo, needs approval, 8 min"},
      {project("charlie", {withSince(LiveState::working)}), "charlie, working"},
      {project("delta", {session("d", LiveState::waiting)}), "delta, waiting for you"},
      {project("echo", {}), "echo, paused"},
  };
  for (const Case& c : cases) EXPECT_EQ(spokenName(c.item, now), c.spoken);
}

// German verbs agree with the number of projects; English words stay as they are.
TEST(WideHeader, GermanCountsTakeTheVerbOfTheirNumber) {
  struct Case {
    ProjectCounts counts;
    std::vector<std::string> german;
    std::vector<std::string> english;
  };
  // Only exactly 1 takes the singular verb. Zero takes the plural, and so does 21 although it ends
  // in 1. The approval word does not change with its number.
  const std::vector<Case> cases = {
      {{.waiting = 1, .working = 1}, {"1 wartet", "1 arbeitet"}, {"1 waiting", "1 working"}},
      {{.waiting = 3, .working = 2}, {"3 warten", "2 arbeiten"}, {"3 waiting", "2 working"}},
      {{.working = 0}, {"0 arbeiten"}, {"0 working"}},
      {{.permission = 1, .waiting = 12, .working = 21},
       {"1 Freigabe", "12 warten", "21 arbeiten"},
       {"1 approval", "12 waiting", "21 working"}},
  };
  for (const auto& c : cases) {
    for (const auto& [language, expected] : {std::pair{"de", c.german}, std::pair{"en", c.english}}) {
      test::ScopedLanguage shown(language);
      std::vector<std::string> texts;
      // Only active projects are asked for, which keeps the paused count out of the expected
      // lists.
      for (const CountText& each : headerCounts(c.counts, true)) texts.push_back(each.text);
      EXPECT_EQ(texts, expected) << language;
    }
  }
}

TEST(WideHeader, UsageRowsRoundTheNumberColourByTheUnroundedValueAndFillTheBar) {
  struct Case {
    double percent;
    double fill;
    ThemeColor level;
    std::string text;
  };
  test::ScopedLanguage english("en");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The full bar is 44 wide and never narrower than 2: 1 percent would be 0.44 and is drawn as 2.
  // 59.5 reads 60% but stays green, because orange starts at an unrounded 60; 85 is red. At 250
  // the bar stops at 44 while the text keeps the number. A value that is not a number, or is
  // absurdly large, shows a dash with a full red bar.
  for (const Case& c : std::vector<Case>{
           {0, 2, &Theme::green, "0%"},
           {1, 2, &Theme::green, "1%"},
           {42.4, 0.424 * 44, &Theme::green, "42%"},
           {59.5, 0.595 * 44, &Theme::green, "60%"},
           {60, 0.6 * 44, &Theme::orange, "60%"},
           {85, 0.85 * 44, &Theme::red, "85%"},
           {100, 44, &Theme::red, "100%"},
           {250, 44, &Theme::red, "250%"},
           {nan, 44, &Theme::red, "\u2013%"},
           {1e12, 44, &Theme::red, "\u2013%"},
       }) {
    UsageLimit limit;
    limit.key = "five_hour";
    limit.label = "5h";
    limit.usedPercent = c.percent;
    // The time passed in is arbitrary, since a limit without a reset time has nothing to measure
    // against it.
    auto rows = headerUsageRows({limit}, std::chrono::sys_seconds{});
    ASSERT_EQ(rows.size(), 1u);
    // Compared with a tolerance because the widths are products of fractions.
    EXPECT_NEAR(rows[0].fillWidth, c.fill, 1e-9) << c.percent;
    EXPECT_EQ(rows[0].level, c.level) << c.percent;
    EXPECT_EQ(rows[0].percent, c.text);
    EXPECT_EQ(rows[0].tooltip, "5h");  // no reset time: the label alone
  }
}

TEST(WideHeader, OnlyTheFirstThreeLimitsShowAndAResetTimeJoinsTheTooltip) {
  test::ScopedLanguage english("en");
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  std::vector<UsageLimit> limits;
  for (std::string key : {"a", "b", "c", "d", "e"}) {
    UsageLimit limit;
    limit.key = key;
    limit.label = key;
    limit.resetsAt = now + 2h;
    limits.push_back(limit);
  }
  auto rows = headerUsageRows(limits, now);
  // Five limits go in, and a, b and c remain in the order given.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].key, "c");
  // The expected text comes from the same function and the same moment, so the test does not
  // depend on how a time is written here.
  EXPECT_EQ(rows[0].tooltip, "a: Reset " + *UsageStore::resetText(now + 2h, now));
}

TEST(SheetPicker, TerminalsCarryTheirNumberOnlyWhenThereAreAny) {
  test::ScopedLanguage german("de");
  auto segments = sheetSegments(Sheet::today, 2);
  ASSERT_EQ(segments.size(), 5u);
  EXPECT_EQ(segments[0].label, "Projekte");
  // Index 1 is the terminals' segment and carries the 2 passed in. Index 2 is today, the selected
  // sheet.
  EXPECT_EQ(segments[1].count, 2);
  EXPECT_TRUE(segments[2].selected);
  EXPECT_EQ(std::count_if(segments.begin(), segments.end(), [](auto& s) { return s.selected; }), 1);
  // Zero terminals means no number at all, not a 0.
  for (const auto& s : sheetSegments(Sheet::projects, 0)) EXPECT_EQ(s.count, std::nullopt);
}

TEST(SheetPicker, SearchOnlyOnProjectsMachineFilterOnProjectsAndTerminalsWithServers) {
  EXPECT_TRUE(showsSearchField(true, Sheet::projects));
  EXPECT_FALSE(showsSearchField(true, Sheet::today));
  EXPECT_FALSE(showsSearchField(false, Sheet::projects));
  // The first argument says whether there are servers. Without any the filter is hidden even on
  // the projects sheet.
  EXPECT_TRUE(showsMachineFilter(true, Sheet::terminals));
  EXPECT_FALSE(showsMachineFilter(true, Sheet::usage));
  EXPECT_FALSE(showsMachineFilter(false, Sheet::projects));
}

TEST(NarrowStrip, TilesByUrgencyThenNameWithDividersBetweenGroupsAndOthersLast) {
  std::vector<ProjectItem> shown = {
      project("Zeta", {session("z-work", LiveState::working)}),
      project("alpha", {session("a-work", LiveState::working), session("a-ask", LiveState::permission)}),
      project("Beta", {session("b-ended", LiveState::ended)}),
      project("gamma", {session("g-wait", LiveState::waiting)}),
      project("blocked", {}, ProjectPhase::waiting),
      project("blocked2", {}, ProjectPhase::waiting),
      project("idle", {}),
  };
  auto tiles = stripTiles(shown, false);
  // Tiles stand for sessions, so alpha appears twice, in two groups. Approvals and waiting
  // sessions share the first group with no divider between them. Among the working ones alpha
  // comes before Zeta, so case is ignored; by character code the capital Z would come first. The
  // projects blocked by something else follow without a session, and "idle" gets no tile.
  EXPECT_EQ(ids(tiles), (std::vector<std::string>{"a-ask", "b-ended", "g-wait", "| a-work", "z-work",
                                                  "| others-/code/blocked", "others-/code/blocked2"}));
  EXPECT_EQ(tiles[1].kind, GlyphKind::waiting);  // an ended session looks like a waiting one
  EXPECT_EQ(tiles[0].kind, GlyphKind::permission);
  EXPECT_EQ(tiles[3].kind, GlyphKind::working);
  EXPECT_EQ(tiles[5].kind, GlyphKind::others);
  // An entry of this kind carries a placeholder session with process id 0 in the ended state. Code
  // that uses a tile's session has to ask isOthers() first.
  EXPECT_TRUE(tiles[5].running.isOthers());
  EXPECT_EQ(tiles[5].running.session.pid, 0);
  EXPECT_EQ(tiles[5].running.session.state, LiveState::ended);

  // Seven tiles less the two entries for blocked projects.
  EXPECT_EQ(ids(stripTiles(shown, true)).size(), 5u);  // only active: no others-entries
  EXPECT_TRUE(stripTiles({}, false).empty());
}

// While the pointer rests on the strip the tiles keep the order and groups they were shown in; each shows its new
// state, a new tile joins the end of its own group, and a tile that is gone leaves.
TEST(NarrowStrip, AHeldOrderKeepsTheShownPlacesTakesNewTilesAtTheirGroupsEndAndDropsGoneOnes) {
  std::vector<ProjectItem> before = {
      project("alpha", {session("a", LiveState::waiting)}),   project("bravo", {session("b", LiveState::waiting)}),
      project("charlie", {session("c", LiveState::working)}), project("delta", {session("d", LiveState::working)}),
      project("blocked", {}, ProjectPhase::waiting),
  };
  auto shown = stripTiles(before, false);
  ASSERT_EQ(ids(shown), (std::vector<std::string>{"a", "b", "| c", "d", "| others-/code/blocked"}));

  std::vector<ProjectItem> now = {
      project("alpha", {session("a", LiveState::working)}),       // starts to work: stays first
      project("bravo", {session("b", LiveState::waiting)}),       // unchanged
      project("charlie", {session("c", LiveState::permission)}),  // asks: stays among the working ones
      project("delta", {}),                                       // its session ended: gone from the strip
      project("aaron", {session("n", LiveState::waiting)}),       // new, first by name: at the end of its group
      project("blocked", {}, ProjectPhase::waiting),
      project("zulu", {session("z", LiveState::working)}),  // new and working
  };
  auto model = stripTiles(now, false);
  // The order a fresh strip would have: c jumps to the front with its approval, n comes before b
  // because aaron precedes bravo, and a moves to the working group. Holding the order has to
  // prevent these jumps.
  ASSERT_EQ(ids(model), (std::vector<std::string>{"c", "n", "b", "| a", "z", "| others-/code/blocked"}));
  auto held = stripTilesInShownOrder(model, shown);
  // a and b keep their places and n joins behind them. c still opens the second group although it
  // now asks, d is gone, and z joins behind c.
  EXPECT_EQ(ids(held), (std::vector<std::string>{"a", "b", "n", "| c", "z", "| others-/code/blocked"}));
  EXPECT_EQ(held[0].kind, GlyphKind::working);  // the new state, drawn where the tile stands
  EXPECT_EQ(held[0].running.session.state, LiveState::working);
  // The held place says nothing about the state: c stands among the working tiles but is drawn as
  // an approval.
  EXPECT_EQ(held[3].kind, GlyphKind::permission);
  // Held again and again, the places stay; with nothing shown before, the model's order is all there is.
  EXPECT_EQ(ids(stripTilesInShownOrder(model, held)), ids(held));
  // An empty earlier order holds nothing, so the result equals the model's.
  EXPECT_EQ(ids(stripTilesInShownOrder(model, {})), ids(model));
  // A group that had no tile before gets its new tiles where its place is, between the others.
  auto onlyWaiting = stripTiles(
      {project("alpha", {session("a", LiveState::waiting)}), project("blocked", {}, ProjectPhase::waiting)}, false);
  // Only a and the blocked entry were shown before. c, n and b join a's group in the model's
  // order, and z opens the working group between that one and the last.
  EXPECT_EQ(ids(stripTilesInShownOrder(model, onlyWaiting)),
            (std::vector<std::string>{"a", "c", "n", "b", "| z", "| others-/code/blocked"}));
}

TEST(NarrowStrip, OthersEntryCarriesTheProjectsLastActivity) {
  ProjectItem blocked = project("blocked", {}, ProjectPhase::waiting);
  blocked.lastActivity = Instant(std::chrono::milliseconds(123456));
  // "idle" waits for nothing and yields no entry, so only the blocked project is left.
  auto others = othersAsRunning({blocked, project("idle", {})});
  ASSERT_EQ(others.size(), 1u);
  // With no real session to take a start time from, the project's last activity fills in. Folder
  // and terminal stay empty.
  EXPECT_EQ(others[0].session.since, blocked.lastActivity);
  EXPECT_EQ(others[0].session.cwd, "");
  EXPECT_EQ(others[0].session.tty, std::nullopt);
}

TEST(NarrowStrip, CounterColourAndPausedTile) {
  struct Case {
    ProjectCounts counts;
    int number;
    ThemeColor color;
  };
  // The number is approvals plus waiting, so 1 and 2 make 3, and four working projects add
  // nothing. Red wins as soon as one approval is among them; with nobody waiting the number is 0
  // in grey.
  for (const Case& c : std::vector<Case>{{{.permission = 1, .waiting = 2}, 3, &Theme::red},
                                         {{.waiting = 1, .working = 4}, 1, &Theme::orange},
                                         {{.working = 2, .paused = 1}, 0, &Theme::fg3}}) {
    StripCounter counter = stripCounter(c.counts);
    EXPECT_EQ(counter.number, c.number);
    EXPECT_EQ(counter.color, c.color);
  }
  // The tile needs at least one paused project and a strip that is not limited to active ones.
  EXPECT_TRUE(showsPausedTile({.paused = 1}, false));
  EXPECT_FALSE(showsPausedTile({.paused = 5}, true));
  EXPECT_FALSE(showsPausedTile({}, false));
}

TEST(NarrowStrip, TileLooksByKind) {
  TileLook waiting = tileLook(GlyphKind::waiting, false);
  // A waiting tile is drawn inverted, light on dark or the reverse by theme, and needs no border.
  // An approval keeps the card's background and stands out by its red border.
  EXPECT_EQ(waiting.text, &Theme::inv);
  EXPECT_EQ(waiting.background, &Theme::fg);
  EXPECT_EQ(waiting.border, std::nullopt);
  TileLook ask = tileLook(GlyphKind::permission, false);
  EXPECT_EQ(ask.background, &Theme::card);
  EXPECT_EQ(ask.border, &Theme::red);
  EXPECT_EQ(ask.borderWidth, 1.5);
  TileLook others = tileLook(GlyphKind::others, true);
  EXPECT_EQ(others.text, &Theme::fg2);
  // No background at all, only the edge line, which sets these entries apart from tiles with a
  // session.
  EXPECT_EQ(others.background, std::nullopt);
  EXPECT_EQ(others.border, &Theme::edge);
  EXPECT_EQ(tileLook(GlyphKind::working, false).text, &Theme::fg);
}

TEST(NarrowStrip, GlyphKindOfEveryDisplayState) {
  EXPECT_EQ(glyphKind(DisplayState::permission), GlyphKind::permission);
  EXPECT_EQ(glyphKind(DisplayState::waitingUser), GlyphKind::waiting);
  EXPECT_EQ(glyphKind(DisplayState::working), GlyphKind::working);
  // Waiting for something external is kept apart from waiting for the user, which has the urgent
  // glyph.
  EXPECT_EQ(glyphKind(DisplayState::waitingExternal), GlyphKind::others);
  EXPECT_EQ(glyphKind(DisplayState::paused), GlyphKind::paused);
  // Done has no glyph of its own and shares the one for paused, just as finished projects are
  // counted among the paused.
  EXPECT_EQ(glyphKind(DisplayState::done), GlyphKind::paused);
}

}  // namespace
