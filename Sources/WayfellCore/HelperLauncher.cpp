/*
 * Builds the shell script that stands in front of the installed program, and reads the program's
 * path back out of such a script. While the program exists, the script replaces itself with it and
 * passes every argument on; once it is gone, hooks succeed quietly, the status line shows a
 * notice, and any other call fails with 127. The writing side, text(), and the reading side,
 * target(), share the opening lines, the assignment prefix and the quoting form, so a change to
 * one of these has to fit both.
 */
#include "WayfellCore/HelperLauncher.hpp"

#include "Base/AtomicFile.hpp"
#include "Base/System.hpp"
#include "WayfellCore/JSONIO.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/PreviousStatusLine.hpp"

namespace murvo::HelperLauncher {

namespace fs = std::filesystem;

namespace {

// target() accepts a file only if it begins with exactly these bytes. With a changed wording,
// launchers already on disk are no longer recognised and give no path.
constexpr std::string_view firstLines =
    "#!/bin/sh\n# murvo launcher: runs the installed program; `murvo install` "
    "writes this file.\n";
constexpr std::string_view programLine = "program=";

// The language is settled when the script is written, not when the notice is shown.
std::string removalNotice(const fs::path& program) {
  return L("Murvo wurde entfernt (" + program.string() +
               " fehlt); seine Hooks in Claude Code tun nichts mehr. Austragen: das Paket dunmerrow-murvo wieder "
               "installieren und `murvo uninstall` ausführen, oder in ~/.claude/settings.json die Einträge mit "
               ".murvo/bin/murvo löschen und in ~/.claude/skills die Ordner murvo, abschluss und wayfell; eine "
               "eigene Statuszeile von vorher steht in ~/.murvo/config.json unter statusLineOriginal: wieder als "
               "Befehl von statusLine eintragen.",
           "Murvo was removed (" + program.string() +
               " is gone); its hooks in Claude Code now do nothing. To take them out: install the package "
               "dunmerrow-murvo again and run `murvo uninstall`, or delete the entries with .murvo/bin/murvo in "
               "~/.claude/settings.json and the folders murvo, abschluss and wayfell in ~/.claude/skills; a status "
               "line of your own from before is kept in ~/.murvo/config.json as statusLineOriginal: make it the "
               "command of statusLine again.");
}

// The text of the single-quoted shell word that `text` starts with, as literalWord writes it ('\'' for a quote,
// line feeds kept inside), and where the word ends; none for anything else.
struct QuotedWord {
  std::string text;
  // Index just past the closing quote, so the caller can check what follows the word.
  size_t end = 0;
};
// Example: 'it'\''s' gives the text it's and end 9.
std::optional<QuotedWord> quotedWordAt(std::string_view text) {
  if (!text.starts_with('\'')) return std::nullopt;
  QuotedWord word;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '\'') {
      word.text += text[i];
    } else if (text.substr(i, 4) == "'\\''") {
      word.text += '\'';
      // Together with the loop's own step this passes all four characters of the escaped quote.
      i += 3;
    } else {
      word.end = i + 1;
      return word;
    }
  }
  // The closing quote never came, as in a file cut short.
  return std::nullopt;
}

// A word the launcher's shell takes literally, always in quotes, so that reading it back has one form to parse.
std::string literalWord(std::string_view value) { return System::quotedShellWord(value); }

// A duration as timeout(1) reads it, in seconds with a point whatever the locale: "0.200".
std::string secondsWord(std::chrono::milliseconds duration) {
  // The remainder is padded to three digits: 1250 ms gives "1.250" and 5 ms gives "0.005", where
  // unpadded it would read "0.5". Expects a duration of zero or more.
  std::string thousandths = std::to_string(duration.count() % 1000);
  return std::to_string(duration.count() / 1000) + "." + std::string(3 - thousandths.size(), '0') + thousandths;
}

// The status-line lines that run the command kept in `previous` as the program's `statusline --wrap` runs it: with
// the input on its standard input, within the time limit, never from inside itself, and with its output bounded.
std::string previousStatusLineLines() {
  // The marker is set in the command's environment, so a command that calls this launcher again
  // finds it set and skips this block instead of recursing.
  std::string marker = PreviousStatusLine::wrappedMarker;
  return "    if [ -n \"$previous\" ] && [ \"${2:-}\" = --wrap ] && [ -z \"${" + marker + ":-}\" ]; then\n" +
         "      line=$(" + marker + "=1 timeout -k " + secondsWord(PreviousStatusLine::killGrace) + " " +
         secondsWord(PreviousStatusLine::timeLimit) + " /bin/sh -c \"$previous\" 2>/dev/null | head -c " +
         std::to_string(PreviousStatusLine::outputLimit) +
         ")\n"
         "      [ -z \"$line\" ] || printf '%s\\n' \"$line\"\n"
         "    fi\n";
}

// The launcher itself, whatever its length.
std::string launcherScript(const fs::path& program, const std::optional<std::string>& previousStatusLine) {
  std::string notice = removalNotice(program);
  // Encoded as JSON here and quoted for the shell further down; both layers are needed, since the
  // notice may hold characters special to either.
  std::string hookMessage = Json{{"systemMessage", notice}}.dump();
  // The program assignment must directly follow the opening lines, where target() looks for it.
  // Without an earlier status line, previous is the empty word and its block is skipped. The hook
  // branch tests the marker before grep, so standard input is read only while the notice is still
  // due.
  return std::string(firstLines) + std::string(programLine) + literalWord(program.string()) + "\n" +
         "given=" + literalWord(noticeGiven().string()) + "\n" +
         "previous=" + literalWord(previousStatusLine.value_or("")) +
         "\n"
         "if [ -f \"$program\" ] && [ -x \"$program\" ]; then\n"
         "  # Installed again: the next removal is told again.\n"
         "  [ ! -e \"$given\" ] || rm -f \"$given\" 2>/dev/null\n"
         "  exec \"$program\" \"$@\"\n"
         "fi\n"
         "# The program was removed: hooks succeed doing nothing; the status line and the first session that\n"
         "# starts afterwards say how to take them out.\n"
         "case \"${1:-}\" in\n"
         "  hook)\n"
         "    if [ ! -e \"$given\" ] && grep -q '\"SessionStart\"'; then\n"
         "      # In a subshell: a marker that cannot be written means the notice comes again, never a failed hook.\n"
         "      (: > \"$given\") 2>/dev/null\n"
         "      printf '%s\\n' " +
         literalWord(hookMessage) +
         "\n"
         "    fi\n"
         "    exit 0 ;;\n"
         "  statusline)\n"
         "    # A status line of the user's own from before still shows, above the notice.\n" +
         previousStatusLineLines() + "    printf '%s\\n' " + literalWord(notice) +
         "\n"
         "    exit 0 ;;\n"
         "esac\n"
         "printf '%s\\n' " +
         literalWord(notice) +
         " >&2\n"
         "exit 127\n";
}

}  // namespace

// Two levels up from the program, then down: /usr/bin/murvo gives /usr/lib/dunmerrow-murvo.
fs::path installationFolder(const fs::path& program) {
  return program.parent_path().parent_path() / "lib" / "dunmerrow-murvo";
}

std::optional<fs::path> followable(const fs::path& source) {
  std::error_code error;
  // Normalised as text only: "." and ".." go, but symbolic links are not resolved.
  fs::path program = fs::absolute(source, error).lexically_normal();
  if (error || program.filename() != "murvo") return std::nullopt;
  if (!fs::is_directory(installationFolder(program), error)) return std::nullopt;
  return program;
}

// The script carries this path as a literal, so a new location takes effect only once the launcher
// is written again.
fs::path noticeGiven() { return Paths::bin() / ".removal-notice-given"; }

std::string text(const fs::path& program, const std::optional<std::string>& previousStatusLine) {
  std::string script = launcherScript(program, previousStatusLine);
  // An overlong script is built again without the earlier status line, because target() reads with
  // the same limit. The shorter one is returned whatever its length.
  return script.size() <= largestText || !previousStatusLine ? script : launcherScript(program, std::nullopt);
}

std::optional<fs::path> target(const fs::path& file) {
  auto content = AtomicFile::read(file, largestText);
  if (!content || !content->starts_with(firstLines)) return std::nullopt;
  std::string_view rest = std::string_view(*content).substr(firstLines.size());
  if (!rest.starts_with(programLine)) return std::nullopt;
  rest.remove_prefix(programLine.size());
  auto word = quotedWordAt(rest);
  // The word must end its line; at the end of the text substr gives an empty view, which is
  // refused too.
  if (!word || rest.substr(word->end, 1) != "\n") return std::nullopt;
  // The path is returned as written, without a check that the program still exists.
  return fs::path(word->text);
}

}  // namespace murvo::HelperLauncher
