#pragma once
// What the projects tab shows, as pure functions of the model's values: the urgency groups with their
// captions, the request-status button, the paused header and rows, the search results with the offer to
// create a folder, and the empty state. The tab's widgets draw what these say.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "WayfellCore/Config.hpp"

namespace murvo {

class ProjectLookup;
class SettingsState;

// ---- The sections ----

// The shown projects by what they need, each group in the order of the shown list.
struct ProjectGroups {
  std::vector<ProjectItem> needsYou;       // with sessions: approvals first, then those waiting for the user
  std::vector<ProjectItem> working;        // with sessions, working
  std::vector<ProjectItem> waitingOthers;  // without sessions, waiting for somebody else
  std::vector<ProjectItem> paused;         // without sessions, paused or done
};
ProjectGroups groupProjects(const std::vector<ProjectItem>& shown);

enum class SectionKind { needsYou, working, waitingOthers, paused };

// The projects of `now` in the sections and the order `shown` lists them in, while the list holds its order: a
// project keeps its place with its new state drawn there, one not shown before joins the end of its own section,
// one that is gone is left out. A project whose sessions ended or began changes between the sections of projects
// with sessions and those without at once: an ended session never stays among those that need the user or work.
ProjectGroups inShownOrder(const ProjectGroups& now, const std::map<SectionKind, std::vector<std::string>>& shown);

struct SectionLook {
  SectionKind kind;
  std::string caption;              // "NEEDS YOU · 2"; for the paused section without its fold mark
  std::optional<ThemeColor> color;  // none: the caption's default colour
  int spaceAbove = 0;
  std::vector<ProjectItem> items;
};
// The sections that have projects, in their order; while only active projects are shown, not the last two. The
// groups' items move into the sections.
std::vector<SectionLook> projectSections(ProjectGroups groups, bool onlyActive);

// The search results replace the sections while the field is open and holds more than blanks.
bool showsSearchResults(bool searchVisible, const std::string& query);

// "Request status · 2" and its tooltip.
std::string requestStatusTitle(std::size_t sessions);
std::string requestStatusHelp();
// "▾" while the paused section is open, "▸" while it is closed.
std::string pausedFoldMark(bool open);

// ---- A paused row ----

struct PausedLineLook {
  GlyphKind glyph = GlyphKind::paused;
  std::string nextStep;    // plain text, link markup reduced to its labels
  std::string age;         // the amount and unit only ("5 min")
  bool finder = false;     // a folder of this computer: the file-manager button is offered
  std::string spokenName;  // the line for a screen reader: name, state and the next step when there is one
};
PausedLineLook pausedRowLook(const ProjectItem& item, std::chrono::system_clock::time_point now);

// ---- Search results ----

inline constexpr std::size_t folderResultLimit = 40;

struct SearchProjectLook {
  ProjectItem item;
  bool card = false;  // a full card; else a paused row
};

struct SearchLook {
  std::vector<SearchProjectLook> projects;
  std::string projectsCaption;      // "RESULTS · 3"
  std::vector<ProjectRef> folders;  // the first forty matching folders
  std::string foldersCaption;       // counts every matching folder
  bool nothingFound = false;
  std::string name;                        // the trimmed query
  std::optional<std::string> createOffer;  // "Create folder “…” and start Claude"
};
SearchLook searchLook(const ProjectLookup& projects, const SettingsState& settings, const std::string& query);

std::string resumeSessionHelp();
std::string newSessionHelp();
std::string openFolderHelp();

// ---- The empty state ----

struct EmptyProjectsLook {
  std::string title;
  std::string explanation;
  std::optional<std::string> integrationMissing;  // while the integration is not installed
  std::string openSettings;
};
EmptyProjectsLook emptyProjectsLook(bool integrationInstalled);

}  // namespace murvo
