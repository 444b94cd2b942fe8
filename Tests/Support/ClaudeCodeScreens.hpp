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
      {"prompt-draft-after-answer.txt", draft},
      {"prompt-draft-lines.txt", draft},
      {"answer-asks-to-proceed.txt", ""},
      {"permission.txt", ""},
      {"permission-box-lookalike.txt", ""},
  };
  return cases;
}

}  // namespace murvo::test
