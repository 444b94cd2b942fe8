#include "WayfellCore/ClaudeScreen.hpp"

#include <optional>
#include <vector>

#include "Base/Text.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo::ClaudeScreen {

namespace {

const std::string promptMark = "\u276F";  // ❯, before the input line and before each line the user sent
const std::string ruleMark = "\u2500\u2500\u2500";
constexpr std::size_t bottomLines = 8;

std::vector<std::string> linesOf(std::string_view screen) {
  std::vector<std::string> lines;
  for (const std::string& line : Text::splitLines(screen)) {
    std::string trimmed = Text::trimWhitespace(line);
    if (!trimmed.empty()) lines.push_back(std::move(trimmed));
  }
  return lines;
}

bool contains(const std::string& line, std::string_view part) { return line.find(part) != std::string::npos; }

// The input box: the prompt line right under a rule.
bool isInputLine(const std::vector<std::string>& lines, std::size_t index) {
  return index > 0 && lines[index].starts_with(promptMark) && lines[index - 1].starts_with(ruleMark);
}

bool isSent(const std::vector<std::string>& lines, std::size_t index) {
  return lines[index].starts_with(promptMark) && !isInputLine(lines, index);
}

// The command's line is the last one sent, with its mark below it (before the input box).
bool showsLast(const std::vector<std::string>& lines, const Command& command) {
  std::optional<std::size_t> last;
  for (std::size_t index = 0; index < lines.size(); ++index)
    if (isSent(lines, index)) last = index;
  if (!last || lines[*last] != promptMark + " " + command.text) return false;
  if (command.mark.empty()) return true;
  for (std::size_t index = *last + 1; index < lines.size() && !lines[index].starts_with(ruleMark); ++index)
    if (contains(lines[index], command.mark)) return true;
  return false;
}

int timesSent(const std::vector<std::string>& lines, const Command& command) {
  int times = 0;
  for (std::size_t index = 0; index < lines.size(); ++index)
    if (isSent(lines, index) && lines[index] == promptMark + " " + command.text) ++times;
  return times;
}

}  // namespace

View view(std::string_view screen) {
  auto lines = linesOf(screen);
  // The last lines hold what has the keys: the input box with its footer and status line, or a dialog with its
  // key help.
  std::size_t from = lines.size() > bottomLines ? lines.size() - bottomLines : 0;
  bool keyHelp = false;
  for (std::size_t index = from; index < lines.size(); ++index) {
    if (isInputLine(lines, index)) return View::prompt;
    keyHelp = keyHelp || contains(lines[index], "esc to");
  }
  if (!keyHelp) return View::unknown;
  for (const std::string& line : lines) {
    if (line == "Do you want to proceed?" || contains(line, "Do you want to make this edit")) return View::permission;
  }
  return View::dialog;
}

std::string questionOpen() {
  return L("Claude Code wartet auf eine Antwort im Terminal", "Claude Code waits for an answer in its terminal");
}

Command command(const std::string& text) {
  if (text == "/model sonnet") return {text, "Set model to Sonnet", "Switch model?", "1"};
  return {text, "", "", ""};
}

bool taken(std::string_view before, std::string_view now, const Command& command) {
  if (view(now) != View::prompt) return false;
  auto after = linesOf(now);
  if (!showsLast(after, command)) return false;
  auto earlier = linesOf(before);
  return !showsLast(earlier, command) || timesSent(after, command) > timesSent(earlier, command);
}

bool asks(std::string_view screen, const Command& command) {
  if (command.question.empty() || view(screen) != View::dialog) return false;
  for (const std::string& line : linesOf(screen)) {
    if (line == command.question) return true;
  }
  return false;
}

}  // namespace murvo::ClaudeScreen
