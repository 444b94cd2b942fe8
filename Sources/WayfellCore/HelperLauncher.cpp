#include "WayfellCore/HelperLauncher.hpp"

#include "Base/AtomicFile.hpp"
#include "Base/System.hpp"
#include "WayfellCore/JSONIO.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo::HelperLauncher {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view firstLines =
    "#!/bin/sh\n# murvo launcher: runs the installed program; `murvo install` "
    "writes this file.\n";
constexpr std::string_view programLine = "program=";

std::string removalNotice(const fs::path& program) {
  return L("Murvo wurde entfernt (" + program.string() +
               " fehlt); seine Hooks in Claude Code tun nichts mehr. Austragen: das Paket dunmerrow-murvo wieder "
               "installieren und `murvo uninstall` ausführen, oder in ~/.claude/settings.json die Einträge mit "
               ".murvo/bin/murvo löschen.",
           "Murvo was removed (" + program.string() +
               " is gone); its hooks in Claude Code now do nothing. To take them out: install the package "
               "dunmerrow-murvo again and run `murvo uninstall`, or delete the entries with .murvo/bin/murvo in "
               "~/.claude/settings.json.");
}

// The text of a single-quoted shell word as shellWord writes it ('\'' for a quote); none for anything else.
std::optional<std::string> unquoted(std::string_view word) {
  if (word.size() < 2 || word.front() != '\'' || word.back() != '\'') return std::nullopt;
  std::string text;
  std::string_view inner = word.substr(1, word.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\'') {
      text += inner[i];
      continue;
    }
    if (inner.substr(i, 4) != "'\\''") return std::nullopt;
    text += '\'';
    i += 3;
  }
  return text;
}

// A word the launcher's shell takes literally, always in quotes, so that reading it back has one form to parse.
std::string literalWord(std::string_view value) {
  std::string word = System::shellWord(value);
  return word.starts_with('\'') ? word : "'" + word + "'";
}

}  // namespace

std::optional<fs::path> followable(const fs::path& source) {
  std::error_code error;
  fs::path program = fs::absolute(source, error).lexically_normal();
  if (error || program.filename() != "murvo") return std::nullopt;
  fs::path prefix = program.parent_path().parent_path();
  if (!fs::is_directory(prefix / "share" / "dunmerrow-murvo", error)) return std::nullopt;
  return program;
}

fs::path noticeGiven() { return Paths::bin() / ".removal-notice-given"; }

std::string text(const fs::path& program) {
  std::string notice = removalNotice(program);
  std::string hookMessage = Json{{"systemMessage", notice}}.dump();
  return std::string(firstLines) + std::string(programLine) + literalWord(program.string()) +
         "\n"
         "[ -f \"$program\" ] && [ -x \"$program\" ] && exec \"$program\" \"$@\"\n"
         "# The program was removed: hooks succeed doing nothing; the status line and the first session that\n"
         "# starts afterwards say how to take them out.\n"
         "case \"${1:-}\" in\n"
         "  hook)\n"
         "    if [ ! -e " +
         literalWord(noticeGiven().string()) +
         " ] && grep -q '\"SessionStart\"'; then\n"
         "      : > " +
         literalWord(noticeGiven().string()) +
         "\n"
         "      printf '%s\\n' " +
         literalWord(hookMessage) +
         "\n"
         "    fi\n"
         "    exit 0 ;;\n"
         "  statusline)\n"
         "    printf '%s\\n' " +
         literalWord(notice) +
         "\n"
         "    exit 0 ;;\n"
         "esac\n"
         "printf '%s\\n' " +
         literalWord(notice) +
         " >&2\n"
         "exit 127\n";
}

std::optional<fs::path> target(const fs::path& file) {
  auto content = AtomicFile::read(file, 64 * 1024);
  if (!content || !content->starts_with(firstLines)) return std::nullopt;
  std::string_view rest = std::string_view(*content).substr(firstLines.size());
  if (!rest.starts_with(programLine)) return std::nullopt;
  std::string_view word = rest.substr(programLine.size(), rest.find('\n') - programLine.size());
  auto program = unquoted(word);
  if (!program) return std::nullopt;
  return fs::path(*program);
}

}  // namespace murvo::HelperLauncher
