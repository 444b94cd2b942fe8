// Tab titles, the model advisor with compaction, and automatic status requests as the tick runs them, against a
// recording terminal.
#include <fstream>

#include "SkiffwatchActionsTests/AutomationFixture.hpp"
#include "WayfellCore/Paths.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using Typed = std::vector<std::pair<std::string, std::string>>;
using Titles = std::map<std::string, std::string>;

namespace {

// The marks as they read on a tab without a title of its own. Where a tab has one, the tests
// append a dash and that title, as in "needs approval — Fix login".
const std::string approval = "\U0001F534 app \u00B7 needs approval";
const std::string waiting = "\U0001F7E0 app \u00B7 waiting for you";

// Adds transcripts to the fixture's registry entries and live records, for the advisor's cases,
// which differ in their model and in how many tool uses lie how far back.
struct AutomationTest : test::AutomationFixture {
  // `count` read-only tool uses of the session, the first `first` ago and the last `last` ago.
  void readingStreak(const std::string& id, const std::string& cwd, int count, std::chrono::seconds first,
                     std::chrono::seconds last) {
    auto file = *TranscriptReader::transcriptPath(id, cwd);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file);
    for (int i = 0; i < count; ++i) {
      // Spreads the uses evenly from the oldest to the newest: six uses from 1200s to 600s ago
      // fall at 1200, 1080, 960, 840, 720 and 600. A single use has no gap to divide by, so it
      // takes the first time. Division drops fractions of a second, but the last use still lands
      // exactly on its limit.
      auto ago = count == 1 ? first : first - (first - last) * i / (count - 1);
      // Claude Code writes its times with milliseconds.
      auto time = Dates::toISO8601(seconds(ago));
      // The fraction goes in before the final character, so the zone letter stays at the end.
      // Being zero, it leaves the time on the whole second that the limits are counted from.
      time.insert(time.size() - 1, ".000");
      Json use = {{"type", "tool_use"}, {"id", "t"}, {"name", "Read"}, {"input", {{"file_path", cwd + "/a"}}}};
      // A transcript holds one JSON object per line, so the entry is dumped without indentation
      // and closed with a newline.
      out << Json{{"type", "assistant"},
                  {"timestamp", time},
                  {"message", {{"role", "assistant"}, {"content", Json::array({use})}}}}
                 .dump()
          << "\n";
    }
  }
};

}  // namespace

// Three sessions of one project cover the three outcomes: a mark with the tab's own title behind
// it, a mark alone because "Claude Code" with its star does not count as a title of its own, and a
// working session whose tab is not touched.
TEST_F(AutomationTest, TitlesGetTheirMarksWithinTwoTicksAndAreLeftAloneWhenUnchanged) {
  auto app = folder("app");
  terminalLog.titles = {{"/dev/pts/21", "Fix login"}, {"/dev/pts/22", "\u2733 Claude Code"}, {"/dev/pts/23", "sh"}};
  session("s1", app, LiveState::permission, 0s, "/dev/pts/21");
  session("s2", app, LiveState::waiting, 0s, "/dev/pts/22");
  session("s3", app, LiveState::working, 0s, "/dev/pts/23");
  open();
  beat(2);
  EXPECT_EQ(terminalLog.titles,
            (Titles{{"/dev/pts/21", approval + " \u2014 Fix login"}, {"/dev/pts/22", waiting}, {"/dev/pts/23", "sh"}}));
  beat(6);
  // Eight ticks have passed and four scans were made, so the title pass runs on every second tick.
  // This is why the tests here move on by two ticks to see one pass.
  EXPECT_EQ(terminalLog.titleScans, 4);
  // Both marks went out in a single write, and the three later passes found nothing to change.
  EXPECT_EQ(terminalLog.titleWrites.size(), 1u) << "unchanged titles are not written again";

  // The tab now carries the approval mark in front of "Fix login". The new mark has to replace the
  // old one and keep the title behind it, not stack a second mark on top.
  session("s1", app, LiveState::waiting, 0s, "/dev/pts/21");
  beat(2);
  EXPECT_EQ(terminalLog.titles["/dev/pts/21"], waiting + " \u2014 Fix login");
}

// A mark that is no longer due is given back through a restore, not through another title write.
// The model has to remember which tabs it marked, and must not forget a tab because the pass that
// should have restored it failed.
TEST_F(AutomationTest, AMarkIsTakenBackOnceWhenItsSessionWorksAgainAndRetriedAfterAFailedScan) {
  auto app = folder("app");
  terminalLog.titles = {{"/dev/pts/21", "Fix login"}, {"/dev/pts/22", "sh"}};
  session("s1", app, LiveState::waiting, 0s, "/dev/pts/21");
  session("s2", app, LiveState::working, 0s, "/dev/pts/22");
  open();
  beat(2);
  ASSERT_EQ(terminalLog.titles["/dev/pts/21"], waiting + " \u2014 Fix login");
  EXPECT_TRUE(terminalLog.titleRestores.empty());

  session("s1", app, LiveState::working, 0s, "/dev/pts/21");
  // The session already works when this scan fails, so the restore is due in the very pass that
  // cannot run. A failure of this kind is passing, unlike a refusal, and the next pass tries
  // again.
  terminalLog.titlesError = TerminalError{TerminalError::Kind::failed, "tmux list-panes", "busy"};
  beat(2);
  EXPECT_TRUE(terminalLog.titleRestores.empty()) << "the failed pass gave nothing back";
  terminalLog.titlesError.reset();
  beat(2);
  EXPECT_EQ(terminalLog.titleRestores, (std::vector<std::set<std::string>>{{"/dev/pts/21"}}))
      << "only the tab that was marked; the working tab never marked is left alone";
  // Three more passes run with the session still working. They stay quiet because a successful
  // restore clears the tab from those to give back.
  beat(6);
  EXPECT_EQ(terminalLog.titleRestores.size(), 1u) << "given back once";
}

// The entry in Claude Code's settings turns off its own terminal titles. With it the model marks
// working sessions too, so going back to work changes the mark instead of restoring the tab.
TEST_F(AutomationTest, WithTheTitleControlAWorkingSessionKeepsItsOwnMark) {
  auto app = folder("app");
  terminalLog.titles = {{"/dev/pts/21", "Fix login"}};
  session("s1", app, LiveState::waiting, 0s, "/dev/pts/21");
  // Written before the model is made, so that the setting is in place from its first title pass.
  home.write(".claude/settings.json", R"({"env": {"CLAUDE_CODE_DISABLE_TERMINAL_TITLE": "1"}})");
  open();
  beat(2);
  ASSERT_TRUE(model->settings().titleControlInstalled());
  session("s1", app, LiveState::working, 0s, "/dev/pts/21");
  beat(4);
  EXPECT_EQ(terminalLog.titles["/dev/pts/21"], "\U0001F7E2 app \u00B7 working \u2014 Fix login");
  EXPECT_TRUE(terminalLog.titleRestores.empty());
}

// Tells the two kinds of terminal error apart: after a failed scan the next pass scans again,
// after a refused one the passes stop even when the terminal would answer.
TEST_F(AutomationTest, ARefusingTerminalSwitchesTitlesOffForTheRun) {
  session("s1", folder("app"), LiveState::permission, 0s, "/dev/pts/21");
  terminalLog.titles = {{"/dev/pts/21", ""}};
  terminalLog.titlesError = TerminalError{TerminalError::Kind::failed, "tmux list-panes", "busy"};
  open();
  beat(2);
  EXPECT_EQ(terminalLog.titleScans, 1);
  terminalLog.titlesError = TerminalError{TerminalError::Kind::refused, "tmux list-panes", "access not allowed"};
  beat(2);
  // With the error gone, these six ticks would bring three more scans if titles were still on; the
  // count stays at the failed scan and the refused one.
  terminalLog.titlesError.reset();
  beat(6);
  EXPECT_EQ(terminalLog.titleScans, 2) << "after the refusal no title pass runs";
  EXPECT_TRUE(terminalLog.titleWrites.empty());
}

// The two reasons are tested one after the other on the same model. No tick runs between switching
// titles on and setting the demo variable, so the second half rests on demo mode alone.
TEST_F(AutomationTest, NoTitlesWhenSwitchedOffOrInDemoMode) {
  session("s1", folder("app"), LiveState::permission, 0s, "/dev/pts/21");
  terminalLog.titles = {{"/dev/pts/21", ""}};
  open([](WayfellConfig& c) { c.terminalTitles = false; });
  beat(4);
  auto config = model->settings().config();
  config.terminalTitles = true;
  model->settings().setConfig(config);
  env.set("WAYFELL_DEMO", "1");
  beat(4);
  EXPECT_EQ(terminalLog.titleScans, 0);
}

// Each case but the hinted ones misses a single condition: at least six reading uses, the first at
// least 20 minutes ago, the last at most 10 minutes ago, and an expensive model, whose name is
// matched whatever its case.
TEST_F(AutomationTest, TheAdvisorHintsAtLongReadingOnExpensiveModelsOnly) {
  auto app = folder("app");
  struct Case {
    std::string id;
    std::string model;
    int uses;
    std::chrono::seconds first, last;
  };
  const Case cases[] = {
      {"hinted", "Opus 4.1", 6, 1200s, 600s},  // 20 minutes, the last 10 minutes ago
      {"fable", "FABLE 5", 8, 1500s, 30s},    {"short", "claude-opus-4", 5, 1500s, 30s},  // five uses are no streak
      {"stale", "Opus 4.1", 6, 1200s, 601s},                                              // the last use too long ago
      {"recent", "Opus 4.1", 6, 1199s, 30s},                                              // not yet 20 minutes
      {"cheap", "Sonnet 4.5", 9, 3000s, 30s},
  };
  clock = toInstant(seconds());  // whole seconds, as the transcript's times: the limits are exact
  int pts = 30;
  for (const Case& c : cases) {
    session(c.id, app, LiveState::working, 0s, "/dev/pts/" + std::to_string(pts++));
    // The context share is the same low value for all, so that the cases differ just in model and
    // transcript.
    metrics(c.id, 10, c.model);
    readingStreak(c.id, app, c.uses, c.first, c.last);
  }
  open();
  model->advisor().refreshHints();
  settle(*model);
  // The number in a hint is the minutes since the first use, not the length of the streak: 1200s
  // gives 20 although the uses span 10 minutes, and 1500s gives 25.
  EXPECT_EQ(model->advisor().hints(), (std::map<std::string, ModelHint>{{"hinted", {20}}, {"fable", {25}}}));

  model->advisor().dismissHint(*sessionWithId("fable"));
  EXPECT_EQ(model->advisor().hints().count("fable"), 0u);
  auto config = model->settings().config();
  config.modelAdvisor = false;
  model->settings().setConfig(config);
  // Switched off, the refresh empties the hints within the call, so nothing has to settle first.
  // The dismissal is kept apart from the hints and outlives this, as the last check shows.
  model->advisor().refreshHints();
  EXPECT_TRUE(model->advisor().hints().empty());
  config.modelAdvisor = true;
  model->settings().setConfig(config);
  model->advisor().refreshHints();
  settle(*model);
  EXPECT_EQ(model->advisor().hints(), (std::map<std::string, ModelHint>{{"hinted", {20}}})) << "dismissed stays away";
}

// A switch stays pending while its session works, is typed once the session waits, and is dropped
// when the session has ended.
TEST_F(AutomationTest, AnAcceptedSwitchIsTypedOnceWhenTheSessionWaitsAndOnlyWhileItRuns) {
  auto app = folder("app");
  session("s1", app, LiveState::working, 0s, "/dev/pts/31");
  session("s2", app, LiveState::working, 0s, "/dev/pts/32");
  open();
  model->advisor().setPendingSwitch({"s1", "s2"});
  model->advisor().flushSwitches();
  beat();
  EXPECT_TRUE(terminalLog.typed.empty()) << "never in the middle of a turn";

  session("s1", app, LiveState::waiting, 0s, "/dev/pts/31");
  // Three ticks leave room for a second flush, which must not type the command again.
  beat(3);
  EXPECT_EQ(terminalLog.typed, (Typed{{"/dev/pts/31", "/model sonnet"}}));
  EXPECT_EQ(model->panel().toast(), "app: switched to Sonnet");
  EXPECT_EQ(model->advisor().pendingSwitch(), (std::set<std::string>{"s2"}));

  session("s2", app, LiveState::waiting, 0s, "/dev/pts/32");
  // Lets the model list s2 as waiting, so that nothing but its ended process can hold the command
  // back in the flush below.
  model->refreshFast();
  settle(*model);
  ended("s2");  // its Claude Code ends before the next flush: the tab may hold a shell now
  model->advisor().flushSwitches();
  settle(*model);
  EXPECT_EQ(terminalLog.typed.size(), 1u);
  EXPECT_TRUE(model->advisor().pendingSwitch().empty()) << "the request goes with its session";
}

// A compaction request works as a toggle while it is pending, and is typed at once when the
// session already waits.
TEST_F(AutomationTest, CompactionWaitsForAnIdleSessionAndASecondRequestWithdrawsIt) {
  auto app = folder("app");
  session("s1", app, LiveState::working, 0s, "/dev/pts/31");
  open();
  model->advisor().compact(*sessionWithId("s1"));
  model->advisor().compact(*sessionWithId("s1"));
  session("s1", app, LiveState::waiting, 0s, "/dev/pts/31");
  beat(2);
  EXPECT_TRUE(terminalLog.typed.empty());

  model->advisor().compact(*sessionWithId("s1"));  // waiting already: typed in the same call
  EXPECT_TRUE(model->advisor().pendingCompact().empty()) << "handed to the terminal at once";
  settle(*model);
  EXPECT_EQ(terminalLog.typed, (Typed{{"/dev/pts/31", "/compact"}}));
  EXPECT_EQ(model->panel().toast(), "app: compacting context");
  EXPECT_TRUE(model->advisor().pendingCompact().empty());

  // An id that no listed session has stands for a session that went away with its request still
  // pending.
  model->advisor().setPendingCompact({"gone"});
  beat();
  EXPECT_TRUE(model->advisor().pendingCompact().empty()) << "a session no longer listed is dropped silently";
}

// Four sessions separate the conditions: a1 and a2 worked and then waited, old was not seen
// working, and d1 belongs to a project that has a status already. The check runs on every fourth
// tick: 1, 5, 9, 13.
TEST_F(AutomationTest, ASessionThatWorkedAndWaitsTwoMinutesIsAskedForItsStatusOnce) {
  auto app = folder("app"), shop = folder("shop"), done = folder("done");
  session("a1", app, LiveState::working, 0s, "/dev/pts/41");
  session("a2", app, LiveState::working, 0s, "/dev/pts/42");
  session("old", shop, LiveState::waiting, 3600s, "/dev/pts/43");  // never seen working
  session("d1", done, LiveState::working, 0s, "/dev/pts/44");
  StatusStore::save(status(done, ProjectPhase::active));
  open([](WayfellConfig& c) { c.integration.autoStatus = true; });
  beat();  // tick 1 sees them working
  session("a1", app, LiveState::waiting, 0s, "/dev/pts/41");
  session("a2", app, LiveState::waiting, 0s, "/dev/pts/42");
  session("d1", done, LiveState::waiting, 0s, "/dev/pts/44");
  // The four ticks that follow add 4 × 1.5s = 6s, so the check on tick 5 sees 119 seconds of
  // waiting, one short of the limit.
  clock += 119s - 6s;
  beat(4);  // tick 5, 119 seconds of waiting
  EXPECT_TRUE(terminalLog.typed.empty());
  clock += 1s;
  beat(4);  // tick 9
  // The two sessions waited equally long: either may be asked first, but one at a time.
  ASSERT_EQ(terminalLog.typed.size(), 1u);
  EXPECT_EQ(terminalLog.typed[0].second, "/murvo");
  EXPECT_EQ(model->panel().toast(), "\u201C/murvo\u201D sent to app (no status yet)");
  beat(4);  // tick 13: the project's second session
  // Ten more checks run here, and neither session is asked a second time. The result is sorted
  // because the order of the two is open.
  beat(40);
  auto typed = terminalLog.typed;
  std::sort(typed.begin(), typed.end());
  EXPECT_EQ(typed, (Typed{{"/dev/pts/41", "/murvo"}, {"/dev/pts/42", "/murvo"}}));
}

// A turn shorter than the gap between two checks for a status is seen all the same: every new list of projects
// tells which sessions work.
TEST_F(AutomationTest, ASessionSeenWorkingOnlyBetweenTwoChecksIsAskedForItsStatus) {
  auto app = folder("app");
  session("a1", app, LiveState::waiting, 0s, "/dev/pts/41");
  open([](WayfellConfig& c) { c.integration.autoStatus = true; });
  beat();  // tick 1 checks: waiting
  session("a1", app, LiveState::working, 0s, "/dev/pts/41");
  // The checks run on ticks 1 and 5, so this turn begins and ends between them.
  beat();  // tick 2 reads the short turn
  session("a1", app, LiveState::waiting, 0s, "/dev/pts/41");
  beat(2);  // tick 4: the turn is over before the next check
  clock += 2min;
  // The check on tick 5 finds 3 + 120 + 1.5 = 124.5 seconds of waiting, past the two minutes.
  beat(4);
  EXPECT_EQ(terminalLog.typed, (Typed{{"/dev/pts/41", "/murvo"}}));
}

// The working turn is noted on tick 1 although the switch is off. Turning it on later therefore
// asks a session whose turn ended before, without waiting for another one.
TEST_F(AutomationTest, AutomaticRequestsNeedTheSwitchButSessionsAreSeenWorkingAnyway) {
  auto app = folder("app");
  session("a1", app, LiveState::working, 0s, "/dev/pts/41");
  open();
  beat();
  session("a1", app, LiveState::waiting, 0s, "/dev/pts/41");
  clock += 5min;
  beat(4);
  EXPECT_TRUE(terminalLog.typed.empty());
  auto config = model->settings().config();
  config.integration.autoStatus = true;
  model->settings().setConfig(config);
  beat(4);
  EXPECT_EQ(terminalLog.typed, (Typed{{"/dev/pts/41", "/murvo"}}));
}

// The request for all needs neither the automatic switch nor a turn seen before. It skips the
// working a2 and the project with a status, and the toast counts the sessions that were reached,
// not those tried.
TEST_F(AutomationTest, TheRequestForAllAsksEveryIdleSessionOfProjectsWithoutStatus) {
  auto app = folder("app"), done = folder("done");
  session("a1", app, LiveState::waiting, 0s, "/dev/pts/41");
  session("a2", app, LiveState::working, 0s, "/dev/pts/42");
  session("a3", app, LiveState::waiting, 0s, "/dev/pts/43");
  session("d1", done, LiveState::waiting, 0s, "/dev/pts/44");
  StatusStore::save(status(done, ProjectPhase::active));
  // a3 is eligible and is tried, but its tab cannot be found, which must not keep a1 from being
  // asked.
  terminalLog.failing["/dev/pts/43"] = {TerminalError::Kind::tabNotFound, "tmux list-panes", "/dev/pts/43"};
  open();
  std::vector<std::string> asked;
  for (const auto& [project, s] : model->automation().sessionsWithoutStatus()) asked.push_back(s.id);
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"a1", "a3"}));
  model->automation().requestStatusFromAll();
  settle(*model);
  EXPECT_EQ(terminalLog.typed, (Typed{{"/dev/pts/41", "/murvo"}}));
  EXPECT_EQ(model->panel().toast(), "\u201C/murvo\u201D sent to 1 session");
  // Unlike the automatic request, this one keeps no record of who was asked: a1 gets the command
  // again.
  model->automation().requestStatusFromAll();
  settle(*model);
  EXPECT_EQ(terminalLog.typed.size(), 2u) << "the request for all can be repeated";
}
