// The line files shared by every helper process (events.jsonl, usage-history.jsonl) pruned over and over while
// real helper processes append to them: every appended line is still there afterwards.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "HelperRun.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/LineFile.hpp"
#include "WayfellCore/Stores.hpp"
#include "WayfellCore/Usage.hpp"

using namespace murvo;
using murvo::test::HelperHome;

namespace {

constexpr int appenders = 4;
constexpr int appendsEach = 12;

// One line file: how it is filled beyond its pruning size with lines that pruning keeps, the helper call that
// appends the line numbered n, pruning, and the numbers of the appended lines that the file holds.
struct LineFileCase {
  const char* name;
  const char* testName;
  std::function<std::string(const std::string& folder, std::chrono::sys_seconds now, int n)> keptLine;
  int keptLines;
  std::function<test::RunResult(const HelperHome& home, const std::string& folder, int n)> append;
  std::function<void()> prune;
  std::function<std::map<int, int>(const HelperHome& home)> appendedCounts;
};

// Appended lines are told apart by what each call wrote: the hook's session id, the status line's percentage.
const LineFileCase cases[] = {
    {"events.jsonl", "Events",
     [](const std::string& folder, std::chrono::sys_seconds now, int n) {
       return LineFile::encode(WayfellEvent(WayfellEvent::Kind::started, ProjectRef{"alpha", folder}, "Session started",
                                            "old-" + std::to_string(n), now - std::chrono::hours(1))
                                   .toJSON());
     },
     2900,
     [](const HelperHome& home, const std::string& folder, int n) {
       nlohmann::json input = {
           {"session_id", "new-" + std::to_string(n)}, {"hook_event_name", "SessionStart"}, {"cwd", folder}};
       return home.run({"hook"}, input.dump());
     },
     [] { EventLog::prune(); },
     [](const HelperHome& home) {
       std::map<int, int> counts;
       for (const auto& event : home.events()) {
         std::string id = event.value("sessionId", "");
         if (id.starts_with("new-")) ++counts[std::stoi(id.substr(4))];
       }
       return counts;
     }},
    {"usage-history.jsonl", "UsageHistory",
     [](const std::string&, std::chrono::sys_seconds now, int n) {
       return LineFile::encode(UsagePoint{now - std::chrono::hours(1), "seven_day", 0.5 * n, std::nullopt}.toJSON());
     },
     5000,
     [](const HelperHome& home, const std::string& folder, int n) {
       // Each call a percentage of its own (exact in binary), so every merge changes usage.json and appends.
       double percent = 1 + 0.25 * n;
       nlohmann::json input = {
           {"session_id", "s-1"},
           {"workspace", {{"project_dir", folder}}},
           {"rate_limits", {{"five_hour", {{"used_percentage", percent}, {"resets_at", 4102444800}}}}}};
       return home.run({"statusline"}, input.dump());
     },
     [] { UsageHistory::prune(); },
     [](const HelperHome& home) {
       std::map<int, int> counts;
       for (const auto& line : test::linesOf(home.read(".murvo/usage-history.jsonl"))) {
         auto point = nlohmann::json::parse(line, nullptr, false);
         if (point.value("key", "") == "five_hour")
           ++counts[static_cast<int>((point["percent"].get<double>() - 1) / 0.25)];
       }
       return counts;
     }},
};

}  // namespace

class PruneWhileAppending : public ::testing::TestWithParam<LineFileCase> {};

TEST_P(PruneWhileAppending, NoLineAppendedByAHelperIsLost) {
  const LineFileCase& c = GetParam();
  HelperHome home("en");
  std::string folder = home.projectFolder("alpha").string();
  home.configure({{"projectRoots", {(home.path() / "code").string()}}});
  auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  std::string filled;
  for (int n = 0; n < c.keptLines; ++n) filled += c.keptLine(folder, now, n) + "\n";
  home.write(std::string(".murvo/") + c.name, filled);

  // A prune after every finished helper call, while the other helpers run on: pruning back to back would keep
  // the helpers waiting for their turn at the file most of the time.
  std::mutex mutex;
  std::condition_variable appended;
  int finished = 0;
  int prunes = 0;
  std::thread pruning([&] {
    std::unique_lock lock(mutex);
    for (int seen = 0; seen < appenders * appendsEach; seen = finished) {
      appended.wait(lock, [&] { return finished > seen; });
      lock.unlock();
      c.prune();
      lock.lock();
      ++prunes;
    }
  });
  std::vector<std::thread> helpers;
  for (int a = 0; a < appenders; ++a) {
    helpers.emplace_back([&, a] {
      for (int i = 0; i < appendsEach; ++i) {
        EXPECT_EQ(c.append(home, folder, a * appendsEach + i).status, 0);
        std::lock_guard lock(mutex);
        ++finished;
        appended.notify_one();
      }
    });
  }
  for (auto& helper : helpers) helper.join();
  pruning.join();

  // Pruning ran all along (the file stays above its pruning size), and each appended line is there once.
  EXPECT_GT(prunes, appenders) << c.name;
  auto counts = c.appendedCounts(home);
  for (int n = 0; n < appenders * appendsEach; ++n) EXPECT_EQ(counts[n], 1) << c.name << ": line " << n;
}

INSTANTIATE_TEST_SUITE_P(LineFiles, PruneWhileAppending, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<LineFileCase>& info) { return info.param.testName; });
