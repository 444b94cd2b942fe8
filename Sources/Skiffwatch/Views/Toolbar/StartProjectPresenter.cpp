/*
 * Turns model values and the view's inputs into the lists, choices and texts the view displays,
 * without keeping state between calls. For the folder list, the chosen machine narrows the folders
 * first, then the typed text narrows those. The exact-name check and the create offer work on the
 * machine's whole list, not on the filtered one. Choices pair a translated title with a stable id,
 * so callers compare ids and never titles.
 */
#include "Skiffwatch/Views/Toolbar/StartProjectPresenter.hpp"

#include <algorithm>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "Skiffwatch/Model/ProjectActions.hpp"
#include "Skiffwatch/Views/Shared/ProfilePresenter.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

// "srv-ab:/home/x" gives "ab": the id starts after the four characters of the prefix and ends at
// the first colon. A path that lacks the prefix or any colon counts as local.
std::string machineOfPath(const std::string& path) {
  constexpr std::string_view prefix = "srv-";
  auto colon = path.find(':');
  if (!path.starts_with(prefix) || colon == std::string::npos) return std::string(localMachineId);
  return path.substr(prefix.size(), colon - prefix.size());
}

std::vector<ProjectRef> foldersOnMachine(bool multipleMachines, const std::vector<ProjectRef>& allFolders,
                                         const std::vector<ProjectRef>& startFolders, const std::string& machine) {
  // With a single machine the `machine` argument is ignored and no path is examined.
  if (!multipleMachines) return allFolders;
  std::vector<ProjectRef> folders;
  for (const ProjectRef& folder : startFolders)
    if (machineOfPath(folder.path) == machine) folders.push_back(folder);
  return folders;
}

std::vector<ProjectRef> filteredFolders(const std::vector<ProjectRef>& onMachine, const std::string& query) {
  // Only the ends are trimmed, so " my app " searches for "my app" with its inner space.
  std::string needle = Text::trimWhitespaceAndNewlines(query);
  if (needle.empty()) return onMachine;
  std::vector<ProjectRef> found;
  for (const ProjectRef& folder : onMachine)
    if (Text::containsCaseInsensitive(folder.name, needle)) found.push_back(folder);
  return found;
}

bool exactFolderMatch(const std::vector<ProjectRef>& onMachine, const std::string& query) {
  // Both sides are case-folded, so "ALPHA" matches a folder "alpha", while "alph" does not.
  std::string name = Text::caseFolded(Text::trimWhitespaceAndNewlines(query));
  return std::any_of(onMachine.begin(), onMachine.end(),
                     [&](const ProjectRef& folder) { return Text::caseFolded(folder.name) == name; });
}

bool offersCreate(const std::string& query, bool exactMatch, const std::string& machine) {
  // A true result also promises that newProjectName yields a value for this query; refreshList
  // dereferences it on that ground.
  return !exactMatch && machine == localMachineId && ProjectActions::newProjectName(query).has_value();
}

std::string createFolderTitle(const std::string& name) {
  // U+201C closes the German quotation but opens the English one, so the two halves must come from
  // the same language.
  return L("Ordner \u201e", "Create folder \u201c") + name +
         L("\u201c anlegen und Claude starten", "\u201d and start Claude");
}

std::vector<StartChoice> machineChoices(const std::vector<Machine>& machines) {
  std::vector<StartChoice> choices;
  // Only the title tells whether a machine is connected; the value stays its id, so a selection
  // survives a disconnect.
  for (const Machine& machine : machines)
    choices.push_back({machine.connected ? machine.name : machine.name + " \u00b7 " + L("aus", "off"), machine.id});
  return choices;
}

std::vector<StartChoice> startProfileChoices(const WayfellConfig& config) {
  // The automatic choice has to stay first: refreshPickers selects index 0 when the chosen profile
  // is gone.
  std::vector<StartChoice> choices{{L("Wie im Projekt eingestellt", "Project default"), std::string(autoProfile)}};
  for (const StartProfile& profile : config.profiles) choices.push_back({profileTitle(profile), profile.id});
  choices.push_back({profileTitle(std::nullopt), std::string()});
  return choices;
}

std::optional<std::string> preselectedMachine(const std::optional<std::string>& machineFilter,
                                              const std::vector<Machine>& machines) {
  // No filter and a filter naming an unknown machine both give nullopt, and the caller then keeps
  // the local machine.
  if (!machineFilter) return std::nullopt;
  bool known = std::any_of(machines.begin(), machines.end(), [&](const Machine& m) { return m.id == *machineFilter; });
  return known ? machineFilter : std::nullopt;
}

StartViewTexts startViewTexts() {
  // The values fill StartViewTexts by position. All its fields are strings, so a swapped pair
  // would still compile and show the wrong text.
  return {
      L("Rechner", "Computer"),
      L("Projekt suchen oder neuen Namen eingeben \u2026", "Search a project or type a new name \u2026"),
      profilePickerLabel(),
      L("Noch kein Projektordner eingestellt.", "No project folder set yet."),
      L("Einstellungen \u00f6ffnen", "Open settings"),
      L("Fortsetzen", "Resume"),
      L("Neu", "New"),
      L("Fortsetzen = letzte Unterhaltung \u00b7 Neu = frische Session",
        "Resume = last conversation \u00b7 New = fresh session"),
  };
}

}  // namespace murvo
