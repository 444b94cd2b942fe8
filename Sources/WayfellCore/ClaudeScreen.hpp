#pragma once
// What Claude Code shows in its terminal, read from the pane's text: whether it waits at its prompt, asks for a
// permission or holds another question open, and whether a slash command typed at the prompt was taken. A question
// takes the keys typed into the pane: Enter answers it and the typed text is lost, so nothing is typed while one is
// open; a permission prompt alone takes a typed answer ("1" and Enter approves). The pane also holds what sessions
// printed (answers, files, command output), which may look like any of this: only the frame Claude Code draws at
// the bottom now counts, the input box or the question with its key help.
#include <optional>
#include <string>
#include <string_view>

namespace murvo::ClaudeScreen {

enum class View {
  prompt,      // the input box waits for a line and holds none
  draft,       // the input box holds text the user typed and has not sent
  working,     // a turn is under way and the input box is empty: a line sent now waits in Claude Code's queue
  permission,  // a tool waits for the user's approval
  dialog,      // another question (a confirmation, a choice) holds the keys
  unknown,     // not Claude Code's screen as known
};
// What the pane shows now: its screen, never the lines that scrolled out of sight, which may hold an input box
// long gone.
View view(std::string_view screen);

// Why nothing was typed: Claude Code holds a question open in its terminal (in the interface language).
std::string questionOpen();
// Why nothing was typed: the user's unsent text is in Claude Code's input, and typing would send it.
std::string draftOpen();
// Why nothing was typed: Claude Code works on a turn, and a command waits until it is done.
std::string stillWorking();
// Why `line` (a reply, an answer) is not typed into this view; nothing when it takes it: the empty prompt (also
// while a turn is under way), or a permission prompt. A permission prompt hands a typed line to the input box, except
// one that begins with "/": the question keeps that, and the Enter after it approves the tool. A screen not read as
// any of these holds Claude Code's keys in something unknown (a picker whose key help wrapped, say) and counts as a
// question.
std::optional<std::string> lineRefused(View view, std::string_view line);
// A single digit: at a permission prompt it picks that option ("1" approves) instead of waiting in the input box.
bool picksPromptOption(std::string_view line);
// A line written before the permission prompt open now had opened, that would pick one of its options: it was meant
// for an earlier prompt, or for none.
template <class Time>
bool answersANewerPrompt(std::string_view line, const Time& written, const Time& promptOpened) {
  return picksPromptOption(line) && written < promptOpened;
}
// Why nothing was typed: the line would answer a newer approval request than the one it was written for.
std::string newerPrompt();
// Why a slash command is not typed into this view: it is typed only at an empty prompt.
std::optional<std::string> commandRefused(View view);
// The problem says that nothing was typed because Claude Code was not ready to take it (a question or the user's
// draft open, a turn under way): a later try may type it.
bool waitsForUser(const std::optional<std::string>& problem);

// A slash command as Claude Code shows it once taken, and the question it may ask first.
struct Command {
  std::string text;      // typed at the prompt, such as "/model sonnet"
  std::string mark;      // what Claude Code writes under the command's line once it took it; empty: the line alone
  std::string question;  // the title of the question it may ask first; empty: none
  std::string answer;    // the key that confirms that question
};
// The known commands with their marks and questions; any other is taken once its line shows as sent.
Command command(const std::string& text);
// A pane read at one moment: the lines that scrolled out of sight above it, and what it shows.
struct PaneText {
  std::string_view history;
  std::string_view screen;
};
// `now` shows the command taken since `before` (the pane it was typed on): Claude Code waits at its prompt on the
// screen, or works on a turn there, with the command as the last line sent and its mark under it, and one more time
// than before when that was so already. The command's line and its mark may have scrolled into the history meanwhile.
bool taken(const PaneText& before, const PaneText& now, const Command& command);
// The command's own question is open and waits for its answer.
bool asks(std::string_view screen, const Command& command);

}  // namespace murvo::ClaudeScreen
