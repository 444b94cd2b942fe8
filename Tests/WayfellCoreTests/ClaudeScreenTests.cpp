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

// A pane from which nothing scrolled away.
ClaudeScreen::PaneText shown(std::string_view screen) { return {"", screen}; }

}  // namespace

// Questions come in two kinds: leave to run a tool is View::permission, while the model switch and
// auto mode questions are View::dialog. The split matters because lineRefused lets a typed line
// through to a permission prompt but refuses it at a dialog.
TEST(ClaudeScreen, TellsThePromptAPermissionPromptAndOtherQuestionsApart) {
  const std::pair<const char*, View> cases[] = {
      {"prompt.txt", View::prompt},
      {"model-switched.txt", View::prompt},
      {"model-question.txt", View::dialog},
      {"permission.txt", View::permission},
      {"auto-mode-question.txt", View::dialog},
  };
  for (const auto& [name, view] : cases) EXPECT_EQ(ClaudeScreen::view(screen(name)), view) << name;
  // Text without Claude Code's frame has to come out as unknown, not as prompt, even when it ends
  // in a shell's own "$ ".
  EXPECT_EQ(ClaudeScreen::view(""), View::unknown);
  EXPECT_EQ(ClaudeScreen::view("$ ls\nfile\n$ \n"), View::unknown) << "a shell";
}

// An answer may print the words of a question, and a permission box may hold a command that looks
// like the input box. Neither may change the result: the first stays prompt, the second stays
// permission. A draft is a view of its own, so unsent text in the input box is told apart from an
// empty prompt.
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
  // The fourteen names are looked up for each version, so a version added to claudeCodeVersions
  // needs a recording under each of them.
  for (const std::string& version : test::claudeCodeVersions)
    for (const auto& [name, view] : cases)
      EXPECT_EQ(ClaudeScreen::view(test::claudeCodeScreen(version, name)), view) << version << " " << name;
}

// lineRefused and commandRefused answer nullopt when typing may go ahead, and otherwise the reason
// it may not. A line may also be the answer to a permission prompt, so it has one more place to go
// than a command.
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
        // With a column count the screen is given by its bare name, such as "permission" and 40;
        // without one, by its whole file name, such as "permission-edit-40.txt".
        const View view = ClaudeScreen::view(test::claudeCodeScreen(version, name, columns));
        if (takes) {
          EXPECT_EQ(view, *takes);
          EXPECT_EQ(ClaudeScreen::lineRefused(view, "1"), std::nullopt);
          // Free text passes as well as a digit, so the check does not limit a permission prompt's
          // answer to the numbers of its choices.
          EXPECT_EQ(ClaudeScreen::lineRefused(view, "no, stop"), std::nullopt);
          // A permission prompt keeps a line that begins with "/", and its Enter would approve the tool.
          EXPECT_EQ(ClaudeScreen::lineRefused(view, "/compact"),
                    view == View::permission ? std::optional(ClaudeScreen::questionOpen()) : std::nullopt);
        } else {
          // At a dialog even "1" is refused, since a line meant as a message would be taken as the
          // choice of an entry.
          EXPECT_EQ(ClaudeScreen::lineRefused(view, "1"), ClaudeScreen::questionOpen());
        }
        // Commands are held to the stricter rule: at "permission", lineRefused lets "1" through,
        // yet commandRefused still gives a reason.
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
      // The same view gives two results: a plain line is let through during the turn, while a
      // command is held back with stillWorking().
      EXPECT_EQ(ClaudeScreen::lineRefused(view, "and then the docs"), std::nullopt);
      EXPECT_EQ(ClaudeScreen::commandRefused(view), ClaudeScreen::stillWorking());
      // waitsForUser tells a refusal that passes with time from a final one, so the caller keeps
      // the command and tries again instead of dropping it.
      EXPECT_TRUE(ClaudeScreen::waitsForUser(ClaudeScreen::commandRefused(view))) << "a later pass types it";
    }
}

TEST(ClaudeScreen, AnEditsPermissionWrappedOverTwoLinesIsStillAPermission) {
  // "Do you want to make this edit to" and "notes.txt?" on two lines at 40 columns.
  const View view = ClaudeScreen::view(test::claudeCodeScreen("2.1.347", "permission-edit-40.txt"));
  EXPECT_EQ(view, View::permission);
  // Were the wrapped question read as a dialog, lineRefused would answer questionOpen() here and
  // the edit could not be approved by typing.
  EXPECT_EQ(ClaudeScreen::lineRefused(view, "1"), std::nullopt) << "\"1\" approves it";
}

// Both screens show an open dialog, so the view alone cannot tell them apart. asks has to
// recognise the switch's own question, because the command's answer is meant for that one and not
// for the picker.
TEST(ClaudeScreen, TheModelSwitchsQuestionIsReadAtEveryPaneWidth) {
  auto command = ClaudeScreen::command("/model sonnet");
  for (const std::string& version : test::claudeCodeVersions)
    for (int columns : test::claudeCodeScreenWidths) {
      SCOPED_TRACE(version + " at " + std::to_string(columns) + " columns");
      EXPECT_TRUE(ClaudeScreen::asks(test::claudeCodeScreen(version, "model-question", columns), command));
      EXPECT_FALSE(ClaudeScreen::asks(test::claudeCodeScreen(version, "model-picker", columns), command));
    }
}

// The same question text counts or not depending on where it stands: open at the bottom it is
// asked, printed in an answer above the prompt it is not.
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

// taken compares the pane before the command was typed with the pane now. While the question is
// open the switch is not taken yet; it is once the confirmation shows, and only if that
// confirmation was not there before.
TEST(ClaudeScreen, TheSwitchIsTakenOnceClaudeCodeSaysSoAndItsQuestionIsAnsweredWithOne) {
  auto command = ClaudeScreen::command("/model sonnet");
  EXPECT_EQ(command.answer, "1");
  EXPECT_TRUE(ClaudeScreen::asks(screen("model-question.txt"), command));
  EXPECT_FALSE(ClaudeScreen::asks(screen("permission.txt"), command));
  EXPECT_FALSE(ClaudeScreen::asks(screen("model-switched.txt"), command));
  EXPECT_FALSE(ClaudeScreen::taken(shown(screen("prompt.txt")), shown(screen("model-question.txt")), command));
  EXPECT_TRUE(ClaudeScreen::taken(shown(screen("prompt.txt")), shown(screen("model-switched.txt")), command));
  EXPECT_FALSE(ClaudeScreen::taken(shown(screen("model-switched.txt")), shown(screen("model-switched.txt")), command))
      << "the switch before shows, no new one";
}

TEST(ClaudeScreen, AnotherCommandIsTakenOnceItsLineShowsAsTheLastOneSent) {
  auto compact = ClaudeScreen::command("/compact");
  // An idle input box: an empty prompt line between two rules, with the hint below. A sent line
  // stands above this box with the prompt mark in the first column, and the screens below vary
  // just that.
  const std::string box = "\u2500\u2500\u2500\u2500\n\u276F \n\u2500\u2500\u2500\u2500\n  ? for shortcuts\n";
  const std::string waiting = "\u276F hello\n\u25CF Hello.\n" + box;
  // Here the command stands between the rules, so Enter has not sent it yet.
  const std::string inTheBox = "\u276F hello\n\u2500\u2500\u2500\u2500\n\u276F /compact\n\u2500\u2500\u2500\u2500\n";
  const std::string sent = "\u276F hello\n\u276F /compact\n  \u23BF  Compacted\n" + box;
  EXPECT_TRUE(ClaudeScreen::taken(shown(waiting), shown(sent), compact));
  EXPECT_FALSE(ClaudeScreen::taken(shown(waiting), shown(inTheBox), compact)) << "typed, not sent";
  // The whole line has to match: "/compact now" begins with the command but is a different line.
  EXPECT_FALSE(ClaudeScreen::taken(shown(waiting), shown("\u276F /compact now\n" + box), compact)) << "another line";
  // The two spaces before the mark make this line part of the answer's text; a line that was
  // really sent starts in the first column.
  EXPECT_FALSE(
      ClaudeScreen::taken(shown(waiting), shown("\u276F hello\n\u25CF Type this:\n  \u276F /compact\n" + box), compact))
      << "printed in an answer";
  EXPECT_FALSE(ClaudeScreen::taken(shown(sent), shown(sent), compact)) << "the one before";
  // One "/compact" line showed before and two show now, so the second is new. In the check above
  // one stands against one, and nothing was sent.
  EXPECT_TRUE(ClaudeScreen::taken(shown(sent), shown("\u276F /compact\n\u276F /compact\n" + box), compact));
  EXPECT_FALSE(ClaudeScreen::asks(screen("model-question.txt"), compact)) << "it asks nothing";
}

// What the command printed may push its line out of sight: it is found in the history, while only the screen says
// whether Claude Code waits at its prompt.
TEST(ClaudeScreen, ACommandsLineMayHaveScrolledAwayButThePromptMustShowNow) {
  auto compact = ClaudeScreen::command("/compact");
  auto model = ClaudeScreen::command("/model sonnet");
  const std::string rule = "\u2500\u2500\u2500\u2500\n";
  const std::string box = rule + "\u276F \n" + rule + "  ? for shortcuts\n";
  const std::string output = "  \u23BF  line one\n  \u23BF  line two\n";
  const std::string waiting = "\u276F hello\n\u25CF Hello.\n" + box;
  const std::string compacted = "\u276F hello\n\u276F /compact\n";
  const std::string switched = "\u276F hello\n\u276F /model sonnet\n  \u23BF  Set model to Sonnet\n";
  const std::string sentBefore = "\u276F /compact\n" + output + box;
  struct Case {
    const char* what;
    std::string before;   // the screen it was typed on; nothing had scrolled away
    std::string history;  // what scrolled away since
    std::string shows;    // what the pane shows now
    // Refers to compact or model above, which therefore have to be declared before the table and
    // outlive the loop.
    const ClaudeScreen::Command& command;
    bool taken;
  };
  // History and screen count together. For "the same command shown before" there was one line
  // before, and there is one in the history and none on the screen now: one against one, not
  // taken. For "sent once more" the history has one and the screen another: two against one,
  // taken. A model switch also needs its "Set model to" mark, so its line alone is not enough.
  const Case cases[] = {
      {"its line above the screen", waiting, compacted, output + box, compact, true},
      {"its line and mark above the screen", waiting, switched, output + box, model, true},
      {"its line broken off at the top", waiting, compacted + "  \u23BF  line", " one\n" + box, compact, true},
      {"the mark not yet shown", waiting, "\u276F hello\n\u276F /model sonnet\n", output + box, model, false},
      {"the prompt only in the history", waiting, compacted + box, output, compact, false},
      {"a question on the screen", waiting, compacted + box, screen("model-question.txt"), compact, false},
      {"the same command shown before", sentBefore, "\u276F /compact\n", output + box, compact, false},
      {"sent once more", sentBefore, "\u276F /compact\n" + output, "\u276F /compact\n" + box, compact, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClaudeScreen::taken(shown(c.before), {c.history, c.shows}, c.command), c.taken) << c.what;
}

// A command that starts a turn counts as taken while the turn runs, at every pane width: its caller waits for no
// end of a turn that may last minutes.
TEST(ClaudeScreen, ACommandThatStartsATurnIsTakenWhileTheTurnRuns) {
  // This is a plain message without a slash, so its sent line is the only sign that it was taken;
  // no confirmation text belongs to it.
  auto asked = ClaudeScreen::command("a question that takes a while");
  for (const std::string& version : test::claudeCodeVersions) {
    for (int columns : {40, 60, 80}) {
      std::string before = test::claudeCodeScreen(version, "prompt", columns);
      std::string working = test::claudeCodeScreen(version, "working", columns);
      // The check of the view comes first and ends the test on failure, so a recording that is
      // misread as idle is reported as such and not as a fault of taken.
      ASSERT_EQ(ClaudeScreen::view(working), View::working) << version << " " << columns;
      EXPECT_TRUE(ClaudeScreen::taken(shown(before), shown(working), asked)) << version << " " << columns;
      // The line is on the screen before and after alike, so a running turn by itself does not
      // make the command taken.
      EXPECT_FALSE(ClaudeScreen::taken(shown(working), shown(working), asked)) << "nothing new " << columns;
    }
  }
}
