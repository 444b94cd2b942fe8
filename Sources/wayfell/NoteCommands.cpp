/*
 * Carries out two commands on the current project: one adds or lists short notes, the other stores
 * a Markdown text as a titled report. Both work out the project from the arguments first and
 * answer with an exit code and a message in German or English. For a report, the title is picked
 * from the arguments before any input is read; the text is then read up to a size limit, checked,
 * and handed to the store.
 */
#include "wayfell/NoteCommands.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <optional>

#include "Base/Text.hpp"
#include "WayfellCore/Inbox.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Reports.hpp"

namespace murvo::helper {

int runInbox(const Args& args) {
  auto project = currentProject(args);
  if (args.size() >= 2 && args[0] == "add") {
    if (!InboxStore::add(args[1], project)) {
      printError(L("Fehler: Notiz nicht gespeichert: ", "Error: note not saved: ") + InboxStore::url(project).string());
      return exitFailure;
    }
    // Counted from the store after the add, so the number includes notes left earlier.
    auto count = std::to_string(InboxStore::load(project).size());
    printLine(L("Notiz für " + project.name + " gespeichert (" + count + " offen).",
                "Note for " + project.name + " saved (" + count + " open)."));
    return exitOK;
  }
  auto notes = InboxStore::load(project);
  if (notes.empty()) {
    printLine(L("Keine Notizen für ", "No notes for ") + project.name + ".");
    return exitOK;
  }
  std::vector<std::string> lines;
  for (const auto& note : notes) lines.push_back("- " + note.text);
  printLine(join(lines, "\n"));
  return exitOK;
}

namespace {

// A report is kept whole in memory here and in the desktop's viewer; larger texts are refused.
constexpr std::size_t maxReportBytes = 4 * 1024 * 1024;

// The report's Markdown from the file of --file, else from standard input; what went wrong, when it cannot be read.
struct ReportText {
  std::string markdown;
  std::optional<std::string> error;
};

// The first --file value is used and further ones are ignored.
ReportText readReport(const std::vector<std::string>& fileValues) {
  ReportText report;
  int fd = STDIN_FILENO;
  if (!fileValues.empty()) {
    const std::string& path = fileValues.front();
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // ENOTDIR also means missing, as when `notes.txt/a.md` treats a plain file as a folder.
      bool missing = errno == ENOENT || errno == ENOTDIR;
      report.error = (missing ? L("Fehler: Datei nicht gefunden: ", "Error: file not found: ")
                              : L("Fehler: Datei nicht lesbar: ", "Error: file not readable: ")) +
                     path;
      return report;
    }
  }
  ReadOutcome outcome = readAtMost(fd, maxReportBytes, report.markdown);
  // Closed before the outcome is judged, so every outcome releases the file; standard input was
  // not opened here and stays open.
  if (fd != STDIN_FILENO) ::close(fd);
  if (outcome == ReadOutcome::tooLarge)
    report.error = L("Fehler: Bericht zu groß (mehr als 4 MB)", "Error: report too large (more than 4 MB)");
  else if (outcome == ReadOutcome::failed && !fileValues.empty())
    report.error = L("Fehler: Datei nicht lesbar: ", "Error: file not readable: ") + fileValues.front();
  return report;
}

}  // namespace

int runReport(const Args& args) {
  auto project = currentProject(args);
  auto projectValues = option("--project", args);
  auto fileValues = option("--file", args);
  // An option's value is recognised by its text alone: in `--file a.md Title`, `a.md` equals a
  // --file value and is passed over, so `Title` becomes the title.
  auto isOptionValue = [&](const std::string& word) {
    for (const auto* values : {&projectValues, &fileValues})
      for (const auto& value : *values)
        if (value == word) return true;
    return false;
  };
  std::string title;
  for (const auto& word : args) {
    if (word.starts_with("--") || isOptionValue(word)) continue;
    title = word;
    break;
  }
  if (title.empty()) {
    printError(L("Fehler: Titel fehlt", "Error: title missing") + " – murvo report \"Titel\" <<'MD' … MD");
    return exitUsage;
  }
  auto [markdown, readError] = readReport(fileValues);
  if (readError) {
    printError(*readError);
    return exitUsage;
  }
  // Text that is not valid UTF-8 is emptied here and so gets the same refusal as a blank report,
  // before the store sees it.
  if (!Text::isValidUTF8(markdown)) markdown.clear();
  if (Text::trimWhitespaceAndNewlines(markdown).empty()) {
    printError(L("Fehler: Bericht ist leer", "Error: report is empty"));
    return exitUsage;
  }
  try {
    auto saved = ReportStore::save(project, title, markdown);
    printLine(L("Bericht gespeichert: ", "Report saved: ") + saved.title);
    return exitOK;
  } catch (const std::exception& error) {
    printError(L("Fehler: ", "Error: ") + error.what());
    return exitFailure;
  }
}

}  // namespace murvo::helper
