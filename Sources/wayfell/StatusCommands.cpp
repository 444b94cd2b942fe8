/*
 * Reads a project's status from options or standard input, merges it into the store, and prints
 * the stored status as text. runStatus gets one JSON object from statusInput, applies it inside
 * StatusStore::update, and then logs an event when a new waiting reason has appeared. runShow
 * loads the status and hands it to printStatus, which leaves out fields that are not set. The two
 * commands meet only in the store.
 */
#include "wayfell/StatusCommands.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <nlohmann/json.hpp>

#include "Base/JSONInput.hpp"
#include "WayfellCore/EventTexts.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Saturating.hpp"
#include "WayfellCore/ShortDates.hpp"
#include "WayfellCore/Stores.hpp"
#include "WayfellCore/Todos.hpp"
#include "wayfell/HelpText.hpp"

namespace murvo::helper {

namespace {

// The switch has no default branch; a value outside the three enumerators falls through to the
// empty string.
std::string phaseName(ProjectPhase phase) {
  switch (phase) {
    case ProjectPhase::active:
      return "active";
    case ProjectPhase::waiting:
      return "waiting";
    case ProjectPhase::done:
      return "done";
  }
  return {};
}

// Takes entries from the front of the list, so the label holds only while the list is kept newest
// first. A count above the list's size is cut down to it.
std::string doneLine(const std::vector<DoneEntry>& done, size_t count) {
  std::string line = L("Erledigt (neueste): ", "Done (latest): ");
  for (size_t i = 0; i < std::min(count, done.size()); ++i) {
    if (i > 0) line += " · ";
    line += L10n::dateFormatter("ddMM").string(done[i].date) + " " + done[i].text;
  }
  return line;
}

void printStatus(const ProjectStatus& status, bool all) {
  std::string head =
      status.projectName + " · " + L("Stand", "as of") + " " + ShortDates::moment(status.updatedAt, L10n::lang());
  if (status.phase) head += " · " + phaseName(*status.phase);
  printLine(head);
  if (status.title) printLine(L("Titel: ", "Title: ") + *status.title);
  if (status.progress && status.todos.empty())
    printLine(L("Fortschritt: ", "Progress: ") + std::to_string(shownPercent(*status.progress)) + " %");
  if (status.waitingFor) printLine(L("Wartet auf: ", "Waiting for: ") + *status.waitingFor);
  if (status.userAction) printLine(L("Für ", "For ") + L10n::userName() + ": " + *status.userAction);
  if (!status.nextSteps.empty()) {
    printLine(L("Nächste Schritte:", "Next steps:"));
    for (size_t i = 0; i < status.nextSteps.size(); ++i) printLine(std::to_string(i + 1) + ". " + status.nextSteps[i]);
  }
  if (!status.done.empty()) printLine(doneLine(status.done, all ? 10 : 3));
  if (status.note) printLine(L("Notiz: ", "Note: ") + *status.note);
  if (!status.todos.empty()) printLine(all ? TodoStore::render(status) : TodoStore::summary(status, "Todo"));
}

// The fields a status may also be given by as options, one value after each; the list options repeat, and an
// empty value clears its field. Claude Code runs such a command line under the helper's permission without asking,
// where JSON, holding braces and quotes, makes it ask each time.
struct StatusOption {
  std::string_view name;
  const char* key;
  bool list;
};
constexpr StatusOption statusOptions[] = {
    {"--title", "title", false},
    {"--next", "nextSteps", true},
    {"--done", "done", true},
    {"--waiting-for", "waitingFor", false},
    {"--user-action", "userAction", false},
    {"--note", "note", false},
    {"--phase", "phase", false},
    {"--progress", "progress", false},
};

// The value an option gives its field: a progress as its number, an empty phase or progress as none.
nlohmann::json optionValue(std::string_view key, const std::string& text) {
  if ((key == "phase" || key == "progress") && text.empty()) return nullptr;
  if (key == "progress") {
    // Parsing without exceptions lets unreadable text through: "40" becomes the number 40, while
    // "+5" or "half" is not a JSON number and goes on as a string for StatusStore::apply to judge.
    auto number = nlohmann::json::parse(text, nullptr, false);
    if (number.is_number()) return number;
  }
  return text;
}

// The status the options spell as the JSON object a caller would send (empty without options); the problem with
// them when one is unknown or lacks its value.
std::optional<std::string> readStatusOptions(const Args& args, nlohmann::json& input) {
  input = nlohmann::json::object();
  // Arguments are taken strictly in pairs, so a value may itself begin with two dashes. The check
  // for a missing value comes first, before args[i + 1] is read; a lone unknown option is
  // therefore reported as lacking its value.
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return L("Fehler: Wert fehlt nach ", "Error: missing value after ") + args[i];
    // Skipped together with its value, because runStatus passes the same arguments to
    // currentProject.
    if (args[i] == "--project") continue;
    auto option = std::find_if(std::begin(statusOptions), std::end(statusOptions),
                               [&](const StatusOption& o) { return o.name == args[i]; });
    if (option == std::end(statusOptions)) return L("Fehler: Unbekannte Option ", "Error: unknown option ") + args[i];
    auto value = optionValue(option->key, args[i + 1]);
    // push_back on a missing key turns its null into an array, so "--next A --next B" gives
    // ["A","B"]. A repeated single-value option keeps the last value.
    if (option->list) input[option->key].push_back(std::move(value));
    else input[option->key] = std::move(value);
  }
  return std::nullopt;
}

// The status given as options, else as a JSON object on standard input.
std::optional<nlohmann::json> statusInput(const Args& args) {
  nlohmann::json input;
  if (auto problem = readStatusOptions(args, input)) {
    printError(*problem + "\n\n" + std::string(helpText()));
    return std::nullopt;
  }
  // An option with an empty value still adds its key, so clearing a field counts as input. With
  // "--project" alone the object stays empty and standard input is read.
  if (!input.empty()) return input;
  input = JSONInput::parse(readAll(STDIN_FILENO));
  // Text that is not JSON gives a discarded value, which is no object either, so both cases end in
  // the same message.
  if (input.is_object()) return input;
  printError(L("Fehler: Erwartet wird ein JSON-Objekt über stdin oder Optionen wie --title.",
               "Error: expected a JSON object via stdin or options such as --title.") +
             "\n\n" + std::string(helpText()));
  return std::nullopt;
}

}  // namespace

int runStatus(const Args& args) {
  auto project = currentProject(args);
  auto given = statusInput(args);
  if (!given) return exitUsage;
  const nlohmann::json& input = *given;
  std::optional<std::string> previousWaitingFor;
  ProjectStatus status;
  try {
    status = StatusStore::update(project, [&](ProjectStatus& stored) {
      // Must be copied before apply changes the stored record; the comparison after the update
      // needs the old text.
      previousWaitingFor = stored.waitingFor;
      StatusStore::apply(input, stored, currentTime());
    });
  } catch (const std::exception& error) {
    printError(L("Fehler: ", "Error: ") + error.what());
    return exitFailure;
  }
  // Reached only after a successful update. Reporting the same waiting text again adds no event,
  // and neither does clearing it.
  if (status.waitingFor && status.waitingFor != previousWaitingFor)
    EventLog::append(WayfellEvent(WayfellEvent::Kind::others, project,
                                  EventTexts::text(EventTexts::Phrase::waitingFor, *status.waitingFor), std::nullopt));
  printLine(L("Murvo-Status aktualisiert: ", "Murvo status updated: ") + project.name);
  return exitOK;
}

// Returns nothing, so a load error shows up only as a printed message and the caller cannot tell
// it from success.
void runShow(const Args& args) {
  auto project = currentProject(args);
  bool all = std::find(args.begin(), args.end(), "--all") != args.end();
  std::optional<ProjectStatus> status;
  try {
    status = StatusStore::loadOwn(project);
  } catch (const std::exception& error) {
    printError(L("Fehler: ", "Error: ") + error.what());
    return;
  }
  if (!status) {
    printLine(L("Noch kein Murvo-Status für ", "No Murvo status yet for ") + project.name + ".");
    return;
  }
  printStatus(*status, all);
}

}  // namespace murvo::helper
