#include "Skiffwatch/Model/ProjectListState.hpp"

#include "ListWorld.hpp"
#include "ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

const Instant listNow{std::chrono::sys_days{std::chrono::year{2025} / 6 / 2} + 12h};

std::chrono::sys_seconds wholeSecs(Instant t) { return std::chrono::floor<std::chrono::seconds>(t); }

// A server state with one session per project name, the later names active longer ago; `busy` names the
// projects whose session works, the others wait for the user and so come before this machine's working one.
FeedState stateWith(const std::vector<std::string>& projects, const std::set<std::string>& busy = {}) {
  FeedState state;
  for (std::size_t i = 0; i < projects.size(); ++i) {
    const std::string& name = projects[i];
    std::string path = "/home/u/" + name;
    state.sessions.emplace_back(static_cast<std::int32_t>(100 + i), "s-" + name, path, ProjectRef{name, path},
                                busy.count(name) > 0, wholeSecs(listNow - std::chrono::minutes(i + 1)), std::nullopt,
                                std::nullopt, std::nullopt, true);
  }
  return state;
}

// What the model would hold: this machine's reads (one working session) and the servers' states.
struct Inputs : test::ListWorld {
  Inputs() {
    ClaudeSession local;
    local.pid = 10;
    local.sessionId = "local";
    local.cwd = "/r/local";
    local.status = "busy";
    local.statusUpdatedAt = static_cast<double>(Dates::toMilliseconds(listNow - 30s));
    sessions.push_back(local);
  }
  ModelContext context;

  ModelContext& shared(std::vector<ModelValue>& announced) {
    QObject::connect(&context, &ModelContext::changed, [&announced](ModelValue value) { announced.push_back(value); });
    return context;
  }
  ProjectListState::Hands hands() {
    return {[this] { return inputs(listNow); }};
  }
};

using test::ids;

// The list works without a model: each step gives the servers new states (or takes them away) within one turn of
// the event loop and tells the list as the server hub does, once per server; the list then builds the changed
// parts once, from the latest states, and announces its items only when what it shows changed.
TEST(ProjectListState, BuildsTheStatesOfOneTurnOnceAndAnnouncesOnlyAChangedList) {
  test::application();
  struct Step {
    std::string name;
    std::vector<std::pair<std::string, std::optional<FeedState>>> states;  // in arrival order; none: the server went
    std::vector<std::string> shown;
    bool announced;
  };
  const std::vector<Step> steps = {
      {"two servers come together",
       {{"S", stateWith({"a", "b"})}, {"T", stateWith({"c"})}},
       {"srv-S:/home/u/a", "srv-T:/home/u/c", "srv-S:/home/u/b", "/r/local"},
       true},
      {"the same states again, as new objects",
       {{"S", stateWith({"a", "b"})}, {"T", stateWith({"c"})}},
       {"srv-S:/home/u/a", "srv-T:/home/u/c", "srv-S:/home/u/b", "/r/local"},
       false},
      {"a server changes twice before the list is built: only the latest shows",
       {{"S", stateWith({"a", "b"}, {"a"})}, {"S", stateWith({"a", "b"}, {"b"})}},
       {"srv-S:/home/u/a", "srv-T:/home/u/c", "/r/local", "srv-S:/home/u/b"},
       true},
      {"a server goes", {{"T", std::nullopt}}, {"srv-S:/home/u/a", "/r/local", "srv-S:/home/u/b"}, true},
  };
  Inputs in;
  std::vector<ModelValue> announced;
  ProjectListState list(in.shared(announced), in.hands());
  list.rebuild();
  ASSERT_EQ(ids(list.items()), std::vector<std::string>{"/r/local"});
  for (const Step& step : steps) {
    announced.clear();
    for (const auto& [server, state] : step.states) {
      if (state) in.remote[server] = std::make_shared<const FeedState>(*state);
      else in.remote.erase(server);
      list.serverStatesChanged();
    }
    ASSERT_TRUE(test::waitUntil([&] { return !list.busy(); })) << step.name;
    EXPECT_EQ(ids(list.items()), step.shown) << step.name;
    EXPECT_EQ(announced, step.announced ? std::vector<ModelValue>{ModelValue::items} : std::vector<ModelValue>{})
        << step.name;
  }
}

// A replaced part may be large: it stays until the tick frees it, and then goes on the server queue, never on the
// main thread; a part whose server went goes the same way.
TEST(ProjectListState, FreesReplacedAndLeftPartsOnTheServerQueue) {
  test::application();
  std::atomic<int> freed = 0;
  std::atomic<bool> freedOnMainThread = false;
  const std::thread::id mainThread = std::this_thread::get_id();
  auto watched = [&](FeedState state) {
    return std::shared_ptr<const FeedState>(new FeedState(std::move(state)), [&](const FeedState* gone) {
      if (std::this_thread::get_id() == mainThread) freedOnMainThread = true;
      ++freed;
      delete gone;
    });
  };
  Inputs in;
  std::vector<ModelValue> announced;
  ProjectListState list(in.shared(announced), in.hands());
  in.remote["S"] = watched(stateWith({"a"}));
  in.remote["T"] = watched(stateWith({"b"}));
  list.serverStatesChanged();
  ASSERT_TRUE(test::waitUntil([&] { return !list.busy(); }));
  ASSERT_EQ(list.items().size(), 3u);

  in.remote["S"] = watched(stateWith({"a"}, {"a"}));  // S's first state is held only by its part now
  in.remote.erase("T");                               // and T's only by its part
  list.serverStatesChanged();
  ASSERT_TRUE(test::waitUntil([&] { return !list.busy(); }));
  EXPECT_EQ(ids(list.items()), (std::vector<std::string>{"/r/local", "srv-S:/home/u/a"}));
  EXPECT_EQ(freed, 0) << "the replaced parts wait for the tick";

  list.freeRetiredParts();
  EXPECT_TRUE(test::waitUntil([&] { return freed == 2; }));
  EXPECT_FALSE(freedOnMainThread);
}

}  // namespace
