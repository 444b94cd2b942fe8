/*
 * Drives ModelAdvisor through its hints, pending switches and pending compactions with no model or
 * terminal behind it. AdvisorWorld holds the state the advisor asks for through callbacks:
 * sessions, metrics, config and a fixed clock. It also records each typed command and toast. A
 * test changes that state between calls and then compares the records, so nothing here needs an
 * event loop. Requests are queued first, and flushSwitches types them once the session's state
 * allows it.
 */
#include "Skiffwatch/Model/ModelAdvisor.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "Base/Dates.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

using Commands = std::vector<std::pair<std::string, std::string>>;  // session, command

// Claude Code's transcript of a session that has only read files, from 10:00 to 10:28.
constexpr const char* readingTranscript =
    R"({"type":"assistant","timestamp":"2026-03-02T10:00:00.000Z","message":{"role":"assistant","content":[{"type":"tool_use","id":"t0","name":"Read","input":{"file_path":"a.cpp"}}]}}
{"type":"assistant","timestamp":"2026-03-02T10:04:00.000Z","message":{"role":"assistant","content":[{"type":"tool_use","id":"t4","name":"Read","input":{"file_path":"a.cpp"}}]}}
{"type":"assistant","timestamp":"2026-03-02T10:08:00.000Z","message":{"role":"assistant","content":[{"type":"tool_use","id":"t8","name":"Read","input":{"file_path":"a.cpp"}}]}}
{"type":"assistant","timestamp":"2026-03-02T10:12:00.000Z","message":{"role":"assistant","content":[{"type":"tool_use","id":"t12","name":"Read","input":{"file_path":"a.cpp"}}]}}
{"type":"assistant","timestamp":"2026-03-02T10:16:00.000Z","message":{"role":"assistant","content":[{"type":"tool_use","id":"t16","name":"Read","input":{"file_path":"a.cpp"}}]}}
{"type":"assistant","timestamp":"2026-03-02T10:20:00.000Z","message":{"role":"assistant","content":[{"type":"tool_use","id":"t20","name":"Read","input":{"file_path":"a.cpp"}}]}}
{"type":"assistant","timestamp":"2026-03-02T10:24:00.000Z","message":{"role":"assistant","content":[{"type":"tool_use","id":"t24","name":"Read","input":{"file_path":"a.cpp"}}]}}
{"type":"assistant","timestamp":"2026-03-02T10:28:00.000Z","message":{"role":"assistant","content":[{"type":"tool_use","id":"t28","name":"Read","input":{"file_path":"a.cpp"}}]}}
)";

// Creates the folders first because an ofstream does not make them. The stream is a temporary, so
// it is flushed and closed before the function returns and a reader then finds the whole text. The
// path depends on both id and cwd, so pass the values the session itself carries.
void writeTranscript(const std::string& id, const std::string& cwd, const std::string& text) {
  auto file = *TranscriptReader::transcriptPath(id, cwd);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// The callbacks capture `this`, so a world must stay in place and outlive the advisor built on it;
// the tests declare it first. `home` is the first member because the constructor already takes the
// session's cwd from its path.
struct AdvisorWorld {
  test::TempHome home;
  test::ScopedLanguage english{"en"};
  // Two minutes after the transcript's last read at 10:28 and 30 minutes after its first at 10:00.
  Instant now = *Dates::parseISO8601Fractional("2026-03-02T10:30:00.000Z");
  std::vector<ProjectItem> items;
  std::map<std::string, SessionMetrics> metrics;
  Commands typed;
  std::vector<std::string> toasts;
  WayfellConfig config;  // the advisor is on
  ModelContext context;

  AdvisorWorld() {
    std::string cwd = (home.path() / "code/app").string();
    SessionItem session;
    session.id = "s1";
    session.cwd = cwd;
    session.tty = "/dev/pts/5";
    session.state = LiveState::working;
    items.push_back(ProjectItem{"p1", "app", cwd, {session}});
    // The key has to equal the session's id, since that is how metrics are matched to sessions.
    metrics["s1"].sessionId = "s1";
    metrics["s1"].model = "claude-opus-4";
  }
  // A reference into `items`, so a state set through it is what the advisor finds at its next
  // lookup.
  SessionItem& session() { return items[0].sessions[0]; }

  // The transcripts are read on the calling thread; the advisor does not care where its work runs.
  ModelContext& shared() {
    context.now = [this] { return now; };
    context.toast = [this](std::string text) { toasts.push_back(std::move(text)); };
    context.config = [this]() -> const WayfellConfig& { return config; };
    context.items = [this]() -> const std::vector<ProjectItem>& { return items; };
    context.metrics = [this]() -> const std::map<std::string, SessionMetrics>& { return metrics; };
    // Reports success before returning, through an empty error to `done` and an empty result. The
    // effects of a typed command can therefore be checked directly after flushSwitches.
    context.typeCommand = [this](const std::string& command, const SessionItem& s, CommandDone done) {
      typed.emplace_back(s.id, command);
      done(std::nullopt);
      return std::optional<std::string>();
    };
    context.background = [](std::function<void()> work, std::function<void(bool)> back) {
      work();
      back(true);
    };
    return context;
  }
  ModelAdvisor::Hands hands() {
    ModelAdvisor::Hands hands;
    // The pointers lead into `items` and hold only while that vector and its sessions are not
    // resized. An unknown id gives nullopt.
    hands.findSession = [this](const std::string& id) -> ModelAdvisor::Found {
      for (const ProjectItem& project : items)
        for (const SessionItem& s : project.sessions)
          if (s.id == id) return std::pair{&project, &s};
      return std::nullopt;
    };
    return hands;
  }
};

// The advisor works without a model: its hint comes from the session's transcript, an accepted switch waits until
// the session is free, and a switched session is not offered one again.
TEST(ModelAdvisor, SwitchesAReadingSessionOnceItIsFreeAndOffersNoSecondSwitch) {
  AdvisorWorld world;
  writeTranscript("s1", world.session().cwd, readingTranscript);
  ModelAdvisor advisor(world.shared(), world.hands());
  advisor.refreshHints();
  // The 30 equals the minutes from the first read at 10:00 to the clock's 10:30, not the 28 up to
  // the last read.
  EXPECT_EQ(advisor.hints(), (std::map<std::string, ModelHint>{{"s1", {30}}}));

  advisor.setPendingSwitch({"s1"});
  // The flush types nothing but must also keep the request, since the flush after the state change
  // still finds it.
  advisor.flushSwitches();
  EXPECT_TRUE(world.typed.empty()) << "a working session is not interrupted";
  world.session().state = LiveState::waiting;
  advisor.flushSwitches();
  EXPECT_EQ(world.typed, (Commands{{"s1", "/model sonnet"}}));
  EXPECT_EQ(world.toasts, std::vector<std::string>{"app: switched to Sonnet"});
  // The flush itself drops the hint; no refresh has run since the switch.
  EXPECT_TRUE(advisor.hints().empty());
  EXPECT_TRUE(advisor.pendingSwitch().empty());

  advisor.refreshHints();
  EXPECT_TRUE(advisor.hints().empty()) << "the transcript still reads as a streak, but the session was switched";
}

// A compaction asked for while the session waits for an approval is typed once it waits for the user; a second
// tap before that withdraws it.
TEST(ModelAdvisor, CompactsWhenTheSessionIsFreeAndASecondTapWithdraws) {
  AdvisorWorld world;
  ModelAdvisor advisor(world.shared(), world.hands());
  world.session().state = LiveState::permission;
  advisor.compact(world.session());
  EXPECT_EQ(advisor.pendingCompact(), std::set<std::string>{"s1"});
  advisor.compact(world.session());
  EXPECT_TRUE(advisor.pendingCompact().empty());

  // The second tap emptied the set, so this third one queues the compaction anew.
  advisor.compact(world.session());
  world.session().state = LiveState::waiting;
  // The same flush that types accepted switches also types queued compactions.
  advisor.flushSwitches();
  EXPECT_EQ(world.typed, (Commands{{"s1", "/compact"}}));
  EXPECT_EQ(world.toasts, std::vector<std::string>{"app: compacting context"});
  EXPECT_TRUE(advisor.pendingCompact().empty());
}

}  // namespace
