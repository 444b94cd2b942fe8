#pragma once
// What the start-project view shows: the machines to choose from, the folders of the chosen machine filtered
// by the typed text, the start-profile choices and whether a new folder can be created; pure functions of the
// model's values and the view's three inputs (text, profile, machine).
#include <optional>
#include <string>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "WayfellCore/Config.hpp"

namespace murvo {

struct StartChoice {
  std::string title;
  std::string value;
  friend bool operator==(const StartChoice&, const StartChoice&) = default;
};

// The machine of a folder path: the server's id of a "srv-<id>:<path>" path, else "local".
std::string machineOfPath(const std::string& path);

// The folders the list draws from: with one machine every folder of this computer, else the start folders of
// the chosen machine in their order.
std::vector<ProjectRef> foldersOnMachine(bool multipleMachines, const std::vector<ProjectRef>& allFolders,
                                         const std::vector<ProjectRef>& startFolders, const std::string& machine);
// The folders whose name contains the trimmed text (ignoring case); all of them for an empty text.
std::vector<ProjectRef> filteredFolders(const std::vector<ProjectRef>& onMachine, const std::string& query);
// Some folder of the machine has exactly the trimmed text as its name, ignoring case.
bool exactFolderMatch(const std::vector<ProjectRef>& onMachine, const std::string& query);
// The create button: a new, valid name typed while this computer is chosen.
bool offersCreate(const std::string& query, bool exactMatch, const std::string& machine);
// "Create folder “name” and start Claude"
std::string createFolderTitle(const std::string& name);

// One choice per machine: its name, or "name · off" while it is not connected.
std::vector<StartChoice> machineChoices(const std::vector<Machine>& machines);
// "Project default" (auto), one choice per profile, "Like Claude Code" (the empty id).
std::vector<StartChoice> startProfileChoices(const WayfellConfig& config);
// The machine preselected by the panel's machine filter, when it names a known machine.
std::optional<std::string> preselectedMachine(const std::optional<std::string>& machineFilter,
                                              const std::vector<Machine>& machines);

struct StartViewTexts {
  std::string machine;       // "Computer"
  std::string placeholder;   // "Search a project or type a new name …"
  std::string profile;       // "Start profile"
  std::string noRoot;        // "No project folder set yet."
  std::string openSettings;  // "Open settings"
  std::string resume;        // "Resume"
  std::string fresh;         // "New"
  std::string hint;          // "Resume = last conversation · New = fresh session"
};
StartViewTexts startViewTexts();

}  // namespace murvo
