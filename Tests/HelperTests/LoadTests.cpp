#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "HelperRun.hpp"
#include "WayfellCore/Stores.hpp"

using namespace murvo;
using murvo::test::HelperHome;
using murvo::test::RunResult;

// Many helper processes at once, as Claude Code starts them: nothing may be torn or undecodable afterwards.
TEST(HelperLoad, ConcurrentHooksTodosAndStatusLinesLeaveWholeFiles) {
  HelperHome home("en");
  auto folder = home.projectFolder("busy").string();
  const char* events[] = {"SessionStart", "UserPromptSubmit", "Notification", "Stop", "SessionEnd"};
  auto resets = std::chrono::duration_cast<std::chrono::seconds>(
                    (std::chrono::system_clock::now() + std::chrono::hours(3)).time_since_epoch())
                    .count();

  std::vector<std::function<RunResult()>> calls;
  for (int i = 0; i < 20; ++i) {
    nlohmann::json input = {{"session_id", "load-1"}, {"hook_event_name", events[i % 5]}, {"cwd", folder},
                            {"notification_type", "permission_prompt"}, {"message", "Claude needs your permission"}};
    calls.push_back([&home, input] { return home.run({"hook"}, input.dump()); });
  }
  for (int i = 0; i < 10; ++i)
    calls.push_back([&home, folder, i] {
      return home.run({"todo", "add", "item " + std::to_string(i), "--project", folder});
    });
  for (int i = 0; i < 5; ++i) {
    nlohmann::json input = {{"session_id", "line-" + std::to_string(i)},
                            {"workspace", {{"project_dir", folder}}},
                            {"model", {{"display_name", "Opus"}}},
                            {"context_window", {{"used_percentage", 10 + i}}},
                            {"rate_limits", {{"five_hour", {{"used_percentage", 20 + i}, {"resets_at", resets}}}}}};
    calls.push_back([&home, input] { return home.run({"statusline"}, input.dump()); });
  }

  std::vector<RunResult> results(calls.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < calls.size(); ++i) threads.emplace_back([&, i] { results[i] = calls[i](); });
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result.status, 0) << result.err;

  auto record = LiveStore::load("load-1");
  ASSERT_TRUE(record) << "the live record decodes";
  EXPECT_EQ(record->projectName, "busy");

  // Every add printed the number of its own item; an item that survived the last-writer-wins race keeps it.
  auto status = StatusStore::load(ProjectResolver::resolve(folder, {}));
  ASSERT_TRUE(status) << "the status decodes";
  std::map<std::string, std::int64_t> shown;
  for (int i = 0; i < 10; ++i) {
    const auto& out = results[20 + i].out;
    ASSERT_TRUE(out.starts_with("+ ")) << out;
    shown["item " + std::to_string(i)] = std::stoll(out.substr(2));
  }
  EXPECT_FALSE(status->todos.empty());
  for (const auto& item : status->todos) EXPECT_EQ(shown[item.text], item.id) << item.text;

  for (const auto& line : home.events()) {
    ASSERT_TRUE(line.is_object()) << "every event line is whole";
    EXPECT_EQ(line["sessionId"], "load-1");
  }
  EXPECT_TRUE(home.readJSON(".murvo/usage.json").is_object());
  for (const auto& entry : std::filesystem::directory_iterator(home.dataDir() / "metrics"))
    EXPECT_TRUE(home.readJSON(std::filesystem::relative(entry.path(), home.path())).is_object()) << entry.path();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.dataDir()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "no temporary file is left";
}
