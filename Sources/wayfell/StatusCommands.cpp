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

}  // namespace

int runStatus(const Args& args) {
  auto project = currentProject(args);
  auto input = JSONInput::parse(readAll(STDIN_FILENO));
  if (!input.is_object()) {
    printError(L("Fehler: Erwartet wird ein JSON-Objekt über stdin.", "Error: expected a JSON object via stdin.") +
               "\n\n" + std::string(helpText()));
    return exitUsage;
  }
  std::optional<std::string> previousWaitingFor;
  ProjectStatus status;
  try {
    status = StatusStore::update(project, [&](ProjectStatus& stored) {
      previousWaitingFor = stored.waitingFor;
      StatusStore::apply(input, stored, currentTime());
    });
  } catch (const std::exception& error) {
    printError(L("Fehler: ", "Error: ") + error.what());
    return exitFailure;
  }
  if (status.waitingFor && status.waitingFor != previousWaitingFor)
    EventLog::append(WayfellEvent(WayfellEvent::Kind::others, project,
                                  EventTexts::text(EventTexts::Phrase::waitingFor, *status.waitingFor), std::nullopt));
  printLine(L("Murvo-Status aktualisiert: ", "Murvo status updated: ") + project.name);
  return exitOK;
}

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
