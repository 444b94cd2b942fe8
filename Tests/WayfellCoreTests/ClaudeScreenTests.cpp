// Reading Claude Code's screen: what has the keys, whether a typed command was taken, and its question.
#include <gtest/gtest.h>

#include <optional>

#include "Support/ClaudeCodeScreens.hpp"
#include "Support/Fixtures.hpp"
#include "WayfellCore/ClaudeScreen.hpp"

using namespace murvo;
using View = ClaudeScreen::View;

namespace {

std::string screen(const std::string& name) { return test::readFixture("claude-code-2.1.346/screens/" + name); }

}  // namespace

TEST(ClaudeScreen, TellsThePromptAPermissionPromptAndOtherQuestionsApart) {
  const std::pair<const char*, View> cases[] = {
      {"prompt.txt", View::prompt},
      {"model-switched.txt", View::prompt},
      {"model-question.txt", View::dialog},
      {"permission.txt", View::permission},
      {"auto-mode-question.txt", View::dialog},
  };
  for (const auto& [name, view] : cases) EXPECT_EQ(ClaudeScreen::view(screen(name)), view) << name;
  EXPECT_EQ(ClaudeScreen::view(""), View::unknown);
  EXPECT_EQ(ClaudeScreen::view("$ ls\nfile\n$ \n"), View::unknown) << "a shell";
}

TEST(ClaudeScreen, OnlyTheFrameDrawnAtTheBottomCountsNotWhatWasPrintedAboveOrInsideIt) {
  const std::pair<const char*, View> cases[] = {
      {"prompt-fresh.txt", View::prompt},
      {"prompt.txt", View::prompt},
      {"answer-asks-to-proceed.txt", View::prompt},
      {"answer-with-question-lines.txt", View::prompt},
      {"prompt-draft.txt", View::draft},
      {"prompt-draft-lines.txt", View::draft},
      {"prompt-draft-after-answer.txt", View::draft},
      {"model-question-after-answer.txt", View::dialog},
      {"model-picker-after-answer.txt", View::dialog},
      {"auto-mode-question.txt", View::dialog},
      {"permission.txt", View::permission},
      {"permission-command-like-a-prompt.txt", View::permission},
      {"permission-long-command-like-a-prompt.txt", View::permission},
      {"permission-box-lookalike.txt", View::permission},
  };
  for (const std::string& version : test::claudeCodeVersions)
    for (const auto& [name, view] : cases)
      EXPECT_EQ(ClaudeScreen::view(test::claudeCodeScreen(version, name)), view) << version << " " << name;
}

TEST(ClaudeScreen, ALineIsTypedOnlyAtThePromptOrAPermissionPromptAtEveryPaneWidth) {
  struct Case {
    const char* screen;
    std::optional<View> takes;  // the view that takes a line; none: it is refused as an open question
  };
  const Case cases[] = {
      {"prompt", View::prompt},        {"permission", View::permission}, {"model-question", std::nullopt},
      {"model-picker", std::nullopt},  {"resume-picker", std::nullopt},  {"permissions-picker", std::nullopt},
      {"config-picker", std::nullopt},
  };
  for (const std::string& version : test::claudeCodeVersions)
    for (int columns : test::claudeCodeScreenWidths)
      for (const auto& [name, takes] : cases) {
        SCOPED_TRACE(version + " " + name + " at " + std::to_string(columns) + " columns");
        const View view = ClaudeScreen::view(test::claudeCodeScreen(version, name, columns));
        if (takes) {
          EXPECT_EQ(view, *takes);
          EXPECT_EQ(ClaudeScreen::lineRefused(view), std::nullopt);
        } else {
          EXPECT_EQ(ClaudeScreen::lineRefused(view), ClaudeScreen::questionOpen());
        }
        EXPECT_EQ(ClaudeScreen::commandRefused(view).has_value(), view != View::prompt) << "only at the prompt";
      }
}

// The hint "esc to interrupt" under the input box is no question's key help, also where a narrow pane cuts it
// short ("esc to interru…") or a further hint follows it.
TEST(ClaudeScreen, DuringATurnALineIsTypedForClaudeCodesQueueAndACommandWaits) {
  for (const std::string& version : test::claudeCodeVersions)
    for (const char* name : {"working-40.txt", "working-60.txt", "working-80.txt", "working-queued-40.txt"}) {
      SCOPED_TRACE(version + " " + name);
      const View view = ClaudeScreen::view(test::claudeCodeScreen(version, name));
      EXPECT_EQ(view, View::working);
      EXPECT_EQ(ClaudeScreen::lineRefused(view), std::nullopt);
      EXPECT_EQ(ClaudeScreen::commandRefused(view), ClaudeScreen::stillWorking());
      EXPECT_TRUE(ClaudeScreen::waitsForUser(ClaudeScreen::commandRefused(view))) << "a later pass types it";
    }
}

TEST(ClaudeScreen, AnEditsPermissionWrappedOverTwoLinesIsStillAPermission) {
  // "Do you want to make this edit to" and "notes.txt?" on two lines at 40 columns.
  const View view = ClaudeScreen::view(test::claudeCodeScreen("2.1.347", "permission-edit-40.txt"));
  EXPECT_EQ(view, View::permission);
  EXPECT_EQ(ClaudeScreen::lineRefused(view), std::nullopt) << "\"1\" approves it";
}

TEST(ClaudeScreen, TheModelSwitchsQuestionIsReadAtEveryPaneWidth) {
  auto command = ClaudeScreen::command("/model sonnet");
  for (const std::string& version : test::claudeCodeVersions)
    for (int columns : test::claudeCodeScreenWidths) {
      SCOPED_TRACE(version + " at " + std::to_string(columns) + " columns");
      EXPECT_TRUE(ClaudeScreen::asks(test::claudeCodeScreen(version, "model-question", columns), command));
      EXPECT_FALSE(ClaudeScreen::asks(test::claudeCodeScreen(version, "model-picker", columns), command));
    }
}

TEST(ClaudeScreen, OnlyTheOpenQuestionIsAnsweredNotOneThatWasPrinted) {
  auto command = ClaudeScreen::command("/model sonnet");
  for (const std::string& version : test::claudeCodeVersions) {
    EXPECT_TRUE(ClaudeScreen::asks(test::claudeCodeScreen(version, "model-question-after-answer.txt"), command))
        << version;
    EXPECT_FALSE(ClaudeScreen::asks(test::claudeCodeScreen(version, "model-picker-after-answer.txt"), command))
        << version << ": another question is open";
    EXPECT_FALSE(ClaudeScreen::asks(test::claudeCodeScreen(version, "answer-with-question-lines.txt"), command))
        << version << ": the question was only printed";
  }
}

TEST(ClaudeScreen, TheSwitchIsTakenOnceClaudeCodeSaysSoAndItsQuestionIsAnsweredWithOne) {
  auto command = ClaudeScreen::command("/model sonnet");
  EXPECT_EQ(command.answer, "1");
  EXPECT_TRUE(ClaudeScreen::asks(screen("model-question.txt"), command));
  EXPECT_FALSE(ClaudeScreen::asks(screen("permission.txt"), command));
  EXPECT_FALSE(ClaudeScreen::asks(screen("model-switched.txt"), command));
  EXPECT_FALSE(ClaudeScreen::taken(screen("prompt.txt"), screen("model-question.txt"), command));
  EXPECT_TRUE(ClaudeScreen::taken(screen("prompt.txt"), screen("model-switched.txt"), command));
  EXPECT_FALSE(ClaudeScreen::taken(screen("model-switched.txt"), screen("model-switched.txt"), command))
      << "the switch before shows, no new one";
}

TEST(ClaudeScreen, AnotherCommandIsTakenOnceItsLineShowsAsTheLastOneSent) {
  auto compact = ClaudeScreen::command("/compact");
  const std::string box = "\u2500\u2500\u2500\u2500\n\u276F \n\u2500\u2500\u2500\u2500\n  ? for shortcuts\n";
  const std::string waiting = "\u276F hello\n\u25CF Hello.\n" + box;
  const std::string inTheBox = "\u276F hello\n\u2500\u2500\u2500\u2500\n\u276F /compact\n\u2500\u2500\u2500\u2500\n";
  const std::string sent = "\u276F hello\n\u276F /compact\n  \u23BF  Compacted\n" + box;
  EXPECT_TRUE(ClaudeScreen::taken(waiting, sent, compact));
  EXPECT_FALSE(ClaudeScreen::taken(waiting, inTheBox, compact)) << "typed, not sent";
  EXPECT_FALSE(ClaudeScreen::taken(waiting, "\u276F /compact now\n" + box, compact)) << "another line";
  EXPECT_FALSE(ClaudeScreen::taken(waiting, "\u276F hello\n\u25CF Type this:\n  \u276F /compact\n" + box, compact))
      << "printed in an answer";
  EXPECT_FALSE(ClaudeScreen::taken(sent, sent, compact)) << "the one before";
  EXPECT_TRUE(ClaudeScreen::taken(sent, "\u276F /compact\n\u276F /compact\n" + box, compact));
  EXPECT_FALSE(ClaudeScreen::asks(screen("model-question.txt"), compact)) << "it asks nothing";
}
