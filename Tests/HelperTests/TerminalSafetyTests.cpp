// Texts that others stored (sessions, folder names, Claude Code's input) printed by the real `murvo` binary:
// nothing of them may drive the user's terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "Base/Text.hpp"
#include "HelperRun.hpp"

using namespace murvo;
using murvo::test::HelperHome;
using nlohmann::json;

namespace {

// What an attacker would store: a window title (OSC … BEL), a screen clear, a right-to-left override, and the
// C1 control sequence introducer as UTF-8.
const std::string setTitle = "\x1b]0;pwned\x07";
const std::string clearScreen = "\x1b[2J";
const std::string rightToLeft = "\u202E";
const std::string c1Introducer =
    "\u009b"
    "31m";

// The first character of `text` that a terminal obeys rather than shows: C0 and C1 controls, DEL and bidirectional
// formatting characters; tab and line feed pass when the output may span lines.
std::optional<std::string> firstControl(std::string_view text, bool linesAllowed) {
  for (char32_t c : Text::toUTF32(text)) {
    if (linesAllowed && (c == U'\t' || c == U'\n')) continue;
    bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    bool bidi =
        c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    if (control || bidi) return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
  }
  return std::nullopt;
}

// The status line without the helper's own colour codes.
std::string withoutOwnColours(std::string line) {
  for (std::string code : {"\x1b[0m", "\x1b[2m", "\x1b[33m", "\x1b[35m", "\x1b[36m"})
    for (auto at = line.find(code); at != std::string::npos; at = line.find(code)) line.erase(at, code.size());
  return line;
}

}  // namespace

TEST(TerminalSafety, StoredTextsReachTheTerminalWithoutControls) {
  HelperHome home("en");
  auto folder = home.projectFolder("evil" + setTitle).string();
  json status = {{"title", "T" + setTitle},
                 {"nextSteps", {rightToLeft + "step\nline" + c1Introducer, "two"}},
                 {"waitingFor", "W" + clearScreen},
                 {"userAction", "U\r\x1b[1A"},
                 {"note", "first\nsecond" + setTitle}};
  ASSERT_EQ(home.run({"status", "--project", folder}, status.dump()).status, 0);
  ASSERT_EQ(home.run({"todo", "add", "todo" + clearScreen + rightToLeft, "--project", folder}).status, 0);
  ASSERT_EQ(home.run({"job", "start", "job" + setTitle, "--project", folder}).status, 0);
  auto added = home.run({"inbox", "add", "note" + c1Introducer + "\nline two", "--project", folder});
  ASSERT_EQ(added.status, 0);

  auto show = home.run({"show", "--all", "--project", folder}).out;
  std::vector<std::pair<std::string, std::string>> outputs = {
      {"inbox add", added.out},
      {"show", show},
      {"todo", home.run({"todo", "--project", folder}).out},
      {"job", home.run({"job", "--project", folder}).out},
      {"inbox", home.run({"inbox", "--project", folder}).out},
  };
  json start = {{"session_id", "s1"}, {"hook_event_name", "SessionStart"}, {"cwd", folder}, {"source", "startup"}};
  outputs.emplace_back("session start", home.run({"hook"}, start.dump()).out);
  for (const auto& [name, text] : outputs) {
    SCOPED_TRACE(name + ": " + text);
    EXPECT_TRUE(Text::isValidUTF8(text));
    EXPECT_EQ(firstControl(text, true), std::nullopt);
  }
  EXPECT_NE(outputs[0].second.find("Note for evil]0;pwned saved"), std::string::npos) << outputs[0].second;
  EXPECT_NE(show.find("\nTitle: T]0;pwned\n"), std::string::npos) << "what is left is shown";
  EXPECT_NE(show.find("\nNote: first\nsecond]0;pwned\n"), std::string::npos) << "a note keeps its lines";
  EXPECT_NE(outputs.back().second.find("todo[2J"), std::string::npos) << outputs.back().second;

  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  json limit = {{"used_percentage", 20}, {"resets_at", now.count() + 3600}};
  json input = {{"session_id", "s1"},
                {"workspace", {{"project_dir", folder}}},
                {"rate_limits", {{"five_hour", limit}, {"x" + setTitle + "\nsecond line", limit}}}};
  auto line = home.run({"statusline"}, input.dump()).out;
  auto shown = withoutOwnColours(line);
  EXPECT_EQ(firstControl(shown, false), std::nullopt) << line;
  EXPECT_NE(shown.find("→ stepline31m"), std::string::npos) << shown;
  EXPECT_NE(shown.find("⏳ W[2J"), std::string::npos) << shown;
  EXPECT_NE(shown.find("X]0;pwnedsecond line 20%"), std::string::npos) << "the rate-limit key's label: " << shown;
}
