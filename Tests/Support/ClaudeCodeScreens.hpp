#pragma once
// Screens of the real Claude Code versions in use (Tests/fixtures/claude-code-screens/<version>/), among them
// answers and commands printed above the frame that look like one of its questions or like its input box.
#include <string>
#include <vector>

#include "Support/Fixtures.hpp"

namespace murvo::test {

inline const std::vector<std::string> claudeCodeVersions = {"2.1.346", "2.1.347"};

inline std::string claudeCodeScreen(const std::string& version, const std::string& name) {
  return readFixture("claude-code-screens/" + version + "/" + name);
}

// The pane widths at which each version's pickers, questions and prompt were captured, as
// "<screen>-<columns>.txt": narrow panes wrap a picker's key help over its last lines.
inline const std::vector<int> claudeCodeScreenWidths = {40, 55, 60, 80, 120, 200};

inline std::string claudeCodeScreen(const std::string& version, const std::string& name, int columns) {
  return claudeCodeScreen(version, name + "-" + std::to_string(columns) + ".txt");
}

// A screen and what a reply ("1") sent to the session showing it meets: the refusal's message, or nothing where
// Claude Code takes the reply.
struct ReplyOnScreen {
  const char* screen;
  std::string refusal;
};

inline const std::vector<ReplyOnScreen>& repliesOnScreens() {
  static const std::string question = "Claude Code waits for an answer in its terminal";
  static const std::string draft = "Claude Code's input holds unsent text";
  static const std::vector<ReplyOnScreen> cases = {
      {"model-question-after-answer.txt", question},  // "Do you want to proceed?" printed above
      {"model-picker-after-answer.txt", question},
      // Pickers whose key help wrapped in a narrower pane: the last line reads "cancel" or "close".
      {"model-picker-55.txt", question},
      {"model-picker-60.txt", question},
      {"resume-picker-80.txt", question},
      {"config-picker-40.txt", question},
      {"prompt-draft-after-answer.txt", draft},
      {"prompt-draft-lines.txt", draft},
      {"answer-asks-to-proceed.txt", ""},
      // A turn under way: Claude Code queues the line; "esc to interrupt" is cut short at 40 columns.
      {"working-80.txt", ""},
      {"working-40.txt", ""},
      {"working-queued-40.txt", ""},
      {"permission.txt", ""},
      {"permission-box-lookalike.txt", ""},
  };
  return cases;
}

}  // namespace murvo::test
