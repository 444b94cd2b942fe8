/*
 * Drives one HistoryState through a chain of usage readings from this machine and from a server,
 * and checks after each which reading is shown and how often a change was announced. The config,
 * the server map and the counter are locals shared with the history and the steps by reference, so
 * a step changes its input first and refreshUsage then makes the history choose again.
 */
#include "Skiffwatch/Model/HistoryState.hpp"

#include "ModelTestSupport.hpp"

#include <gtest/gtest.h>

using namespace murvo;
using namespace std::chrono_literals;

namespace {

const std::chrono::sys_seconds usageTime{std::chrono::sys_days{std::chrono::year{2025} / 6 / 2} + 12h};

// Only the five-hour percentage and the time vary, so a test can tell by that number whose reading
// is shown.
UsageSnapshot snapshot(double fiveHourPercent, std::chrono::sys_seconds updatedAt) {
  return UsageSnapshot{{UsageLimit{"five_hour", "5h", fiveHourPercent, std::nullopt, updatedAt},
                        UsageLimit{"seven_day", "7d", 10, std::nullopt, updatedAt}},
                       updatedAt};
}

// The history works without a model: this machine's usage and the servers' states are handed to it, and it
// announces the usage only when the snapshot it shows is another one.
TEST(HistoryState, ShowsTheNewestUsageThisMachinesOnATieAndAnnouncesOnlyAChange) {
  test::application();
  WayfellConfig config;
  config.hiddenUsageLimits = {"seven_day"};
  std::map<std::string, std::shared_ptr<const FeedState>> servers;
  ModelContext context;
  context.config = [&]() -> const WayfellConfig& { return config; };
  int announced = 0;
  QObject::connect(&context, &ModelContext::changed, [&announced](ModelValue value) {
    if (value == ModelValue::usage) ++announced;
  });
  HistoryState history(context, {[&]() -> const auto& { return servers;
}
, {}
}  // namespace
);
// Puts a fresh state in place of the old one instead of changing it, as the map holds pointers to
// const. Without a usage the server is present but has no reading to offer.
auto serverUsage = [&](std::optional<UsageSnapshot> usage) {
  auto state = std::make_shared<FeedState>();
  state->usage = std::move(usage);
  servers["S"] = std::move(state);
};

struct Step {
  std::string name;
  std::function<void()> change;
  std::optional<double> fiveHour;  // none: no usage shown
  // The running total since the start, not the number for this step: a step that repeats the
  // previous number must announce nothing.
  int announced;
};
// Each step builds on the state the earlier ones left, so their order matters. At equal times this
// machine's 20 stays ahead of the server's 70; one second later the server's reading wins.
const std::vector<Step> steps = {
    {"this machine's first reading", [&] { history.setLocalUsage(snapshot(20, usageTime)); }, 20, 1},
    {"the same reading again", [&] { history.setLocalUsage(snapshot(20, usageTime)); }, 20, 1},
    {"a server without usage", [&] { serverUsage(std::nullopt); }, 20, 1},
    {"a server's reading of the same time", [&] { serverUsage(snapshot(70, usageTime)); }, 20, 1},
    {"a server's newer reading", [&] { serverUsage(snapshot(70, usageTime + 1s)); }, 70, 2},
    {"this machine's still newer one", [&] { history.setLocalUsage(snapshot(30, usageTime + 2s)); }, 30, 3},
    {"the server goes, this machine has none",
     [&] {
       servers.clear();
       history.setLocalUsage(std::nullopt);
     },
     std::nullopt, 4},
};
for (const Step& step : steps) {
  step.change();
  history.refreshUsage();
  // Fatal, because the lines below dereference the usage.
  ASSERT_EQ(history.usage().has_value(), step.fiveHour.has_value()) << step.name;
  if (step.fiveHour) {
    EXPECT_EQ(history.usage()->limits.at(0).usedPercent, *step.fiveHour) << step.name;
    ASSERT_EQ(history.visibleUsage().size(), 1u) << step.name << ": the hidden limit stays out";
    EXPECT_EQ(history.visibleUsage()[0].key, "five_hour") << step.name;
  } else {
    EXPECT_TRUE(history.visibleUsage().empty()) << step.name;
  }
  EXPECT_EQ(announced, step.announced) << step.name;
}
}

}  // namespace
