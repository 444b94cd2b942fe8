/*
 * Checks the small value types the model hands to its displays: how a project's display state
 * comes from its sessions or its status, how raw values turn into enumerators, how labels follow
 * the language, and how equality and server paths behave. The two helpers build a session or a
 * status with just the fields a case needs. Cases that read a label first put a language in force,
 * since the label is looked up at the time of the call.
 */
#include "Skiffwatch/Model/ModelTypes.hpp"

#include "Support/ScopedLanguage.hpp"

#include <gtest/gtest.h>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

SessionItem sessionIn(LiveState state) {
  SessionItem item;
  item.id = "s";
  item.state = state;
  return item;
}

// An absent phase and an absent waitingFor are both meaningful inputs, so each can be left out on
// its own.
ProjectStatus status(std::optional<ProjectPhase> phase, std::optional<std::string> waitingFor = std::nullopt) {
  ProjectStatus st;
  st.phase = phase;
  st.waitingFor = std::move(waitingFor);
  return st;
}

// With at least one session the status is ignored and the most urgent session decides: working
// beside ended gives waitingUser, because an ended session counts as waiting for the user. Without
// sessions the phase done wins first, then the phase waiting or a present waitingFor gives
// waitingExternal, and the rest is paused.
TEST(DisplayState, OfAProjectFollowsItsSessionsElseItsStatus) {
  struct Case {
    std::string name;
    std::vector<LiveState> sessions;
    std::optional<ProjectStatus> status;
    DisplayState expected;
  };
  using LS = LiveState;
  // The presence of waitingFor counts, not its text: an empty string still gives waitingExternal
  // where an absent one gives paused.
  const std::vector<Case> cases = {
      {"working and ended", {LS::working, LS::ended}, std::nullopt, DisplayState::waitingUser},
      {"working and working", {LS::working, LS::working}, std::nullopt, DisplayState::working},
      {"waiting and permission", {LS::waiting, LS::permission}, std::nullopt, DisplayState::permission},
      {"sessions ignore a done status", {LS::working}, status(ProjectPhase::done), DisplayState::working},
      {"no session, no status", {}, std::nullopt, DisplayState::paused},
      {"phase waiting", {}, status(ProjectPhase::waiting), DisplayState::waitingExternal},
      {"done that also waits", {}, status(ProjectPhase::done, "review"), DisplayState::done},
      {"no phase, empty waitingFor", {}, status(std::nullopt, ""), DisplayState::waitingExternal},
      {"no phase, no waitingFor", {}, status(std::nullopt), DisplayState::paused},
      {"active, waitingFor", {}, status(ProjectPhase::active, "CI"), DisplayState::waitingExternal},
      {"active", {}, status(ProjectPhase::active), DisplayState::paused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectItem item;
    for (LiveState s : c.sessions) item.sessions.push_back(sessionIn(s));
    item.status = c.status;
    EXPECT_EQ(item.displayState(), c.expected);
  }
}

TEST(DisplayState, RawValuesAndLabelsInBothLanguages) {
  // Raw values run from 0 to 5; the neighbours on both sides, -1 and 6, give no state rather than
  // a clamped one.
  EXPECT_EQ(displayStateFromRaw(0), DisplayState::permission);
  EXPECT_EQ(displayStateFromRaw(5), DisplayState::done);
  EXPECT_EQ(displayStateFromRaw(6), std::nullopt);
  EXPECT_EQ(displayStateFromRaw(-1), std::nullopt);
  // The order of the enumerators carries meaning: the more urgent state is the smaller one.
  // Reordering them would also change the raw values.
  EXPECT_LT(DisplayState::permission, DisplayState::waitingUser);
  {
    test::ScopedLanguage en("en");
    EXPECT_EQ(label(DisplayState::permission), "needs approval");
    EXPECT_EQ(label(DisplayState::waitingExternal), "waiting");
    EXPECT_EQ(label(DisplayState::done), "completed");
  }
  test::ScopedLanguage de("de");
  EXPECT_EQ(label(DisplayState::waitingUser), "wartet auf dich");
  EXPECT_EQ(label(DisplayState::paused), "pausiert");
}

TEST(Sheet, RawValuesMatchExactlyAndLabelsFollowTheLanguage) {
  EXPECT_EQ(sheetFromRaw("today"), Sheet::today);
  EXPECT_EQ(sheetFromRaw("Today"), std::nullopt);
  // The sequence is compared as well as the contents, so adding or moving a sheet has to be
  // repeated here.
  EXPECT_EQ(std::vector<Sheet>(std::begin(allSheets), std::end(allSheets)),
            (std::vector<Sheet>{Sheet::projects, Sheet::terminals, Sheet::today, Sheet::calendar, Sheet::usage}));
  {
    test::ScopedLanguage en("en");
    EXPECT_EQ(label(Sheet::terminals), "Terminals");
    EXPECT_EQ(label(Sheet::usage), "Usage");
  }
  test::ScopedLanguage de("de");
  EXPECT_EQ(label(Sheet::terminals), "Terminals");
  EXPECT_EQ(label(Sheet::usage), "Verbrauch");
  EXPECT_EQ(panelModeFromRaw("Narrow"), std::nullopt);
  EXPECT_EQ(panelModeFromRaw("narrow"), PanelMode::narrow);
}

// Two phases are equal when both the case and its value agree: the same instant in documenting and
// exiting is unequal, and so are two failures with different texts.
TEST(WrapUpPhase, ComparesCaseAndTheValueItCarries) {
  Instant t{std::chrono::milliseconds(1000)};
  EXPECT_EQ(WrapUp::Phase::documenting(t), WrapUp::Phase::documenting(t));
  EXPECT_NE(WrapUp::Phase::documenting(t), WrapUp::Phase::documenting(t + 1s));
  EXPECT_NE(WrapUp::Phase::documenting(t), WrapUp::Phase::exiting(t));
  EXPECT_EQ(WrapUp::Phase::failed("x"), WrapUp::Phase::failed("x"));
  EXPECT_NE(WrapUp::Phase::failed("x"), WrapUp::Phase::failed("y"));
  // The instant is 1000 milliseconds after the epoch, hence one second past midnight in UTC.
  EXPECT_EQ(WrapUp::Phase::documenting(t).description(), "documenting(since: 1970-01-01T00:00:01Z)");
}

TEST(ProjectItem, ItemsThatDifferInOneSessionTimeAreUnequal) {
  ProjectItem a;
  a.id = a.path = "/p";
  a.sessions.push_back(sessionIn(LiveState::working));
  ProjectItem b = a;
  EXPECT_EQ(a, b);
  // Five milliseconds on a nested session are enough, so equality reaches into the sessions and
  // does not stop at the project's id.
  b.sessions[0].since = Instant{std::chrono::milliseconds(5)};
  EXPECT_NE(a, b);
}

TEST(RemotePath, SplitsOnlyServerPaths) {
  // The server ends at the first colon, so the path may hold further ones: "A1" and "/home/u/p:x".
  // The prefix has to stand at the very start, and a text without a colon is no server path.
  auto remote = RemotePath::split("srv-A1:/home/u/p:x");
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->server, "A1");
  EXPECT_EQ(remote->path, "/home/u/p:x");
  EXPECT_EQ(RemotePath::split("srv-nocolon"), std::nullopt);
  EXPECT_EQ(RemotePath::split("/srv-a:b"), std::nullopt);
  EXPECT_EQ(RemotePath::join("A1", "/x"), "srv-A1:/x");
}

}  // namespace
