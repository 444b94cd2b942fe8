#include "WayfellCore/ClaudeScreen.hpp"

#include <iterator>
#include <vector>

#include "Base/Text.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo::ClaudeScreen {

namespace {

constexpr std::string_view promptMark = "\u276F";  // ❯, before the input line and before each line the user sent
// Claude Code draws the edges of its input box and of its questions as rules across the pane.
constexpr std::string_view ruleMarks[] = {"\u2500", "\u2594"};  // ─, and ▔ above some questions
constexpr std::size_t shortestRule = 3;
constexpr std::string_view keyHelpMark =
    "esc to";  // in the last line of every question: "esc to cancel", "esc to decline"
// Under the input box while a turn is under way, after the permission mode; a narrow pane cuts it short with "…".
constexpr std::string_view interruptHint = "esc to interrupt";
constexpr std::string_view cutShort = "\u2026";
constexpr std::string_view hintSeparator = " \u00B7 ";  // between the hints of one line
// How each question for a tool's permission begins: "Do you want to proceed?", "Do you want to make this edit to …?".
constexpr std::string_view permissionQuestion = "Do you want to ";
// What the empty input box shows while lines sent during a turn wait in Claude Code's queue.
constexpr std::string_view queuedPlaceholder = "Press up to edit queued messages";

// One line of the screen without the white space around it, and whether it starts at the pane's left edge. Only
// Claude Code's own frame starts there: what a session prints (answers, tool output, commands shown for approval)
// is indented under a bullet or inside a box.
struct Line {
  std::string text;
  bool atEdge = false;
};

std::vector<Line> linesOf(std::string_view screen) {
  std::vector<Line> lines;
  for (const std::string& raw : Text::splitLines(screen)) {
    std::string text = Text::trimWhitespace(raw);
    if (text.empty()) continue;
    bool atEdge = raw.starts_with(text);
    lines.push_back({std::move(text), atEdge});
  }
  return lines;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool isRule(const Line& line) {
  if (!line.atEdge) return false;
  for (std::string_view mark : ruleMarks) {
    std::size_t count = 0;
    std::size_t at = 0;
    while (line.text.compare(at, mark.size(), mark) == 0) {
      at += mark.size();
      ++count;
    }
    if (at == line.text.size() && count >= shortestRule) return true;
  }
  return false;
}

// The line holds the hint that a turn is under way, whole or cut short at the pane's edge.
bool hintsInterrupt(const std::string& line) {
  auto at = line.find(keyHelpMark);
  if (at == std::string::npos) return false;
  std::string_view hint = std::string_view(line).substr(at);
  hint = hint.substr(0, hint.find(hintSeparator));
  if (hint.ends_with(cutShort)) hint.remove_suffix(cutShort.size());
  return hint.size() > keyHelpMark.size() + 1 && interruptHint.starts_with(hint);
}

// A line the user sent (or, in the input box, the line being typed).
bool isPromptLine(const Line& line) { return line.atEdge && line.text.starts_with(promptMark); }

std::string withoutPromptMark(const std::string& text) {
  return Text::trimWhitespace(std::string_view(text).substr(promptMark.size()));
}

// What Claude Code draws at the bottom now, from its upper rule (`top`) down; the lines above are the conversation.
struct Frame {
  View view = View::unknown;
  std::size_t top = 0;
  std::string title;  // a question's first line
};

// The input box: a rule, the input line with the prompt mark, its further lines indented, a rule; under it only
// indented lines (the key hints, the status line).
std::optional<Frame> inputBox(const std::vector<Line>& lines, std::size_t lower) {
  bool turnUnderWay = false;
  for (std::size_t index = lower + 1; index < lines.size(); ++index) {
    if (lines[index].atEdge) return std::nullopt;
    turnUnderWay = turnUnderWay || hintsInterrupt(lines[index].text);
  }
  std::size_t upper = lower;
  while (upper > 0 && !isRule(lines[upper - 1])) --upper;
  if (upper == 0) return std::nullopt;
  --upper;
  if (upper + 1 == lower || !isPromptLine(lines[upper + 1])) return std::nullopt;
  std::string input = withoutPromptMark(lines[upper + 1].text);
  for (std::size_t index = upper + 2; index < lower; ++index) {
    if (lines[index].atEdge) return std::nullopt;
    input += lines[index].text;
  }
  if (!input.empty() && input != queuedPlaceholder) return Frame{View::draft, upper, ""};
  return Frame{turnUnderWay ? View::working : View::prompt, upper, ""};
}

// What the question asks just above its first option ("1. …", the chosen one behind the prompt mark), looked for
// from its key help upwards. A permission's question, which a narrow pane (or a long file name) wraps over several
// lines, is joined again from the line it begins with.
std::optional<std::string> askedText(const std::vector<Line>& lines, std::size_t top) {
  for (std::size_t index = lines.size() - 1; index > top + 1; --index) {
    std::string option = lines[index].text;
    if (option.starts_with(promptMark)) option = withoutPromptMark(option);
    if (!option.starts_with("1. ")) continue;
    std::size_t start = index - 1;
    while (start > top + 1 && !lines[start].text.starts_with(permissionQuestion)) --start;
    if (!lines[start].text.starts_with(permissionQuestion)) return lines[index - 1].text;
    std::string asked = lines[start].text;
    for (std::size_t line = start + 1; line < index; ++line) asked += " " + lines[line].text;
    return asked;
  }
  return std::nullopt;
}

bool asksPermission(const std::string& asked) {
  return asked == "Do you want to proceed?" || asked.starts_with("Do you want to make this edit");
}

// A question: a rule, its title, what it says and its options, and its key help as the last line.
std::optional<Frame> question(const std::vector<Line>& lines, std::size_t top) {
  const std::string& keyHelp = lines.back().text;
  if (top + 2 >= lines.size() || !contains(keyHelp, keyHelpMark) || hintsInterrupt(keyHelp)) return std::nullopt;
  auto asked = askedText(lines, top);
  View view = asked && asksPermission(*asked) ? View::permission : View::dialog;
  return Frame{view, top, lines[top + 1].text};
}

Frame frameOf(const std::vector<Line>& lines) {
  std::optional<std::size_t> lastRule;
  for (std::size_t index = 0; index < lines.size(); ++index)
    if (isRule(lines[index])) lastRule = index;
  // A question is read from its own rule down; an input box reaches up to a rule above, which may be text printed
  // above the question that looks like one.
  if (lastRule) {
    if (auto asked = question(lines, *lastRule)) return *asked;
    if (auto box = inputBox(lines, *lastRule)) return *box;
  }
  return Frame{View::unknown, lines.size(), ""};
}

// A pane's lines, the history's first, with the frame read from its screen alone.
struct PaneLines {
  std::vector<Line> lines;
  Frame frame;
};

PaneLines paneLines(const PaneText& pane) {
  PaneLines read{linesOf(pane.history), {}};
  auto shown = linesOf(pane.screen);
  read.frame = frameOf(shown);
  read.frame.top += read.lines.size();
  read.lines.insert(read.lines.end(), std::make_move_iterator(shown.begin()), std::make_move_iterator(shown.end()));
  return read;
}

// The command's line is the last one sent, with its mark below it.
bool showsLast(const std::vector<Line>& lines, const Frame& frame, const Command& command) {
  std::optional<std::size_t> last;
  for (std::size_t index = 0; index < frame.top; ++index)
    if (isPromptLine(lines[index])) last = index;
  if (!last || withoutPromptMark(lines[*last].text) != command.text) return false;
  if (command.mark.empty()) return true;
  for (std::size_t index = *last + 1; index < frame.top; ++index)
    if (contains(lines[index].text, command.mark)) return true;
  return false;
}

int timesSent(const std::vector<Line>& lines, const Frame& frame, const Command& command) {
  int times = 0;
  for (std::size_t index = 0; index < frame.top; ++index)
    if (isPromptLine(lines[index]) && withoutPromptMark(lines[index].text) == command.text) ++times;
  return times;
}

}  // namespace

View view(std::string_view screen) { return frameOf(linesOf(screen)).view; }

std::string questionOpen() {
  return L("Claude Code wartet auf eine Antwort im Terminal", "Claude Code waits for an answer in its terminal");
}

std::string newerPrompt() {
  return L("Inzwischen ist eine andere Freigabe offen \u2013 nichts getippt",
           "Another approval request is open now \u2013 nothing was typed");
}

std::string draftOpen() {
  return L("Im Eingabefeld von Claude Code steht ungesendeter Text", "Claude Code's input holds unsent text");
}

std::string stillWorking() { return L("Claude Code arbeitet noch", "Claude Code is still working"); }

std::optional<std::string> lineRefused(View view, std::string_view line) {
  if (view == View::prompt || view == View::working) return std::nullopt;
  if (view == View::permission && !line.starts_with('/')) return std::nullopt;
  if (view == View::draft) return draftOpen();
  return questionOpen();
}

std::optional<std::string> commandRefused(View view) {
  if (view == View::prompt) return std::nullopt;
  if (view == View::draft) return draftOpen();
  if (view == View::working) return stillWorking();
  return questionOpen();
}

bool picksPromptOption(std::string_view line) { return line.size() == 1 && line[0] >= '1' && line[0] <= '9'; }

bool waitsForUser(const std::optional<std::string>& problem) {
  return problem && (*problem == questionOpen() || *problem == draftOpen() || *problem == stillWorking());
}

Command command(const std::string& text) {
  if (text == "/model sonnet") return {text, "Set model to Sonnet", "Switch model?", "1"};
  return {text, "", "", ""};
}

bool taken(const PaneText& before, const PaneText& now, const Command& command) {
  auto after = paneLines(now);
  // A command that starts a turn (a skill, say) is taken as soon as the turn shows under its line.
  bool boxShown = after.frame.view == View::prompt || after.frame.view == View::working;
  if (!boxShown || !showsLast(after.lines, after.frame, command)) return false;
  auto typedOn = paneLines(before);
  return !showsLast(typedOn.lines, typedOn.frame, command) ||
         timesSent(after.lines, after.frame, command) > timesSent(typedOn.lines, typedOn.frame, command);
}

bool asks(std::string_view screen, const Command& command) {
  if (command.question.empty()) return false;
  Frame shown = frameOf(linesOf(screen));
  return shown.view == View::dialog && shown.title == command.question;
}

}  // namespace murvo::ClaudeScreen
