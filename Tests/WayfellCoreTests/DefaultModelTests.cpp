/*
 * Checks that DefaultModel puts the user's own default model back into the settings file after a
 * switch and leaves the other entries alone. The tests work in a TempHome: savedFrom writes the
 * settings and takes a Saved from them, the file is then overwritten as a switch would leave it,
 * and restore gets that Saved with the name switched to. Its result tells whether the job is done,
 * another default was kept, or the file could not be read. The last test runs restore in a loop
 * against a writer thread working on the same file.
 */
#include "WayfellCore/DefaultModel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "Base/AtomicFile.hpp"
#include "Support/Eventually.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {
namespace {

using namespace std::chrono_literals;
using DefaultModel::Restore;

// The settings as they stood before a switch, with the user's own default.
DefaultModel::Saved savedFrom(const test::TempHome& home, const std::string& text) {
  // The write has to come first, as read takes the settings from the file as it stands at the
  // call.
  home.write(".claude/settings.json", text);
  return DefaultModel::read();
}

std::string settingsText(const test::TempHome& home) { return home.read(".claude/settings.json"); }

TEST(DefaultModel, PutsBackOnlyTheSwitchedToModel) {
  const std::string userDefault = "{\n  \"model\": \"opus\",\n  \"a\": 1\n}";
  struct Case {
    const char* what;
    std::string before;
    std::string now;
    Restore result;
    std::string after;  // empty: `now` stays
  };
  // The switched-to name matches loosely: "sonnet" also covers "claude-Sonnet-4-5", but not
  // "haiku". If only the model differs, the old text comes back byte for byte, layout included;
  // with "a" changed from 1 to 2, the newer file's entries and order stay and only the model is
  // replaced.
  const Case cases[] = {
      {"the file as it was", userDefault, R"({"a":1,"model":"sonnet"})", Restore::done, userDefault},
      {"another entry changed meanwhile keeps its change and place", userDefault,
       R"({"a":2,"model":"claude-Sonnet-4-5"})", Restore::done, "{\n  \"a\": 2,\n  \"model\": \"opus\"\n}"},
      {"no default before: the entry goes", R"({"a":1})", R"({"a":1,"model":"sonnet"})", Restore::done, R"({"a":1})"},
      {"a default the user set since stays", userDefault, R"({"a":1,"model":"haiku"})", Restore::keptOtherDefault, ""},
      {"nothing to put back", userDefault, userDefault, Restore::done, ""},
      {"no JSON object", userDefault, R"(["model","sonnet"])", Restore::unreadable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempHome home;
    auto saved = savedFrom(home, c.before);
    home.write(".claude/settings.json", c.now);
    EXPECT_EQ(DefaultModel::restore(saved, "sonnet"), c.result);
    EXPECT_EQ(settingsText(home), c.after.empty() ? c.now : c.after);
  }
  test::TempHome home;
  auto saved = savedFrom(home, userDefault);
  // A settings file that is gone counts as unreadable, and restore must not create it again.
  std::filesystem::remove(Paths::claudeSettings());
  EXPECT_EQ(DefaultModel::restore(saved, "sonnet"), Restore::unreadable);
  EXPECT_FALSE(std::filesystem::exists(Paths::claudeSettings()));
}

TEST(DefaultModel, SettingsNestedTooDeepAreLeftUntouched) {
  test::TempHome home;
  auto saved = savedFrom(home, R"({"model":"opus"})");
  const std::size_t depth = 80'000;
  const std::string deep = R"({"model":"sonnet","hooks":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  home.write(".claude/settings.json", deep);
  EXPECT_EQ(DefaultModel::read().model, std::nullopt);
  EXPECT_EQ(DefaultModel::restore(saved, "sonnet"), Restore::unreadable);
  EXPECT_EQ(settingsText(home), deep);
}

// Claude Code saving the settings again and again while defaults are put back: each round it reads the file,
// counts up its own entry and saves the model of its session. The count it saved must still be there when it
// next looks (a restore may hold the file for a moment while it finds the count changed, never for good).
TEST(DefaultModel, AConcurrentWritersChangesAreNeverUndone) {
  test::TempHome home;
  auto saved = savedFrom(home, R"({"model":"opus","round":0})");
  const auto path = Paths::claudeSettings();
  auto roundInFile = [&] {
    auto text = AtomicFile::read(path);
    auto value = nlohmann::json::parse(text.value_or(""), nullptr, false);
    // A missing, broken or non-object file gives -1, which equals none of the rounds the writer
    // waits for (0 to 1999).
    return value.is_object() ? value.value("round", -1) : -1;
  };

  constexpr int rounds = 2000;
  std::atomic<bool> finished = false;
  int undoneRound = 0;
  int restoredSeen = 0;
  std::thread writer([&] {
    for (int round = 1; round <= rounds; ++round) {
      if (!test::eventually([&] { return roundInFile() == round - 1; }, 2s, 1ms)) {
        undoneRound = round - 1;
        break;
      }
      auto settings = nlohmann::ordered_json::parse(*AtomicFile::read(path));
      if (settings["model"] == "opus") ++restoredSeen;
      settings["round"] = round;
      settings["model"] = "sonnet";
      AtomicFile::write(path, settings.dump(2), 0644, AtomicFile::Sync::none);
    }
    finished = true;
  });
  while (!finished) DefaultModel::restore(saved, "sonnet");
  writer.join();

  EXPECT_EQ(undoneRound, 0) << "the round saved last was undone";
  EXPECT_GT(restoredSeen, 0) << "no default was put back between the writer's rounds";
  EXPECT_EQ(roundInFile(), rounds);
  // With the writer joined the file is quiet. Whether it now names sonnet or already opus, the
  // result is done, since having nothing to put back counts as done too.
  EXPECT_EQ(DefaultModel::restore(saved, "sonnet"), Restore::done);
  EXPECT_EQ(nlohmann::json::parse(settingsText(home)), nlohmann::json::parse(R"({"model":"opus","round":2000})"));
}

}  // namespace
}  // namespace murvo
