/*
 * Feeds hand-built project items, statuses and usage snapshots to the functions that derive what
 * the user reads, and compares the exact results. Most items come from projectWithStates, and a
 * test then adds the status, question or steps its case needs. Wording depends on the language in
 * force, so a ScopedLanguage must exist before the calls whose text is compared; where one is
 * created while another still lives, the later one decides.
 */
#include "Skiffwatch/Model/DerivedTexts.hpp"

#include "Support/ScopedLanguage.hpp"
#include "Support/ScopedTimeZone.hpp"

#include <gtest/gtest.h>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// The id doubles as the path, and the states become sessions in the given order. Without states
// the project has no sessions, and its status and fallback steps stay unset until a test fills
// them.
ProjectItem projectWithStates(std::string id, std::vector<LiveState> states = {}) {
  ProjectItem item;
  item.id = item.path = id;
  // For "srv-S:/b" the name is "b". Without a slash rfind gives npos, and npos + 1 wraps to 0, so
  // the whole id becomes the name.
  item.name = id.substr(id.rfind('/') + 1);
  for (LiveState state : states) {
    SessionItem s;
    // The size is read before the push, so the sessions of "/a" get the ids "/a0", "/a1" and so
    // on, distinct within the project.
    s.id = id + std::to_string(item.sessions.size());
    s.state = state;
    item.sessions.push_back(s);
  }
  return item;
}

TEST(Summary, CountsWorkingWaitingAndPausedProjects) {
  using LS = LiveState;
  // Projects are counted, not sessions: "/b" has two working sessions but adds one, so "/a" and
  // "/b" make 2 working. The three without sessions are the paused ones.
  std::vector<ProjectItem> items = {projectWithStates("/a", {LS::working}),
                                    projectWithStates("/b", {LS::working, LS::working}),
                                    projectWithStates("/c", {LS::permission}),
                                    projectWithStates("/d"),
                                    projectWithStates("/e"),
                                    projectWithStates("/f")};
  {
    test::ScopedLanguage en("en");
    EXPECT_EQ(summaryText(items), "2 working \u00b7 1 waiting for you \u00b7 3 paused");
    // A part whose count is zero is left out, and with no part left a sentence of its own stands
    // in.
    EXPECT_EQ(summaryText({}), "No active projects");
    EXPECT_EQ(summaryText({projectWithStates("/x", {LS::waiting})}), "1 waiting for you");
  }
  test::ScopedLanguage de("de");
  EXPECT_EQ(summaryText(items), "2 arbeiten \u00b7 1 wartet auf dich \u00b7 3 pausiert");
  EXPECT_EQ(summaryText({}), "Keine aktiven Projekte");
  // The verb agrees with its count.
  EXPECT_EQ(summaryText({projectWithStates("/a", {LS::working}), projectWithStates("/c", {LS::permission}),
                         projectWithStates("/d", {LS::waiting})}),
            "1 arbeitet \u00b7 2 warten auf dich");
}

// Both ways of waiting for others are covered: a waitingFor text and the waiting phase. Neither
// project has a session, yet of the four only "/idle" counts as paused.
TEST(Summary, AProjectWaitingForOthersIsNotCountedAsPaused) {
  test::ScopedLanguage en("en");
  ProjectItem waitsForReview = projectWithStates("/review");
  waitsForReview.status = ProjectStatus();
  waitsForReview.status->waitingFor = "the review";
  ProjectItem waitingPhase = projectWithStates("/phase");
  waitingPhase.status = ProjectStatus();
  waitingPhase.status->phase = ProjectPhase::waiting;
  std::vector<ProjectItem> items = {projectWithStates("/a", {LiveState::working}), waitsForReview, waitingPhase,
                                    projectWithStates("/idle")};
  EXPECT_EQ(summaryText(items), "1 working \u00b7 1 paused");
  // The list is not empty here, but its one project falls into no part, so the text is the same as
  // for an empty list.
  EXPECT_EQ(summaryText({waitsForReview}), "No active projects");
}

// Unlike the summary this counts sessions, and an ended one counts too: waiting, permission and
// ended give 3 of the 4.
TEST(AttentionCount, CountsEverySessionThatIsNotWorking) {
  using LS = LiveState;
  EXPECT_EQ(attentionCount({projectWithStates("/a", {LS::working, LS::waiting}),
                            projectWithStates("srv-S:/b", {LS::permission, LS::ended})}),
            3);
  EXPECT_EQ(attentionCount({}), 0);
}

// A blank name counts as missing and passes the choice on to the next source. Surrounding blanks
// and tabs are dropped, and upper-casing must reach beyond ASCII, as "Jörg" to "JÖRG" shows.
TEST(UserLabel, ConfiguredNameElseFirstWordOfTheFullNameElseLogin) {
  EXPECT_EQ(userLabel("  anna\t", "Ignored Name", "login"), "ANNA");
  EXPECT_EQ(userLabel("   ", " Jörg Müller", "login"), "JÖRG");
  EXPECT_EQ(userLabel(std::nullopt, "   ", "login"), "LOGIN");
  EXPECT_EQ(userLabel(std::nullopt, std::nullopt, "login"), "LOGIN");
}

TEST(UserHint, ActionThenApprovalThenQuestionThenMissingStatus) {
  test::ScopedLanguage en("en");
  ProjectItem asking = projectWithStates("/a", {LiveState::permission});
  EXPECT_EQ(userHint(asking), "Grant the approval in Terminal \u2013 or reply \u201C1\u201D here");
  EXPECT_EQ(userHint(asking, ReplyHere::absent), "Grant the approval in Terminal") << "offers no reply it lacks";
  // The session still waits for permission, so this shows that the status's own action wins over
  // the approval hint.
  asking.status = ProjectStatus{};
  asking.status->userAction = "Check the diff";
  EXPECT_EQ(userHint(asking), "Check the diff");
  ProjectItem questioned = projectWithStates("/q", {LiveState::waiting});
  questioned.sessions[0].question = "dialog open";
  EXPECT_EQ(userHint(questioned), "Claude Code asks a question in Terminal \u2013 answer it there");
  ProjectItem running = projectWithStates("/b", {LiveState::working});
  EXPECT_EQ(userHint(running), "Run /murvo so a status shows up here");
  // An empty status is enough to silence the hint to run the command; it needs a session and no
  // status at all. The project without sessions below gets no hint either.
  running.status = ProjectStatus{};
  EXPECT_EQ(userHint(running), std::nullopt);
  EXPECT_EQ(userHint(projectWithStates("/c")), std::nullopt);
  test::ScopedLanguage de("de");
  EXPECT_EQ(userHint(projectWithStates("/a", {LiveState::permission})),
            "Freigabe im Terminal erteilen \u2013 oder hier mit \u201E1\u201C antworten");
  EXPECT_EQ(userHint(projectWithStates("/a", {LiveState::permission}), ReplyHere::absent),
            "Freigabe im Terminal erteilen");
}

// The limits go in with seven_day first and come out with five_hour first, so the order is not the
// input's. A hidden key that matches no limit, such as "nothing", has no effect.
TEST(VisibleUsage, SortedLimitsWithoutHiddenKeys) {
  UsageSnapshot snapshot;
  snapshot.limits = {{"seven_day", "7d", 10, {}, {}}, {"five_hour", "5h", 40, {}, {}}, {"opus", "Opus", 3, {}, {}}};
  std::vector<std::string> keys;
  for (const auto& limit : visibleUsage(snapshot, {"opus", "nothing"})) keys.push_back(limit.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"five_hour", "seven_day"}));
  EXPECT_TRUE(visibleUsage(snapshot, {"opus", "five_hour", "seven_day"}).empty());
  EXPECT_TRUE(visibleUsage(std::nullopt, {}).empty());
}

TEST(ProfileTitles, BuiltInsCustomAndEfforts) {
  struct Case {
    std::optional<StartProfile> profile;
    std::string en, de, shortEn;
  };
  auto profile = [](std::string id, std::optional<std::string> name, std::string model, std::string effort) {
    return StartProfile{std::move(id), std::move(name), std::move(model), std::move(effort)};
  };
  // A custom name replaces the whole title, while the short name of a built-in id stays built-in:
  // "standard" named "Mine" is still "Standard". An empty name counts as none. Otherwise the title
  // joins the parts that are set, so an empty effort is left out, but an unknown one like "weird"
  // reads as the default.
  const std::vector<Case> cases = {
      {std::nullopt, "Like Claude Code", "Wie Claude Code", ""},
      {profile("strong", std::nullopt, "opus", "high"), "Strong \u00b7 Opus \u00b7 high",
       "Stark \u00b7 Opus \u00b7 hoch", "Strong"},
      {profile("fast", std::nullopt, "", ""), "Fast", "Schnell", "Fast"},
      {profile("standard", "Mine", "sonnet", "low"), "Mine", "Mine", "Standard"},
      {profile("a1b2", std::nullopt, "sonnet", ""), "Sonnet", "Sonnet", "Sonnet"},
      {profile("a1b2", std::nullopt, "", "xhigh"), "very high", "sehr hoch", "Like Claude Code"},
      {profile("a1b2", "", "", ""), "Like Claude Code", "Wie Claude Code", "Like Claude Code"},
      {profile("a1b2", std::nullopt, "CLAUDE opus-4", "weird"), "Claude Opus-4 \u00b7 Default",
       "Claude Opus-4 \u00b7 Standard", "Claude Opus-4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.en);
    {
      test::ScopedLanguage en("en");
      EXPECT_EQ(profileTitle(c.profile), c.en);
      // The short name needs a profile, so the row without one leaves shortEn empty and skips this
      // check.
      if (c.profile) {
        EXPECT_EQ(profileShortName(*c.profile), c.shortEn);
      }
    }
    test::ScopedLanguage de("de");
    EXPECT_EQ(profileTitle(c.profile), c.de);
  }
  test::ScopedLanguage en("en");
  EXPECT_EQ(effortTitle(""), "Default");
  // Effort names match by exact case: "high" has a title of its own, "High" falls back to the
  // default.
  EXPECT_EQ(effortTitle("High"), "Default");
  EXPECT_EQ(effortTitle("max"), "max");
  EXPECT_EQ(effortTitle("medium"), "medium");
}

// The arguments are the chosen displays, the attached ones and the default. The default steps in
// when no chosen display is attached; it is not added to a choice that partly survives, so {"A",
// "gone"} leaves just "A".
TEST(ArrangeSelection, ChosenAttachedDisplaysElseTheDefault) {
  std::set<std::string> rightmost{"B"};
  EXPECT_EQ(arrangeSelection({}, {"A", "B"}, rightmost), rightmost);
  EXPECT_EQ(arrangeSelection({"A"}, {"B"}, rightmost), rightmost);
  EXPECT_EQ(arrangeSelection({"A", "gone"}, {"A", "B"}, rightmost), std::set<std::string>{"A"});
  EXPECT_EQ(arrangeSelection({"A"}, {}, {}), std::set<std::string>{});
}

TEST(Search, FindsProjectsByNameStatusAndStepsAndFoldersThatAreNoProject) {
  ProjectItem named = projectWithStates("/r/bavaria");
  ProjectItem titled = projectWithStates("/r/other");
  titled.status = ProjectStatus{};
  titled.status->title = "Fix BAV export";
  ProjectItem planned = projectWithStates("/r/plan");
  planned.fallbackSteps = {"write the bav report"};
  // The status has steps of its own, which take the place of the fallback steps, so the "bav" in
  // those must not be found.
  ProjectItem stepped = projectWithStates("/r/steps");
  stepped.status = ProjectStatus{};
  stepped.status->nextSteps = {"something else"};
  stepped.fallbackSteps = {"bav hidden behind the status"};
  std::vector<ProjectItem> items = {named, titled, planned, stepped};
  std::vector<std::string> found;
  // The query is trimmed and matched without regard to case, as "BAV" in the title shows, and hits
  // keep the order of the items. A blank query finds nothing, and "ä" does not match "a".
  for (const auto& item : searchItems(items, "  bav ")) found.push_back(item.id);
  EXPECT_EQ(found, (std::vector<std::string>{"/r/bavaria", "/r/other", "/r/plan"}));
  EXPECT_TRUE(searchItems(items, "   ").empty());
  EXPECT_TRUE(searchItems(items, "bäv").empty());

  // The first folder is already a project and drops out. The third has "bav" in its path but not
  // in its name, which is not enough, so one match remains.
  std::vector<ProjectRef> folders = {{"bavaria", "/r/bavaria"}, {"Bavarian", "/r/Bavarian"}, {"x", "/r/bav"}};
  auto matches = searchFolders(folders, items, "bav");
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0].path, "/r/Bavarian");
  EXPECT_TRUE(searchFolders(folders, items, "").empty());
}

TEST(Lookups, InboxKeyDoneEntriesAndTerminalCount) {
  test::ScopedTimeZone zone("Europe/Berlin");
  ProjectItem local = projectWithStates("/home/me/app");
  EXPECT_EQ(inboxKey(local), (ProjectRef{"app", "/home/me/app"}.key()));
  ProjectItem remote = projectWithStates("srv-S:/home/u/app");
  // The "srv-S:" prefix is gone from the key: it is built from the path as the server itself knows
  // it.
  EXPECT_EQ(inboxKey(remote), (ProjectRef{"app", "/home/u/app"}.key()));

  ProjectStatus st;
  auto at = [](int day, int hour) {
    return std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{2025} / 3 / day}} +
           std::chrono::hours(hour);
  };
  // Berlin is one hour ahead of UTC in early March, so 23:00 on the 2nd is 00:00 on the 3rd, while
  // 01:00 is 02:00 on the same day. The entry of the 1st falls on neither day asked for.
  st.done = {{"late", at(2, 23)}, {"early", at(2, 1)}, {"other day", at(1, 12)}};
  EXPECT_EQ(doneEntries(st, "2025-03-03"), std::vector<std::string>{"late"});  // 23:00 UTC is the next day in Berlin
  EXPECT_EQ(doneEntries(st, "2025-03-02"), std::vector<std::string>{"early"});
  EXPECT_TRUE(doneEntries(std::nullopt, "2025-03-02").empty());

  // Two sessions but one tty: a session without a terminal is not counted, and the remote project
  // has no sessions.
  ProjectItem withTty = projectWithStates("/a", {LiveState::working, LiveState::waiting});
  withTty.sessions[0].tty = "/dev/pts/1";
  EXPECT_EQ(claudeTerminalCount({withTty, remote}), 1);
}

}  // namespace
