/*
 * Starts dozens of helper processes at the same time on one home and then checks that no file is
 * torn and no reported success is lost. Each test first collects its calls in a list, runs them
 * together and reads the files only after the last one has ended. Results stand in the order of
 * the calls, so what a process printed can be matched by index with what was stored.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "HelperRun.hpp"
#include "WayfellCore/Inbox.hpp"
#include "WayfellCore/Stores.hpp"

using namespace murvo;
using murvo::test::HelperHome;
using murvo::test::RunResult;

namespace {

// Runs one thread per call and returns once all have ended. The results are sized beforehand and
// each thread writes only its own slot, so no lock is needed. The index is captured by value
// because the loop goes on changing it.
std::vector<RunResult> runAtOnce(const std::vector<std::function<RunResult()>>& calls) {
  std::vector<RunResult> results(calls.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < calls.size(); ++i) threads.emplace_back([&, i] { results[i] = calls[i](); });
  for (auto& thread : threads) thread.join();
  return results;
}

}  // namespace

// Many helper processes at once, as Claude Code starts them: nothing may be torn or undecodable afterwards.
TEST(HelperLoad, ConcurrentHooksTodosAndStatusLinesLeaveWholeFiles) {
  HelperHome home("en");
  auto folder = home.projectFolder("busy").string();
  const char* events[] = {"SessionStart", "UserPromptSubmit", "Notification", "Stop", "SessionEnd"};
  // Three hours ahead of the real clock, so the reset time still lies in the future when the
  // helper reads it.
  auto resets = std::chrono::duration_cast<std::chrono::seconds>(
                    (std::chrono::system_clock::now() + std::chrono::hours(3)).time_since_epoch())
                    .count();

  std::vector<std::function<RunResult()>> calls;
  // Twenty calls over five events give each event four times. They share one session id and so
  // compete for a single live record.
  for (int i = 0; i < 20; ++i) {
    nlohmann::json input = {{"session_id", "load-1"},
                            {"hook_event_name", events[i % 5]},
                            {"cwd", folder},
                            {"notification_type", "permission_prompt"},
                            {"message", "Claude needs your permission"}};
    // The input is captured by value because it dies with each turn of the loop, while `home`
    // outlives all the threads.
    calls.push_back([&home, input] { return home.run({"hook"}, input.dump()); });
  }
  for (int i = 0; i < 10; ++i)
    calls.push_back([&home, folder, i] {
      // After the 20 hooks, these calls take the places 20 to 29 in the list, on which the look-up
      // of their output relies.
      return home.run({"todo", "add", "item " + std::to_string(i), "--project", folder});
    });
  for (int i = 0; i < 5; ++i) {
    // Each status line has a session id of its own, but all belong to the same project and home.
    nlohmann::json input = {{"session_id", "line-" + std::to_string(i)},
                            {"workspace", {{"project_dir", folder}}},
                            {"model", {{"display_name", "Opus"}}},
                            {"context_window", {{"used_percentage", 10 + i}}},
                            {"rate_limits", {{"five_hour", {{"used_percentage", 20 + i}, {"resets_at", resets}}}}}};
    calls.push_back([&home, input] { return home.run({"statusline"}, input.dump()); });
  }

  auto results = runAtOnce(calls);
  for (const auto& result : results) EXPECT_EQ(result.status, 0) << result.err;

  auto record = LiveStore::load("load-1");
  ASSERT_TRUE(record) << "the live record decodes";
  // Which event wrote last is open, so only a value that all the hooks share is checked.
  EXPECT_EQ(record->projectName, "busy");

  // Every add printed the number of its own item, and every item is kept under that number.
  auto status = StatusStore::load(ProjectResolver::resolve(folder, {}));
  ASSERT_TRUE(status) << "the status decodes";
  std::map<std::string, std::int64_t> shown;
  for (int i = 0; i < 10; ++i) {
    const auto& out = results[20 + i].out;
    ASSERT_TRUE(out.starts_with("+ ")) << out;
    // Skips the `+ ` and reads the number after it; `stoll` stops at the first character that is
    // no digit.
    shown["item " + std::to_string(i)] = std::stoll(out.substr(2));
  }
  EXPECT_EQ(status->todos.size(), 10u);
  // An item with an unknown text would find 0 in the map and fail unless its id were 0.
  for (const auto& item : status->todos) EXPECT_EQ(shown[item.text], item.id) << item.text;

  for (const auto& line : home.events()) {
    ASSERT_TRUE(line.is_object()) << "every event line is whole";
    EXPECT_EQ(line["sessionId"], "load-1");
  }
  EXPECT_TRUE(home.readJSON(".murvo/usage.json").is_object());
  // A missing `metrics` folder makes the iterator throw, which fails the test as well.
  for (const auto& entry : std::filesystem::directory_iterator(home.dataDir() / "metrics"))
    EXPECT_TRUE(home.readJSON(std::filesystem::relative(entry.path(), home.path())).is_object()) << entry.path();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.dataDir()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "no temporary file is left";
}

// Every writer of a project's status and notes, run 20 times at once: each reported success is kept.
TEST(HelperLoad, ParallelWritersLoseNoUpdate) {
  HelperHome home("en");
  auto folder = home.projectFolder("busy").string();
  constexpr int adds = 20, reports = 10, notes = 20, jobs = 5;
  // Adds the project option and returns a call that holds its own copies of arguments and input,
  // so it can run long after this lambda has returned.
  auto call = [&home, folder](std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.end(), {"--project", folder});
    return [&home, args, input] { return home.run(args, input); };
  };
  std::vector<std::function<RunResult()>> calls;
  // The adds come first, so the output of `item 12` is `results[12]`. Moving them would break the
  // check of the ids below.
  for (int i = 0; i < adds; ++i) calls.push_back(call({"todo", "add", "item " + std::to_string(i)}));
  for (int i = 0; i < reports; ++i) calls.push_back(call({"report", "Plan"}, "body " + std::to_string(i)));
  for (int i = 0; i < notes; ++i) calls.push_back(call({"inbox", "add", "note " + std::to_string(i)}));
  for (int i = 0; i < jobs; ++i) calls.push_back(call({"job", "start", "job " + std::to_string(i)}));
  auto results = runAtOnce(calls);
  for (const auto& result : results) ASSERT_EQ(result.status, 0) << result.err;

  auto project = ProjectResolver::resolve(folder, {});
  auto status = StatusStore::load(project);
  ASSERT_TRUE(status);
  std::set<std::int64_t> ids;
  for (const auto& item : status->todos) {
    ids.insert(item.id);
    // Drops the five characters of `item ` and uses the rest as the index of the call that added
    // it.
    const auto& out = results[std::stoul(item.text.substr(5))].out;
    ASSERT_TRUE(out.starts_with("+ ")) << out;
    EXPECT_EQ(std::stoll(out.substr(2)), item.id) << item.text;
  }
  EXPECT_EQ(status->todos.size(), static_cast<size_t>(adds));
  // A set drops duplicates, so its full size proves that no two items got the same id.
  EXPECT_EQ(ids.size(), static_cast<size_t>(adds));
  EXPECT_EQ(status->jobs.size(), static_cast<size_t>(jobs));

  // Ten reports of one title in one second: ten files, each with its own body.
  ASSERT_EQ(status->reports.size(), static_cast<size_t>(reports));
  std::set<std::string> files, bodies;
  for (const auto& report : status->reports) {
    files.insert(report.file);
    bodies.insert(home.read(std::filesystem::relative(report.file, home.path())));
  }
  EXPECT_EQ(files.size(), static_cast<size_t>(reports));
  std::set<std::string> sent;
  for (int i = 0; i < reports; ++i) sent.insert("body " + std::to_string(i));
  // Comparing whole sets catches a lost body as well as a mixed or doubled one.
  EXPECT_EQ(bodies, sent);

  EXPECT_EQ(InboxStore::load(project).size(), static_cast<size_t>(notes));
}
