// The model never waits for the terminal: every call runs on its terminal queue, one after another in the order
// asked for, and its outcome comes back to the main thread.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "SkiffwatchActionsTests/ActionsFixture.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using Typed = std::vector<std::pair<std::string, std::string>>;

namespace {

// A terminal whose calls wait at a gate until the test opens it (or, at the latest, a while later).
struct GatedTerminal : test::RecordingTerminal {
  // Starts closed and stays open once released, so later calls pass without waiting.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    // The condition is checked before sleeping, so an earlier release is not lost. After ten
    // seconds the call goes on regardless: a model that ran it on the main thread would fail the
    // test's expectations instead of hanging it.
    void pass() {
      std::unique_lock lock(mutex);
      opened.wait_for(lock, 10s, [&] { return open; });
    }
    void release() {
      // Setting the flag under the mutex keeps a waiter from missing the notification between its
      // check and its sleep.
      std::lock_guard lock(mutex);
      open = true;
      opened.notify_all();
    }
  };
  GatedTerminal(Log& log, Gate& gate) : RecordingTerminal(log), gate(gate) {}
  Gate& gate;

  // Like the other gated calls, waits first and records afterwards, so the log stays empty until
  // the release.
  TerminalResult<std::string> open(const std::string& command, const std::optional<std::string>& folder,
                                   const std::string& name) override {
    gate.pass();
    return RecordingTerminal::open(command, folder, name);
  }
  TerminalResult<int> setBounds(const std::vector<Placement>& placements) override {
    gate.pass();
    return RecordingTerminal::setBounds(placements);
  }
  std::optional<TerminalError> focus(const std::string& tty) override {
    gate.pass();
    return RecordingTerminal::focus(tty);
  }
  std::optional<TerminalError> type(const std::string& tty, const std::string& text) override {
    gate.pass();
    return RecordingTerminal::type(tty, text);
  }
};

// A gated terminal whose background scans wait at the gate as well; it notes its calls in the order they ran.
struct ScanGatedTerminal : GatedTerminal {
  using GatedTerminal::GatedTerminal;
  // Written on the terminal queue and polled by the test's thread, hence atomic. The list of calls
  // needs no such care, as it is read only after settle.
  std::atomic<bool> scanWaits{false};
  std::vector<std::string> calls;

  TerminalResult<std::vector<RawWindow>> readWindowLayout() override {
    // Set before waiting, so the test can tell that the scan has reached the terminal.
    scanWaits = true;
    gate.pass();
    calls.push_back("layout");
    return RecordingTerminal::readWindowLayout();
  }
  TerminalResult<std::vector<IdleWindow>> idleWindows() override {
    calls.push_back("idle windows");
    return RecordingTerminal::idleWindows();
  }
  TerminalResult<std::map<std::string, std::string>> tabTitles() override {
    calls.push_back("titles");
    return RecordingTerminal::tabTitles();
  }
  std::optional<TerminalError> focus(const std::string& tty) override {
    calls.push_back("focus");
    return GatedTerminal::focus(tty);
  }
  std::optional<TerminalError> type(const std::string& tty, const std::string& text) override {
    calls.push_back("type " + text);
    return GatedTerminal::type(tty, text);
  }
};

struct TerminalQueue : test::ActionsFixture {
  GatedTerminal::Gate gate;

  void startGated() {
    start();
    // The terminal is swapped and the screen set before make(), so the model under test works with
    // both; arranging needs a screen to place windows on.
    terminal = std::make_unique<GatedTerminal>(terminalLog, gate);
    screens = {{"main", "Main", QRectF(0, 0, 1000, 800), true, "main"}};
    model = make();
  }
};

}  // namespace

TEST_F(TerminalQueue, ActionsReturnWhileTheTerminalIsStillBusyAndTheirOutcomesFollowInOrder) {
  startGated();
  EXPECT_TRUE(model->sessionControl().sendReply("first", session(), project()));
  model->sessionControl().focus(session());
  model->arrangement().arrange(false);
  EXPECT_TRUE(model->sessionControl().newSession(app()));
  EXPECT_TRUE(model->sessionControl().sendReply("second", session(), project()));
  // Each of these calls records only after the gate, so an entry here would mean that an action
  // had waited for the terminal.
  EXPECT_TRUE(terminalLog.typed.empty() && terminalLog.focused.empty() && terminalLog.opened.empty() &&
              terminalLog.placements.empty())
      << "every action returned before the terminal answered";
  EXPECT_EQ(model->panel().toast(), std::nullopt);
  EXPECT_TRUE(model->hasPendingWork());

  // Has to come before settle, which waits for work that is held up at the gate.
  gate.release();
  settle(*model);
  EXPECT_EQ(terminalLog.typed, (Typed{{tty, "first"}, {tty, "second"}})) << "in the order asked for";
  EXPECT_EQ(terminalLog.focused, std::vector<std::string>{tty});
  EXPECT_EQ(terminalLog.placements.size(), 1u);
  EXPECT_EQ(terminalLog.opened.size(), 1u);
  EXPECT_EQ(model->panel().toast(), "Sent to app") << "the last outcome's toast";
}

TEST_F(TerminalQueue, ATickThatTypesIntoASessionDoesNotWaitEither) {
  startGated();
  model->wrapUps().endTapped(session(), project());
  clock += 1s;
  // The second tap, one second later on the test's clock, leaves the wrap-up documenting while its
  // command still waits at the gate. The two taps together type /abschluss once.
  model->wrapUps().endTapped(session(), project());
  EXPECT_EQ(phase(), WrapUp::Phase::Kind::documenting) << "under way at once";
  EXPECT_TRUE(terminalLog.typed.empty());
  gate.release();
  settle(*model);
  EXPECT_EQ(terminalLog.typed, (Typed{{tty, "/abschluss"}}));
  EXPECT_EQ(phase(), WrapUp::Phase::Kind::documenting);
}

TEST_F(TerminalQueue, WhatTheUserAsksForGoesBeforeTheBackgroundScansWaiting) {
  start();
  auto gated = std::make_unique<ScanGatedTerminal>(terminalLog, gate);
  // Taken before the move: the object stays where it is, and the test still reads scanWaits and
  // calls from it.
  auto& scanning = *gated;
  terminal = std::move(gated);
  model = make();
  model->sessionControl().refreshTerminalDetails();  // the window layout and the idle windows, under way
  // Without this wait the actions below could overtake the first scan too, and the expected order
  // would depend on timing.
  ASSERT_TRUE(test::waitUntil([&] { return scanning.scanWaits.load(); }));
  model->automation().syncTerminalTitles();  // waits behind it
  model->sessionControl().focus(session());
  EXPECT_TRUE(model->sessionControl().sendReply("first", session(), project()));
  // Asked for again while the first request still waits; the two end up as a single "titles" call.
  model->automation().syncTerminalTitles();
  EXPECT_TRUE(model->sessionControl().sendReply("second", session(), project()));

  gate.release();
  settle(*model);
  // Layout and idle windows belong to one scan, so no action comes between them. Focus and both
  // replies were asked for after the first title request, yet run before it.
  EXPECT_EQ(scanning.calls,
            (std::vector<std::string>{"layout", "idle windows", "focus", "type first", "type second", "titles"}))
      << "the scan under way ends first; the actions pass the scans waiting, in the order asked for";
  // The title scan runs last but leaves the reply's toast in place.
  EXPECT_EQ(model->panel().toast(), "Sent to app");
}
