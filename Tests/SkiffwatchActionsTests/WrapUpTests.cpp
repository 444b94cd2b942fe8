// The documented wrap-up and the phone's ends, over real registry entries and live records, an injected clock
// and a terminal backend that records what is typed.
#include "SkiffwatchActionsTests/ActionsFixture.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/FakeClaude.hpp"
#include "WayfellCore/ProcessUtil.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using PhaseKind = WrapUp::Phase::Kind;
using Typed = std::vector<std::pair<std::string, std::string>>;

namespace {

// The tests move only the injected clock and read the outcome through the phase, the typed texts
// and the toast. Each helper builds on the one before: exiting() needs documenting(), which in
// turn needs the start() that every test calls first.
struct WrapUpTest : test::ActionsFixture {
  // Whole seconds, because stamp() floors its times: a stamp at the clock's time then equals the
  // start of the wrap-up instead of falling a fraction before it.
  WrapUpTest() { clock = std::chrono::floor<std::chrono::seconds>(clock); }

  // Two taps a second apart: "/abschluss" is typed and the wrap-up documents since now.
  void documenting() {
    // The first tap only asks for confirmation; the clock has to move before the second, as a tap
    // too soon after it is taken for the same one.
    model->wrapUps().endTapped(session(), project());
    clock += 1s;
    model->wrapUps().endTapped(session(), project());
    ASSERT_EQ(phase(), PhaseKind::documenting);
  }
  // The session's registry entry with its status and when it was set.
  void registryStatus(const std::string& status, Instant at) const {
    claudeEntry(claude.pid(), "s1", app(), status, at);
  }
  // The wrap-up stamp in the live record, with the record's state and time.
  void stamp(Instant at, LiveState state, Instant updated) const {
    // Only the stamp, state and time change; the rest of the record stays as it was. The load is
    // dereferenced unchecked, so a record for s1 must exist already.
    auto live = *LiveStore::load("s1");
    live.wrapUpDoneAt = std::chrono::floor<std::chrono::seconds>(at);
    live.state = state;
    live.updatedAt = std::chrono::floor<std::chrono::seconds>(updated);
    LiveStore::save(live);
  }
  // Documenting, then the stamp and an idle session: "/exit" is typed on the next tick.
  void exiting() {
    documenting();
    // The record is a second newer than the stamp and waiting, and the registry says idle from the
    // stamp's own time, so both signs of idleness agree here.
    stamp(clock, LiveState::waiting, clock + 1s);
    registryStatus("idle", clock);
    after(1500ms);
    ASSERT_EQ(phase(), PhaseKind::exiting);
  }
  void processEnds() {
    // Read before the stop, as the registry file is named after the id.
    int pid = claude.pid();
    claude.stop();
    std::filesystem::remove(home.path() / ".claude/sessions" / (std::to_string(pid) + ".json"));
  }
};

}  // namespace

TEST_F(WrapUpTest, ASecondTapWithinTheConfirmationTypesTheWrapUpButNotADoubleTap) {
  start();
  model->wrapUps().endTapped(session(), project());
  EXPECT_EQ(phase(), PhaseKind::confirming);
  // The taps fall at 0, 0.3 and 1.0 s: the second is ignored, the third confirms.
  clock += 300ms;
  model->wrapUps().endTapped(session(), project());
  EXPECT_EQ(phase(), PhaseKind::confirming);
  EXPECT_TRUE(terminalLog.typed.empty()) << "a tap 0.3 s after the first is the same tap";
  clock += 700ms;
  model->wrapUps().endTapped(session(), project());
  EXPECT_EQ(phase(), PhaseKind::documenting);
  // The phase changes with the tap itself, while the typing is checked only once the pending work
  // has settled.
  settle(*model);
  EXPECT_EQ(terminalLog.typed, (Typed{{tty, "/abschluss"}}));
  // While documenting, the phase's time is its start, here the confirming tap.
  EXPECT_EQ(model->wrapUps().find("s1")->phase.time, clock);
}

TEST_F(WrapUpTest, AConfirmationLastsFourSeconds) {
  start();
  model->wrapUps().endTapped(session(), project());
  clock += 4200ms;
  model->wrapUps().endTapped(session(), project());
  EXPECT_EQ(phase(), PhaseKind::confirming) << "a tap after the confirmation ran out starts a new one";
  // While confirming, the phase's time is its end: this tap comes 4.2 s after the first, so the
  // new confirmation runs until 8.2 s. The ticks below fall 3.9 s and 4.1 s into it.
  EXPECT_EQ(model->wrapUps().find("s1")->phase.time, clock + 4s);
  after(3900ms);
  EXPECT_EQ(phase(), PhaseKind::confirming);
  after(200ms);
  EXPECT_EQ(phase(), std::nullopt) << "removed on the first tick after its time";
  EXPECT_TRUE(terminalLog.typed.empty());
}

TEST_F(WrapUpTest, AConfirmedEndThatCannotBeTypedFailsWithTheReason) {
  start();
  terminalLog.failing[tty] = {TerminalError::Kind::notInTmux, "tmux list-panes", tty};
  model->wrapUps().endTapped(session(), project());
  clock += 1s;
  model->wrapUps().endTapped(session(), project());
  settle(*model);
  EXPECT_EQ(model->wrapUps().find("s1")->phase,
            WrapUp::Phase::failed("Session isn't running in tmux – replies need tmux"));

  // With no terminal known there is nothing to ask, so the failure is there right after the second
  // tap, without settling.
  auto withoutTerminal = session();
  withoutTerminal.tty.reset();
  model->wrapUps().endTapped(withoutTerminal, project());
  clock += 1s;
  model->wrapUps().endTapped(withoutTerminal, project());
  EXPECT_EQ(model->wrapUps().find("s1")->phase, WrapUp::Phase::failed("Terminal tab not found"));
}

TEST_F(WrapUpTest, TheExitIsTypedOnceAFreshStampMeetsAnIdleSession) {
  struct Case {
    const char* what;
    std::chrono::milliseconds stampBeforeStart;
    const char* status;
    std::chrono::milliseconds statusBeforeStamp;
    LiveState liveState;
    std::chrono::milliseconds liveAfterStamp;
    bool exits;
  };
  // The first row's stamp lies 3 s before the confirming tap and the idle status 3.5 s before it:
  // half a second's lead is accepted, though the live record still says working. With a lead of
  // 1.5 s the status alone is not enough, and a waiting record newer than the stamp has to make up
  // for it.
  const Case cases[] = {
      {"a stamp 3 s before the start counts; idle since half a second before it", 3s, "idle", 500ms, LiveState::working,
       0ms, true},
      {"a stamp 10 s before the start belongs to an earlier wrap-up", 10s, "idle", 0ms, LiveState::waiting, 5s, false},
      {"idle since 1.5 s before the stamp, live record not newer", 0ms, "idle", 1500ms, LiveState::waiting, 0ms, false},
      {"idle since 1.5 s before the stamp, but waiting after it", 0ms, "idle", 1500ms, LiveState::waiting, 2s, true},
      {"still busy", 0ms, "busy", 0ms, LiveState::working, 2s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one log, so it is emptied for the last typed text to belong to this case.
    terminalLog.typed.clear();
    start();
    documenting();
    // documenting() leaves the clock at the confirming tap, so the offset counts from the
    // wrap-up's start.
    Instant stampTime = clock - c.stampBeforeStart;
    stamp(stampTime, c.liveState, stampTime + c.liveAfterStamp);
    registryStatus(c.status, stampTime - c.statusBeforeStamp);
    after(1500ms);
    EXPECT_EQ(phase(), c.exits ? PhaseKind::exiting : PhaseKind::documenting);
    EXPECT_EQ(typedTexts().back(), c.exits ? "/exit" : "/abschluss");
  }
}

TEST_F(WrapUpTest, WithoutAStampTheWrapUpFailsAfterTwentyMinutesButAFreshStampWaitsForIdleness) {
  start();
  documenting();
  // 1199 s and then 1201 s after the start, either side of the limit of 1200 s.
  after(1199s);
  EXPECT_EQ(phase(), PhaseKind::documenting);
  after(2s);
  EXPECT_EQ(model->wrapUps().find("s1")->phase,
            WrapUp::Phase::failed("Wrap-up is taking unusually long – please check the terminal"));

  start();
  documenting();
  stamp(clock, LiveState::working, clock);
  registryStatus("busy", clock);
  // Well past the 1200 s that ended the wrap-up above; the stamp alone keeps it alive while the
  // session is busy.
  after(1300s);
  EXPECT_EQ(phase(), PhaseKind::documenting);
}

TEST_F(WrapUpTest, ASessionEndedInItsTerminalWhileDocumentingLosesItsWrapUpSilently) {
  start();
  documenting();
  processEnds();
  after(1500ms);
  EXPECT_EQ(phase(), std::nullopt);
  EXPECT_EQ(model->panel().toast(), std::nullopt);
}

TEST_F(WrapUpTest, AWrapUpRefusedAsItsSessionHadEndedGoesWithTheSession) {
  start();
  // Copied while the session still runs, like a card that is still on the screen when its process
  // ends.
  SessionItem shown = session();
  processEnds();
  model->wrapUps().endTapped(shown, project());
  clock += 1s;
  model->wrapUps().endTapped(shown, project());
  settle(*model);
  EXPECT_EQ(phase(), PhaseKind::failed);
  EXPECT_TRUE(terminalLog.typed.empty());
  after(1500ms);
  EXPECT_EQ(phase(), std::nullopt) << "the note of a session that is gone has no card to show it on";
  EXPECT_EQ(model->panel().toast(), std::nullopt);
}

TEST_F(WrapUpTest, TheEndedSessionsTabClosesAndTheEndIsReportedAsDocumented) {
  start();
  exiting();
  processEnds();
  after(1500ms);
  EXPECT_EQ(phase(), std::nullopt);
  EXPECT_EQ(model->panel().toast(), "app: documented and ended");
  // Checked before waiting, since the toast must not depend on the tab being closed.
  EXPECT_TRUE(terminalLog.closedTabs.empty()) << "the tab closes a moment later";
  EXPECT_TRUE(test::waitUntil([&] { return terminalLog.closedTabs == std::vector<std::string>{tty}; }));
}

// A conversation resumed in a second terminal runs under the same id in two processes: the wrap-up of one waits
// for that one to be idle, whatever the other does.
TEST_F(WrapUpTest, AWrapUpWaitsForItsOwnProcessWhileTheConversationAlsoRunsInAnother) {
  start();
  test::NamedProcess resumed(lookalikes, "claude");
  // Set 30 s ago, yet still later than the first process's status, which makes this the process
  // that the taps in documenting() end.
  claudeEntry(resumed.pid(), "s1", app(), "busy", clock - 30s);
  after(0ms);
  ASSERT_EQ(session().pid, resumed.pid()) << "the card shows the process whose status changed last";
  documenting();
  stamp(clock, LiveState::working, clock);  // the hooks' record is one for both processes
  registryStatus("idle", clock);            // the first process
  after(1500ms);
  EXPECT_EQ(phase(), PhaseKind::documenting) << "its own process is still busy";
  EXPECT_EQ(typedTexts().back(), "/abschluss");
  claudeEntry(resumed.pid(), "s1", app(), "idle", clock);
  after(1500ms);
  EXPECT_EQ(phase(), PhaseKind::exiting);
  EXPECT_EQ(typedTexts().back(), "/exit");
}

// The process id of an ended session goes to later processes: one that started at another time is not the session's.
TEST_F(WrapUpTest, AnExitingSessionWhoseIdNamesAnotherProcessHasEnded) {
  start();
  exiting();
  WrapUp exitingOne = *model->wrapUps().find("s1");
  ASSERT_NE(exitingOne.processStarted, 0u) << "read while the session ran";
  after(1500ms);
  ASSERT_EQ(phase(), PhaseKind::exiting) << "its process still runs";
  exitingOne.processStarted -= 1;  // the id's process now started after the one the wrap-up ends
  // The process and its registry entry are both left in place, so only the differing start time
  // can show that the session has ended.
  model->wrapUps().set({{"s1", exitingOne}});
  after(1500ms);
  EXPECT_EQ(phase(), std::nullopt);
  EXPECT_EQ(model->panel().toast(), "app: documented and ended");
}

TEST_F(WrapUpTest, ASessionThatDoesNotExitFailsAfterThirtySeconds) {
  start();
  exiting();
  // 29 s and then 31 s after "/exit", with the process running throughout because the terminal
  // only records the text.
  after(29s);
  EXPECT_EQ(phase(), PhaseKind::exiting);
  after(2s);
  EXPECT_EQ(model->wrapUps().find("s1")->phase,
            WrapUp::Phase::failed("Claude did not exit – please check the terminal"));
}

TEST_F(WrapUpTest, ThePhonesDocumentedEndStartsTheWrapUpUnlessItIsUnderWay) {
  start();
  EXPECT_FALSE(model->endRemotely(app(), "nobody", false));
  model->wrapUps().endTapped(session(), project());  // a confirmation nobody gave: nothing is under way yet
  EXPECT_TRUE(model->endRemotely(app(), "s1", false));
  EXPECT_EQ(phase(), PhaseKind::documenting);
  EXPECT_TRUE(model->endRemotely(app(), "s1", false)) << "under way while it is being typed";
  settle(*model);
  EXPECT_EQ(terminalLog.typed, (Typed{{tty, "/abschluss"}})) << "under way: typed once";

  terminalLog.failing[tty] = {TerminalError::Kind::tabNotFound, "tmux list-panes", tty};
  // Without this the earlier wrap-up would count as under way and nothing would be typed. The
  // refusal then reaches the phone through the callback and leaves no failed phase, unlike a
  // refused tap on the card.
  model->wrapUps().cancel("s1");
  EXPECT_EQ(outcome([&](auto done) { model->endRemotely(app(), "s1", false, done); }), false);
  EXPECT_EQ(phase(), std::nullopt);
}

TEST_F(WrapUpTest, TheImmediateEndSignalsOnlyTheSessionsOwnClaudeAndReportsItAsEnded) {
  start();
  // The session claims to have started ten minutes ago, long before the test's process. Real time
  // is used because the system, not the injected clock, dates a process.
  claudeEntry(claude.pid(), "s1", app(), "idle", clock - 60s, test::realNow() - 10min);
  after(0ms);
  EXPECT_FALSE(model->endRemotely(app(), "s1", true)) << "a process younger than its session is a reused id";
  EXPECT_EQ(phase(), std::nullopt);
  EXPECT_TRUE(ProcessUtil::isAlive(claude.pid()));

  home.write("bin/claude", test::fakeClaude);
  std::filesystem::permissions(home.path() / "bin/claude", std::filesystem::perms::owner_all);
  // Started in the project's folder: `exec` keeps the process, named claude, under the shell's id.
  test::ChildProcess real(
      {"/bin/sh", "-c", "cd " + app() + " && exec " + (home.path() / "bin/claude").string() + " --session-id real"},
      test::environmentWith({}));
  // This program's registry entry is not written by the test, so it has to appear before the model
  // can know the session.
  ASSERT_TRUE(test::eventually([&] { return ClaudeSessionReader::session(real.pid()).has_value(); }));
  after(1500ms);
  auto registryFile = home.path() / ".claude/sessions" / (std::to_string(real.pid()) + ".json");

  // An immediate end skips confirming and documenting and goes straight to exiting, hence the
  // toast without "documented".
  EXPECT_TRUE(model->endRemotely(app(), "real", true));
  EXPECT_EQ(model->wrapUps().find("real")->phase.kind, PhaseKind::exiting);
  EXPECT_TRUE(real.waitExit(10s).has_value());
  std::filesystem::remove(registryFile);
  after(1500ms);
  EXPECT_EQ(model->wrapUps().find("real"), std::nullopt);
  EXPECT_EQ(model->panel().toast(), "app: ended");
}
