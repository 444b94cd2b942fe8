/*
 * Turns project items into the values the projects tab draws, keeping nothing between calls.
 * groupProjects sorts items into four groups by state and by whether they have sessions,
 * inShownOrder can rearrange such groups to match a list already on screen, and projectSections
 * turns groups into captioned sections. Search results and paused rows are built separately from
 * the same items. Texts are given in German and English and chosen through L.
 */
#include "Skiffwatch/Views/Sheets/ProjectsPresenter.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/ProjectActions.hpp"
#include "Skiffwatch/Model/ProjectLookup.hpp"
#include "Skiffwatch/Model/SettingsState.hpp"
#include "Skiffwatch/Views/Controls/HeldOrder.hpp"
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"
#include "Skiffwatch/Views/Toolbar/StartProjectPresenter.hpp"
#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/TaskLinks.hpp"

namespace murvo {

namespace {

constexpr int firstSectionSpace = 5;
constexpr int sectionSpace = 13;
constexpr int pausedSectionSpace = 12;

std::string caption(std::string_view de, std::string_view en, std::size_t count) {
  return L(de, en) + " \u00b7 " + std::to_string(count);
}

// Folds both sides, so "Notes" and "notes" count as the same name.
bool sameIgnoringCase(std::string_view a, std::string_view b) { return Text::caseFolded(a) == Text::caseFolded(b); }

// The status wins over the fallback steps, but one with an empty step list counts as no status.
// With neither, the result is empty and callers leave the step out.
std::string firstStep(const ProjectItem& item) {
  if (item.status && !item.status->nextSteps.empty()) return item.status->nextSteps.front();
  return item.fallbackSteps.empty() ? std::string() : item.fallbackSteps.front();
}

// Ties each section to its member of ProjectGroups. The order matters too: inShownOrder lists the
// items and sections in it. Each kind needs an entry, because inShownOrder relies on finding the
// kind it looks up.
constexpr std::array<std::pair<SectionKind, std::vector<ProjectItem> ProjectGroups::*>, 4> groupsByKind{{
    {SectionKind::needsYou, &ProjectGroups::needsYou},
    {SectionKind::working, &ProjectGroups::working},
    {SectionKind::waitingOthers, &ProjectGroups::waitingOthers},
    {SectionKind::paused, &ProjectGroups::paused},
}};

bool holdsSessions(SectionKind kind) { return kind == SectionKind::needsYou || kind == SectionKind::working; }

}  // namespace

// Flattens the groups into one list, lets heldOrder merge it with the order on screen, and deals
// the items out again. The items come from `now`, so a project that keeps its old place still
// carries its current state.
ProjectGroups inShownOrder(const ProjectGroups& now, const std::map<SectionKind, std::vector<std::string>>& shown) {
  // Filled in step with `listedNow`, so an index into one is valid for the other. The pointers
  // refer to items inside `now`, which stays unchanged throughout.
  std::vector<const ProjectItem*> items;
  std::vector<ListedEntry<SectionKind>> listedNow;
  std::map<std::string, SectionKind> kindNow;
  for (const auto& [kind, group] : groupsByKind) {
    for (const ProjectItem& item : now.*group) {
      items.push_back(&item);
      listedNow.push_back({item.id, kind});
      kindNow.emplace(item.id, kind);
    }
  }
  // A project whose sessions began or ended is placed as a new one, in the section it belongs to now.
  std::vector<ListedEntry<SectionKind>> listedShown;
  // Keeps the old places that still apply. A project shown under working that now needs the user
  // stays listed under working, since both sections hold sessions. If it is now paused, its old
  // entry is dropped and it counts as new. Ids missing from `now` are dropped as well.
  for (const auto& [kind, ids] : shown) {
    for (const std::string& id : ids) {
      auto found = kindNow.find(id);
      if (found != kindNow.end() && holdsSessions(found->second) == holdsSessions(kind))
        listedShown.push_back({id, kind});
    }
  }
  std::vector<SectionKind> sectionOrder;
  for (const auto& [kind, group] : groupsByKind) sectionOrder.push_back(kind);
  ProjectGroups held;
  // `kind` is the section to draw the item in, which may differ from the group it came from.
  for (auto [index, kind] : heldOrder(listedNow, listedShown, sectionOrder)) {
    auto group = std::find_if(groupsByKind.begin(), groupsByKind.end(), [&](const auto& g) { return g.first == kind; });
    (held.*(group->second)).push_back(*items[index]);
  }
  return held;
}

ProjectGroups groupProjects(const std::vector<ProjectItem>& shown) {
  ProjectGroups groups;
  // Appends the projects with sessions in one state, in the order of the shown list.
  auto withSessionsIn = [&](DisplayState state, std::vector<ProjectItem>& into) {
    for (const ProjectItem& item : shown)
      if (!item.sessions.empty() && item.displayState() == state) into.push_back(item);
  };
  // Two passes over the same list put approvals first: with A waiting for the user and B, listed
  // after it, waiting for permission, the group becomes B, A.
  withSessionsIn(DisplayState::permission, groups.needsYou);
  withSessionsIn(DisplayState::waitingUser, groups.needsYou);
  withSessionsIn(DisplayState::working, groups.working);
  // Without sessions only waiting for somebody else is set apart; every other state counts as
  // paused.
  for (const ProjectItem& item : shown) {
    if (!item.sessions.empty()) continue;
    (item.displayState() == DisplayState::waitingExternal ? groups.waitingOthers : groups.paused).push_back(item);
  }
  return groups;
}

// Takes the groups by value so their items can be moved into the sections without touching the
// caller's groups, unless the caller moves them in.
std::vector<SectionLook> projectSections(ProjectGroups groups, bool onlyActive) {
  std::vector<SectionLook> sections;
  // Braced initialisers are evaluated from left to right, so the caption counts the items before
  // they are moved out.
  if (!groups.needsYou.empty())
    sections.push_back({SectionKind::needsYou, caption("BRAUCHT DICH", "NEEDS YOU", groups.needsYou.size()),
                        &Theme::urgLabel, firstSectionSpace, std::move(groups.needsYou)});
  // When nothing needs the user this section comes first and gets the smaller space of 5 instead
  // of 13.
  if (!groups.working.empty())
    sections.push_back({SectionKind::working, caption("ARBEITET", "WORKING", groups.working.size()), std::nullopt,
                        sections.empty() ? firstSectionSpace : sectionSpace, std::move(groups.working)});
  if (onlyActive) return sections;
  if (!groups.waitingOthers.empty())
    sections.push_back({SectionKind::waitingOthers,
                        caption("WARTET AUF ANDERE", "WAITING FOR OTHERS", groups.waitingOthers.size()), std::nullopt,
                        sectionSpace, std::move(groups.waitingOthers)});
  if (!groups.paused.empty())
    sections.push_back({SectionKind::paused, caption("PAUSIERT", "PAUSED", groups.paused.size()), &Theme::fg3,
                        pausedSectionSpace, std::move(groups.paused)});
  return sections;
}

bool showsSearchResults(bool searchVisible, const std::string& query) {
  return searchVisible && !Text::trimWhitespace(query).empty();
}

std::string requestStatusTitle(std::size_t sessions) {
  return L("Status anfordern \u00b7 ", "Request status \u00b7 ") + std::to_string(sessions);
}

std::string requestStatusHelp() {
  return L("Schickt /murvo an alle wartenden Sessions ohne Status (\u2248850 Tokens je Session)",
           "Sends /murvo to all waiting sessions without a status (\u2248850 tokens per session)");
}

std::string pausedFoldMark(bool open) { return open ? "\u25be" : "\u25b8"; }

// Takes `now` from the caller, so the age shown and the spoken line are worked out for the same
// moment.
PausedLineLook pausedRowLook(const ProjectItem& item, std::chrono::system_clock::time_point now) {
  PausedLineLook look;
  look.glyph = glyphKind(item.displayState());
  look.nextStep = TaskLinkParser::plain(firstStep(item), std::nullopt);
  look.age = shortAge(Fmt::ago(item.lastActivity, now));
  // An id that splits as a remote path belongs to another machine, where the local file manager
  // has no folder to open.
  look.finder = !RemotePath::split(item.id);
  look.spokenName = spokenName(item, now);
  // Has to follow the lines that set the step and the spoken name, as it joins the two; without a
  // step no trailing comma is left.
  if (!look.nextStep.empty()) look.spokenName += ", " + look.nextStep;
  return look;
}

SearchLook searchLook(const ProjectLookup& projects, const SettingsState& settings, const std::string& query) {
  SearchLook look;
  look.name = Text::trimWhitespace(query);
  for (const ProjectItem& item : projects.searchItems(query)) {
    // The counterpart of groupProjects: exactly the projects it would put among the paused ones
    // get the one-line row.
    bool card = !item.sessions.empty() || item.displayState() == DisplayState::waitingExternal;
    look.projects.push_back({item, card});
  }
  look.projectsCaption = caption("TREFFER", "RESULTS", look.projects.size());
  auto folders = projects.searchFolders(query);
  // Counted before the list is cut: 55 matches give a caption of 55 above 40 folders.
  look.foldersCaption = caption("WEITERE ORDNER", "MORE FOLDERS", folders.size());
  // The minimum matters for short lists, since resize alone would pad 12 matches with empty
  // entries up to 40.
  folders.resize(std::min(folders.size(), folderResultLimit));
  look.folders = std::move(folders);
  look.nothingFound = look.projects.empty() && look.folders.empty();

  // Compares whole names with the trimmed query. For " notes " an existing "Notes" rules out the
  // offer to create a folder, while "Notes 2" does not.
  auto named = [&](const auto& entry) { return sameIgnoringCase(entry.name, look.name); };
  // Looks through all items and folders the lookup holds rather than the results above, so a match
  // beyond the folder limit still counts.
  bool exactMatch = std::any_of(projects.items().begin(), projects.items().end(), named) ||
                    std::any_of(projects.allFolders().begin(), projects.allFolders().end(), named);
  // A name that would not stay one folder directly below the root is not offered.
  if (!exactMatch && !settings.config().projectRoots.empty() && ProjectActions::newProjectName(look.name))
    look.createOffer = createFolderTitle(look.name);
  return look;
}

// PausedRow uses the resume and open-folder texts as help on its buttons.
std::string resumeSessionHelp() { return L("Session fortsetzen", "Resume session"); }
std::string newSessionHelp() { return L("Neue Session", "New session"); }
std::string openFolderHelp() { return L("Ordner im Dateimanager \u00f6ffnen", "Open folder in file manager"); }

// Title, explanation and button text are filled in either case; the hint about the integration
// stays unset once it is installed, so its presence tells whether to show it.
EmptyProjectsLook emptyProjectsLook(bool integrationInstalled) {
  EmptyProjectsLook look;
  look.title = L("Keine aktiven Projekte", "No active projects");
  look.explanation = L("Starte Claude in einem Projektordner \u2013 das Projekt erscheint hier automatisch.",
                       "Start Claude in a project folder \u2013 the project shows up here automatically.");
  if (!integrationInstalled)
    look.integrationMissing =
        L("Die Claude-Integration ist noch nicht eingerichtet.", "The Claude integration is not set up yet.");
  look.openSettings = L("Einstellungen \u00f6ffnen", "Open settings");
  return look;
}

}  // namespace murvo
