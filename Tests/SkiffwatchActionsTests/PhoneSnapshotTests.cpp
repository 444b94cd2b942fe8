// The desktop's phone snapshot: machines, projects, profiles and results from the model as it stands.
#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "Skiffwatch/Model/PhoneSnapshotBuilder.hpp"
#include "SkiffwatchActionsTests/ActionsFixture.hpp"

using namespace murvo;
using namespace std::chrono_literals;

namespace {

// Fixture for the snapshot tests. A test calls `begin` first, which starts the model, applies its
// configuration and ties a builder to that model; each `build` then takes a new snapshot of the
// model as it stands, so a test can change the model or the environment between two builds and
// compare.
struct DesktopSnapshot : test::ActionsFixture {
  std::unique_ptr<PhoneSnapshotBuilder> builder;

  void begin(const std::function<void(WayfellConfig&)>& change = {}) {
    start();
    if (change) {
      // The configuration is copied, changed and set back whole, before the builder exists, so the
      // first snapshot already shows the change.
      WayfellConfig config = model->settings().config();
      change(config);
      model->settings().setConfig(config);
    }
    builder = std::make_unique<PhoneSnapshotBuilder>(preferencesFile());
    builder->setModel(model.get());
  }
  MobileSnapshot build(const std::vector<MobileResult>* results = nullptr) {
    auto snapshot = builder->build(results ? *results : std::vector<MobileResult>{});
    // An empty result becomes an exception, which fails the test here instead of reading an empty
    // optional below.
    if (!snapshot) throw std::runtime_error("no snapshot");
    return *snapshot;
  }
};

ServerConfig server(std::string id, std::string host, std::string label, bool enabled) {
  return ServerConfig{std::move(id), std::move(host), std::move(label), enabled, true};
}

}  // namespace

TEST_F(DesktopSnapshot, TheMacComesFirstThenEnabledServersThatItRelays) {
  begin([](WayfellConfig& c) {
    c.servers = {server("A1", "build.example", "Build box", true), server("B2", "old.example", "", false),
                 server("C3", "ci.example", "", true)};
    c.mobile.allowStartStop = false;
  });
  MobileSnapshot snapshot = build();
  EXPECT_EQ(snapshot.macId, builder->macId());
  EXPECT_FALSE(snapshot.permissions.startStop);
  EXPECT_TRUE(snapshot.permissions.replies);
  ASSERT_TRUE(snapshot.machines);
  std::vector<std::string> ids, names;
  for (const auto& machine : *snapshot.machines) {
    ids.push_back(machine.id);
    names.push_back(machine.name);
  }
  // The desktop leads and the servers keep their configured order under ids prefixed with "srv-".
  // B2 is switched off and so missing.
  EXPECT_EQ(ids, (std::vector<std::string>{builder->macId(), "srv-A1", "srv-C3"}));
  // C3 has an empty label, so its host stands in as the name.
  EXPECT_EQ(names, (std::vector<std::string>{model->machines().localName(), "Build box", "ci.example"}));
  const MobileMachine& buildBox = (*snapshot.machines)[1];
  EXPECT_EQ(buildBox.via, builder->macId());
  EXPECT_FALSE(buildBox.connected);
  EXPECT_FALSE(buildBox.tmux);

  // The same phone id on the next start: it lives in the preferences.
  EXPECT_EQ(PhoneSnapshotBuilder(preferencesFile()).macId(), builder->macId());
  // The variable is set while the builder already exists: its next build must take the demo
  // identity, and the servers' `via` must follow the new id, or they would point to a machine that
  // the snapshot doesn't list.
  test::ScopedEnv demo;
  demo.set("WAYFELL_DEMO", "1");
  MobileSnapshot shown = build();
  EXPECT_EQ(shown.macId, "demo");
  EXPECT_EQ(shown.macName, "ThinkPad");
  EXPECT_EQ((*shown.machines)[0].name, "ThinkPad");
  EXPECT_EQ((*shown.machines)[0].id, "demo");
  EXPECT_EQ((*shown.machines)[1].via, "demo");
}

TEST_F(DesktopSnapshot, ASessionWithoutStatusNeedsOneWithoutRepeatingItAsAHint) {
  begin([](WayfellConfig& c) {
    c.profiles = {StartProfile{"deep", std::string("Deep"), "opus", "high"}};
    c.defaultProfile = "deep";
  });
  MobileSnapshot snapshot = build();
  ASSERT_EQ(snapshot.projects.size(), 1u);
  const MobileProject& app = snapshot.projects[0];
  EXPECT_EQ(app.id, this->app());
  EXPECT_EQ(app.machine, builder->macId());
  EXPECT_EQ(app.needsStatus, true);
  EXPECT_FALSE(app.hint);
  ASSERT_EQ(app.sessions.size(), 1u);
  EXPECT_EQ(app.sessions[0].id, "s1");
  EXPECT_EQ(app.sessions[0].state, MobileState::waitingUser);
  EXPECT_FALSE(app.sessions[0].compactQueued);

  ASSERT_EQ(snapshot.profiles.size(), 2u);
  // One configured profile gives two entries: the one with the empty id, which stands for no
  // profile, comes first.
  EXPECT_EQ(snapshot.profiles[0], (MobileProfile{"", "Like Claude Code"}));
  EXPECT_EQ(snapshot.profiles[1], (MobileProfile{"deep", "Deep"}));
  EXPECT_EQ(snapshot.defaultProfile, "deep");
  // A folder that is already listed as a project is not offered again among the folders.
  for (const auto& folder : snapshot.folders) EXPECT_NE(folder.path, this->app());

  model->advisor().setPendingCompact({"s1"});
  EXPECT_EQ(build().projects[0].sessions[0].compactQueued, true);
}

TEST_F(DesktopSnapshot, ResultsAreSentForLessThanTenMinutes) {
  begin();
  // The limit is exclusive: a result aged exactly 600 s is left out, one of 599 s still goes.
  std::vector<MobileResult> results{{"old", true, "", MobileDate(clock - 600s)},
                                    {"young", true, "", MobileDate(clock - 599s)}};
  MobileSnapshot snapshot = build(&results);
  ASSERT_EQ(snapshot.results.size(), 1u);
  EXPECT_EQ(snapshot.results[0].id, "young");
}

TEST_F(DesktopSnapshot, TodaysTokensAddUpPerProjectAndDayAndStopAtTheTopOfTheRange) {
  begin();
  const Date now = std::chrono::floor<std::chrono::seconds>(clock);
  auto day = [](const std::string& path, std::array<std::int64_t, 4> counts, int minutes) {
    ProjectDayStat stat(path, std::filesystem::path(path).filename().string());
    stat.inputTokens = counts[0];
    stat.outputTokens = counts[1];
    stat.cacheRead = counts[2];
    stat.cacheCreate = counts[3];
    // Marks the distinct minutes 0 to `minutes` - 1, so the project's minute count equals the
    // argument; 0 marks none.
    for (int minute = 0; minute < minutes; ++minute) stat.setMinute(minute);
    return stat;
  };
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  TranscriptIndexData index;
  // Yesterday adds up to 127 for a (100 + 20 + 3 + 4) and 1001 for b, the 1128 expected in the
  // week below.
  index.days[TranscriptIndex::dayKey(now - 86400s)] = {{"/w/a", day("/w/a", {100, 20, 3, 4}, 2)},
                                                       {"/w/b", day("/w/b", {1000, 1, 0, 0}, 1)}};
  // The sum for huge, top + 2 + top, would overflow a signed 64-bit integer and must stop at top.
  // The sum for more fits at top - 1, but adding the projects up passes the range again, so the
  // day's total must be capped too.
  index.days[TranscriptIndex::dayKey(now)] = {{"/w/a", day("/w/a", {100, 20, 3, 4}, 3)},
                                              {"/w/huge", day("/w/huge", {top, 2, top, 0}, 1)},
                                              {"/w/more", day("/w/more", {top - 1, 0, 0, 0}, 0)}};
  TranscriptIndex::save(index);
  model->history().loadStoredIndex();
  // The stored index may arrive only after the call returns, so the test waits for it before
  // building.
  ASSERT_TRUE(test::waitUntil([&] { return model->history().index() != nullptr; }));

  const std::optional<MobileToday> today = build().today;
  ASSERT_TRUE(today);
  EXPECT_EQ(today->tokens, top);
  EXPECT_EQ(today->projects,
            (std::vector<MobileDayProject>{{"a", 3, 127, 0}, {"huge", 1, top, 0}, {"more", 0, top - 1, 0}}));
  // The week runs from oldest to newest: 6 is today, 5 yesterday. Day 4 has no entry in the index
  // and still appears, with 0 tokens.
  ASSERT_EQ(today->week.size(), 7u);
  EXPECT_EQ(today->week[5].tokens, 1128);
  EXPECT_EQ(today->week[6].tokens, top);
  EXPECT_EQ(today->week[4].tokens, 0);
}
