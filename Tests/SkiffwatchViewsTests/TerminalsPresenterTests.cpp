// The terminals and today tabs' texts, scales and looks as pure functions, in both languages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Skiffwatch/Views/Sheets/TerminalsPresenter.hpp"
#include "Skiffwatch/Views/Sheets/TodayPresenter.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ScopedTimeZone.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// The id fills both the first and the second field, and each frame starts at the origin, so
// displays built here overlap. The scale and rectangle expectations below therefore rest on widths
// and heights alone, not on where the displays lie.
ScreenInfo display(const std::string& id, double width, double height, bool isMain = false,
                   const std::string& position = "left") {
  return {id, id, QRectF(0, 0, width, height), isMain, position};
}

// The device stays /dev/pts/3 even where a test files the window under another key or passes
// another tty. In such cases the expected text names the tty that was passed, not this one.
TerminalWindowInfo window(int tabIndex, int tabCount, std::optional<std::string> screenId) {
  return {"/dev/pts/3", tabIndex, tabCount, Rect{}, std::move(screenId)};
}

TEST(TerminalsHeader, CountsSessionsAndDisplaysInBothLanguages) {
  {
    // The block ends the English scope before the German one starts. Other tests here open the
    // German scope while the English one is still alive, and their expected texts follow the
    // innermost scope.
    test::ScopedLanguage english("en");
    EXPECT_EQ(terminalsHeader(3, 2), "3 TERMINALS · 2 DISPLAYS");
    EXPECT_EQ(terminalsHeader(0, 0), "0 TERMINALS · 0 DISPLAYS");
    EXPECT_EQ(arrangeTitle(), "Arrange …");
  }
  test::ScopedLanguage german("de");
  EXPECT_EQ(terminalsHeader(3, 2), "3 TERMINALS · 2 MONITORE");
  EXPECT_EQ(noRunningSessionsText(), "Keine laufenden Sessions.");
}

TEST(TerminalsHeader, TheStatusLineHintNeedsSessionsAndNoMetricsAtAll) {
  // Each argument is set to false once while the other stays true, so a rule that forgets either
  // condition fails one of the lines below.
  EXPECT_TRUE(showsStatusLineHint(true, true));
  EXPECT_FALSE(showsStatusLineHint(true, false));
  EXPECT_FALSE(showsStatusLineHint(false, true));
}

TEST(IdleWindowsButtonLook, AsksAgainInRedWhileConfirming) {
  test::ScopedLanguage english("en");
  // The colours are pointers to Theme members, so the test pins which palette entry is chosen
  // without needing a palette. Confirming swaps text and fill together: fg2 on fill becomes onRed
  // on red.
  EXPECT_EQ(idleButtonLook(3, false), (IdleButtonLook{"Close 3 empty Terminal windows", &Theme::fg2, &Theme::fill}));
  EXPECT_EQ(idleButtonLook(3, true), (IdleButtonLook{"Really close 3 windows?", &Theme::onRed, &Theme::red}));
  test::ScopedLanguage german("de");
  EXPECT_EQ(idleButtonLook(2, false).text, "2 leere Terminal-Fenster schließen");
  EXPECT_EQ(idleButtonLook(2, true).text, "Wirklich 2 Fenster schließen?");
}

TEST(IdleWindowsButtonLook, ItsToolTipNamesTheSessionsItCloses) {
  test::ScopedLanguage english("en");
  // The second name carries an escape character (1b) and a bell (07), the frame of a terminal
  // title sequence. Just these two control characters are dropped; the printable rest stays, hence
  // "work]0;evil".
  EXPECT_EQ(idleButtonToolTip({"spare", "work\x1b]0;evil\x07"}), "Closes the tmux sessions: spare, work]0;evil");
  test::ScopedLanguage german("de");
  EXPECT_EQ(idleButtonToolTip({"spare"}), "Schließt die tmux-Sessions: spare");
}

TEST(MonitorScale, TheTallestDisplayOrTheWidthLimitsIt) {
  std::vector<ScreenInfo> two{display("a", 1512, 982), display("b", 2560, 1440)};
  // Two limits compete and the smaller wins: 88 / 1440 = 0.0611 from the tallest display, against
  // (400 - 6) / (1512 + 2560) = 0.0968 from the width left after one gap.
  EXPECT_NEAR(monitorScale(two, 400), 88.0 / 1440, 1e-9);  // the width would allow 0.0968
  std::vector<QRectF> rects = monitorRects(two, 400);
  ASSERT_EQ(rects.size(), 2u);
  // Both displays share one scale, so their proportions to each other hold: 1512 × 0.0611 = 92.4
  // and 2560 × 0.0611 = 156.4. The wide tolerance covers the rounded figures; the tallest display
  // must fill the 88 exactly.
  EXPECT_NEAR(rects[0].width(), 92.4, 0.05);
  EXPECT_NEAR(rects[0].height(), 60.0, 0.05);
  EXPECT_NEAR(rects[1].width(), 156.4, 0.05);
  EXPECT_NEAR(rects[1].height(), 88.0, 1e-9);

  std::vector<ScreenInfo> one{display("a", 1920, 1080)};
  // Here the width is the tighter limit: 150 / 1920 = 0.078125 is below 88 / 1080 = 0.0815. A
  // single display has no gap to subtract, and its height becomes 1080 × 0.078125 = 84.375.
  EXPECT_DOUBLE_EQ(monitorScale(one, 150), 0.078125);
  EXPECT_NEAR(monitorRects(one, 150)[0].height(), 84.375, 1e-9);
}

TEST(MonitorScale, StaysInItsRangeForNoDisplaysEmptyFramesAndTooLittleWidth) {
  EXPECT_EQ(monitorScale({}, 400), 88.0);  // nothing to draw: the rule's value, no division by zero
  EXPECT_TRUE(monitorRects({}, 400).empty());
  std::vector<ScreenInfo> three{display("a", 1920, 1080), display("b", 1920, 1080), display("c", 1920, 1080)};
  // Three displays need two gaps, 12 in all, of a width of 8. The remainder is negative, and the
  // scale must stop at zero, as a negative one would turn the rectangles inside out.
  EXPECT_EQ(monitorScale(three, 8), 0.0);  // the gaps alone are wider than the map
  // A frame without width or height would put a zero under both divisions. The test asks only for
  // a finite scale that is not negative and leaves its exact value open.
  std::vector<ScreenInfo> flat{display("a", 0, 0)};
  double scale = monitorScale(flat, 400);
  EXPECT_TRUE(std::isfinite(scale));
  EXPECT_GE(scale, 0.0);
}

TEST(MonitorScale, DisplaysStandOnOneLineSixApartAndTheRowIsCentred) {
  std::vector<ScreenInfo> two{display("a", 1000, 500), display("b", 1000, 1000)};
  std::vector<QRectF> rects = monitorRects(two, 400);  // scale 0.088: 88 × 44 and 88 × 88
  ASSERT_EQ(rects.size(), 2u);
  // With a common bottom edge the 44 high display starts 44 below the top of the 88 high one.
  // QRectF gives true edges, unlike QRect, whose right and bottom are one less, so the difference
  // on the next line is the gap itself.
  EXPECT_DOUBLE_EQ(rects[0].bottom(), rects[1].bottom());
  EXPECT_DOUBLE_EQ(rects[1].left() - rects[0].right(), monitorGap);
  // The row is 88 + 6 + 88 = 182 wide, which leaves (400 - 182) / 2 = 109 on each side: the left
  // edge is at 109 and the right one at 291.
  EXPECT_NEAR(rects[0].left(), 400 - rects[1].right(), 1e-9);
}

TEST(MonitorCaption, CapitalisesEachWordAndMarksTheMainDisplay) {
  test::ScopedLanguage english("en");
  // The position arrives already worded in the interface's language, "left" or "links"; the
  // caption capitalises it and adds its own translated mark for the main display.
  EXPECT_EQ(monitorCaption(display("a", 1, 1, true, "left")), "Left · Main");
  EXPECT_EQ(monitorCaption(display("a", 1, 1, false, "center")), "Center");
  EXPECT_EQ(monitorCaption(display("a", 1, 1, false, "Display 2")), "Display 2");
  // Only first letters change, so "DELL" keeps its capitals. The umlaut takes two bytes in UTF-8
  // and must be raised as one letter, which a conversion byte by byte would miss.
  EXPECT_EQ(monitorCaption(display("a", 1, 1, false, "über DELL")), "Über DELL");
  test::ScopedLanguage german("de");
  EXPECT_EQ(monitorCaption(display("a", 1, 1, true, "links")), "Links · Haupt");
}

TEST(SessionScreen, NeedsADeviceItsWindowAndAKnownDisplay) {
  std::vector<ScreenInfo> screens{display("left", 1, 1), display("right", 1, 1)};
  // The three entries stand for a window on a listed display, a window on no display, and a window
  // whose display id is no longer in the list. The key /dev/pts/9 used below is left out on
  // purpose to stand for a terminal without an entry.
  std::map<std::string, TerminalWindowInfo> windows{{"/dev/pts/3", window(1, 1, "right")},
                                                    {"/dev/pts/4", window(1, 1, std::nullopt)},
                                                    {"/dev/pts/5", window(1, 1, "gone")}};
  EXPECT_EQ(sessionScreen("/dev/pts/3", windows, screens), "right");
  EXPECT_EQ(sessionScreen(std::nullopt, windows, screens), std::nullopt);
  EXPECT_EQ(sessionScreen("/dev/pts/9", windows, screens), std::nullopt);
  EXPECT_EQ(sessionScreen("/dev/pts/4", windows, screens), std::nullopt) << "centre on no display";
  EXPECT_EQ(sessionScreen("/dev/pts/5", windows, screens), std::nullopt) << "a display that went away";
  // Only a terminal without any window entry has an unknown position; one outside every display is simply on none.
  EXPECT_TRUE(positionUnknown("/dev/pts/9", windows));
  EXPECT_FALSE(positionUnknown("/dev/pts/4", windows));
  // A session without a device does not count as having an unknown position, although
  // sessionScreen finds no display for it either: there is no terminal whose window could be
  // looked up.
  EXPECT_FALSE(positionUnknown(std::nullopt, windows));
  test::ScopedLanguage german("de");
  EXPECT_EQ(unknownPositionText(), "Fensterposition unbekannt");
}

TEST(TerminalWhere, NamesTabDisplayAndDeviceInTheInterfaceLanguage) {
  struct Case {
    std::optional<TerminalWindowInfo> window;
    std::optional<std::string> tty;
    std::string english;
    std::string german;
  };
  // Each part appears only when it says something: the tab when there is more than one, the
  // display when its id is in the list, the device when there is one. So window(1, 1, "elsewhere")
  // loses both tab and display. A leading "/dev/" is cut off, while a name without it, such as
  // "srv-box:%3", passes unchanged.
  const std::vector<Case> cases{
      {window(2, 3, "L"), "/dev/ttys003", "Terminal · Tab 2 of 3 · Display left · ttys003",
       "Terminal · Tab 2 von 3 · Monitor links · ttys003"},
      {window(1, 1, "elsewhere"), "/dev/ttys003", "Terminal · ttys003", "Terminal · ttys003"},
      {window(2, 2, std::nullopt), "/dev/pts/7", "Terminal · Tab 2 of 2 · pts/7", "Terminal · Tab 2 von 2 · pts/7"},
      {std::nullopt, std::nullopt, "Terminal", "Terminal"},
      {std::nullopt, "srv-box:%3", "Terminal · srv-box:%3", "Terminal · srv-box:%3"},
  };
  for (const std::string language : {"en", "de"}) {
    test::ScopedLanguage scoped(language);
    // The display's position as the display list names it in this language.
    std::vector<ScreenInfo> screens{display("L", 1, 1, true, language == "en" ? "left" : "links")};
    for (const Case& c : cases)
      EXPECT_EQ(terminalWhereText(c.window, screens, c.tty), language == "en" ? c.english : c.german) << language;
  }
}

TEST(TerminalWhere, APositionThatIsTheDisplaysOwnWordIsNotDoubled) {
  test::ScopedLanguage german("de");
  // One display is "Monitor" in German and "Display" in English, more are numbered: no "Monitor Monitor".
  struct Case {
    std::string position;
    std::string where;
  };
  // The words of both languages are recognised whatever the interface's language is: "Display 4"
  // gets no "Monitor" in front even in German, whereas "links" becomes "Monitor links".
  const std::vector<Case> cases{
      {"Monitor", "Terminal · Monitor · ttys003"},     {"Monitor 2", "Terminal · Monitor 2 · ttys003"},
      {"Display", "Terminal · Display · ttys003"},     {"Display 4", "Terminal · Display 4 · ttys003"},
      {"links", "Terminal · Monitor links · ttys003"}, {"Mitte", "Terminal · Monitor Mitte · ttys003"}};
  for (const Case& c : cases) {
    std::vector<ScreenInfo> screens{display("S", 1, 1, true, c.position)};
    EXPECT_EQ(terminalWhereText(window(1, 1, "S"), screens, "/dev/ttys003"), c.where);
  }
}

TEST(ContextLook, ColourAndWrapUpFollowTheUnroundedPercentAndTheBarStaysInItsTrack) {
  struct Case {
    std::optional<double> percent;
    ContextLook look;
  };
  // The warning compares the raw number with 80, so 79.6 reads "80%" yet stays calm. The bar's
  // fraction is held between 0 and 1 while the text keeps the real figure, as with 112 and -5. NaN
  // must look like a missing value; it fails ordinary comparisons, so limiting the range alone
  // would not catch it.
  const std::vector<Case> cases{
      {79.6, {0.796, &Theme::fg3, "80%", &Theme::fg, false}},
      {80, {0.8, &Theme::orange, "80%", &Theme::orange, true}},
      {112, {1, &Theme::orange, "112%", &Theme::orange, true}},
      {-5, {0, &Theme::fg3, "-5%", &Theme::fg, false}},
      {std::nullopt, {0, &Theme::fg3, "–", &Theme::fg, false}},
      {std::numeric_limits<double>::quiet_NaN(), {0, &Theme::fg3, "–", &Theme::fg, false}},
  };
  for (const Case& c : cases) {
    ContextLook look = contextLook(c.percent);
    EXPECT_NEAR(look.fraction, c.look.fraction, 1e-12) << c.look.percent;
    // The fraction was just compared with a tolerance, since a division need not hit 0.796
    // exactly. Copying the expected value over it lets the next line compare all the other fields
    // for strict equality.
    look.fraction = c.look.fraction;
    EXPECT_EQ(look, c.look) << c.look.percent;
  }
}

TEST(TerminalCardTexts, GitStateAndFooterSayOnlyWhatIsKnown) {
  test::ScopedLanguage english("en");
  GitInfo repo;
  repo.isRepo = true;
  repo.branch = "main";
  repo.files.resize(7);
  // This one has files but is no repository: isRepo decides, not the file count, so the text is a
  // dash and not "3 changed". The dash differs from "…", which stands for a state that has not
  // been read.
  GitInfo plain;
  plain.files.resize(3);
  EXPECT_EQ(gitText(std::nullopt), "…");
  EXPECT_EQ(gitText(repo), "7 changed");
  EXPECT_EQ(gitText(plain), "–");

  SessionMetrics metrics;
  metrics.model = "Opus 4.6";
  metrics.totalTokens = 1234567;
  EXPECT_EQ(cardFooter(repo, metrics), (std::vector<std::string>{"main", "Opus 4.6", "1.2M tokens"}));
  EXPECT_TRUE(cardFooter(std::nullopt, std::nullopt).empty());
  test::ScopedLanguage german("de");
  EXPECT_EQ(gitText(repo), "7 geändert");
  // Without a branch the footer starts at the model instead of leaving an empty entry. The count
  // 1234567 is rounded to one decimal, with a comma in German.
  EXPECT_EQ(cardFooter(plain, metrics), (std::vector<std::string>{"Opus 4.6", "1,2 Mio. Tokens"}));
}

TEST(SessionGlyph, AnEndedSessionLooksLikeAWaitingOne) {
  EXPECT_EQ(sessionGlyph(LiveState::permission), GlyphKind::permission);
  EXPECT_EQ(sessionGlyph(LiveState::waiting), GlyphKind::waiting);
  // The today tab differs here: eventGlyph shows an ended event as paused.
  EXPECT_EQ(sessionGlyph(LiveState::ended), GlyphKind::waiting);
  EXPECT_EQ(sessionGlyph(LiveState::working), GlyphKind::working);
}

// ---- Today ----

WayfellEvent event(WayfellEvent::Kind kind, const std::string& project, const std::string& text,
                   std::chrono::sys_seconds time) {
  // The path is derived from the project's name, which is why the line for "web" is expected to
  // carry "/code/web".
  return WayfellEvent(kind, ProjectRef{project, "/code/" + project}, text, std::nullopt, time);
}

// Sunday 13 December 2026, 09:05 UTC.
const std::chrono::sys_seconds sunday = std::chrono::sys_days(std::chrono::year{2026} / 12 / 13) + 9h + 5min;

TEST(TodayHeader, WritesTheDateInCapitalsInTheInterfaceLanguage) {
  // In Berlin it is 10:05, still the 13th. The zone is pinned because the date depends on it: ten
  // hours behind UTC the same moment falls on the 12th.
  test::ScopedTimeZone zone("Europe/Berlin");
  {
    test::ScopedLanguage english("en");
    EXPECT_EQ(todayHeader(sunday), "TODAY · SUNDAY, DECEMBER 13");
  }
  test::ScopedLanguage german("de");
  EXPECT_EQ(todayHeader(sunday), "HEUTE · SONNTAG, 13. DEZEMBER");
  EXPECT_EQ(noEventsText(), "Heute noch keine Ereignisse. Sie erscheinen, sobald Sessions laufen.");
}

TEST(TodayLines, KeepTheListsOrderMapKindsToGlyphsAndShowTheLocalTime) {
  test::ScopedTimeZone zone("America/New_York");
  using enum WayfellEvent::Kind;
  // The events are out of time order on purpose (11:05, 09:05, 10:05 UTC), so sorting inside
  // eventLines would show up in the checks below.
  std::vector<WayfellEvent> events{event(ended, "web", "Session ended", sunday + 2h),
                                   event(started, "api", "Session started", sunday),
                                   event(permission, "api", "Bash: rm -rf build", sunday + 1h)};
  std::vector<EventLine> lines = eventLines(events);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].time, "06:05");  // 11:05 UTC in New York
  EXPECT_EQ(lines[0].glyph, GlyphKind::paused);
  EXPECT_EQ(lines[0].path, "/code/web");
  EXPECT_EQ(lines[1].time, "04:05");
  EXPECT_EQ(lines[1].glyph, GlyphKind::working);
  EXPECT_EQ(lines[2].glyph, GlyphKind::permission);
  EXPECT_EQ(lines[2].text, "Bash: rm -rf build");

  // Started and working share one glyph, so the glyph alone does not tell these two kinds apart.
  const std::vector<std::pair<WayfellEvent::Kind, GlyphKind>> glyphs{
      {started, GlyphKind::working}, {permission, GlyphKind::permission}, {waiting, GlyphKind::waiting},
      {working, GlyphKind::working}, {others, GlyphKind::others},         {ended, GlyphKind::paused}};
  for (auto [kind, glyph] : glyphs) EXPECT_EQ(eventGlyph(kind), glyph);
}

TEST(TodayLines, ShowTheLogsPhrasesInTheInterfaceLanguageWhateverLanguageTheyWereLoggedIn) {
  using enum WayfellEvent::Kind;
  // The log mixes both languages. Only the fixed phrase at the start of a text is translated and
  // what follows it is kept as logged; "Deploy finished" matches no phrase and stays as it is in
  // both languages.
  std::vector<WayfellEvent> day{event(started, "api", "Session gestartet", sunday),
                                event(waiting, "api", "Fertig – wartet auf the review by Ann", sunday + 1h),
                                event(permission, "web", "Needs approval: Bash", sunday + 2h),
                                event(others, "web", "Deploy finished", sunday + 3h),
                                event(ended, "api", "Session beendet", sunday + 4h)};
  // The lines are built anew on each call, because the translation happens in eventLines under the
  // language then in force. Lines kept from the English block would stay English.
  auto texts = [&] {
    std::vector<std::string> shown;
    for (const EventLine& line : eventLines(day)) shown.push_back(line.text);
    return shown;
  };
  {
    test::ScopedLanguage english("en");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Session started", "Done – waiting for the review by Ann",
                                                 "Needs approval: Bash", "Deploy finished", "Session ended"}));
  }
  test::ScopedLanguage german("de");
  EXPECT_EQ(texts(), (std::vector<std::string>{"Session gestartet", "Fertig – wartet auf the review by Ann",
                                               "Braucht Freigabe: Bash", "Deploy finished", "Session beendet"}));
}

TEST(TodayLines, EqualEventsGetKeysOfTheirOwn) {
  using enum WayfellEvent::Kind;
  WayfellEvent twice = event(waiting, "api", "Waiting for you", sunday);
  // The second event differs from the others only in its project, and the set below shows that
  // this is enough for a key of its own.
  std::vector<EventLine> lines = eventLines({twice, event(waiting, "web", "Waiting for you", sunday), twice, twice});
  ASSERT_EQ(lines.size(), 4u);
  std::set<std::string> keys;
  for (const EventLine& line : lines) keys.insert(line.key);
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_EQ(lines[0].key, twice.id());
  // The number counts equal events, not places in the list: this is the third line but the second
  // occurrence, so it gets "#2". The first occurrence keeps the plain id.
  EXPECT_EQ(lines[2].key, twice.id() + "#2");
  EXPECT_EQ(lines[3].key, twice.id() + "#3");
}

}  // namespace
