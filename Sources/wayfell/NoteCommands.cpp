#include "wayfell/NoteCommands.hpp"

#include <unistd.h>

#include <fstream>
#include <initializer_list>
#include <sstream>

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

std::string readFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

int runReport(const Args& args) {
  auto project = currentProject(args);
  auto projectValues = option("--project", args);
  auto fileValues = option("--file", args);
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
  std::string markdown = fileValues.empty() ? readAll(STDIN_FILENO) : readFileText(fileValues.front());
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
