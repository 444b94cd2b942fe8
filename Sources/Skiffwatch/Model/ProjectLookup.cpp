/*
 * Answers questions about the project list by scanning it on each call and leaving search,
 * filtering and texts to free functions. The one result kept between calls is the filtered item
 * list of a single machine, tied to the list's version. A path that splits into a server and a
 * folder is checked against that server's connection and feed state, any other path against this
 * computer's disk. The session lookups return pointers into the list's own vector, so use them
 * before the next rebuild changes it.
 */
#include "Skiffwatch/Model/ProjectLookup.hpp"

#include <algorithm>
#include <filesystem>

#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "Skiffwatch/Model/Machines.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"

namespace murvo {

ProjectLookup::ProjectLookup(ModelContext& context, const ProjectListState& list, const MachineList& machines,
                             Hands hands)
    : context_(context), list_(list), machines_(machines), hands_(std::move(hands)) {}

const std::vector<ProjectItem>& ProjectLookup::shownItems() const {
  std::optional<std::string> machine =
      filteredMachine(context_.config().servers, hands_.machineFilter(), machines_.all());
  if (!machine) return items();
  // Filtered again when either key differs: with version 7 and machine A kept, A at version 8 or B
  // at version 7 both miss. The assignment replaces the vector that an earlier caller may still
  // refer to.
  if (!filtered_ || filtered_->listVersion != list_.version() || filtered_->machine != *machine)
    filtered_ = FilteredItems{list_.version(), *machine, itemsOfMachine(items(), *machine)};
  return filtered_->items;
}

std::vector<ProjectItem> ProjectLookup::searchItems(const std::string& query) const {
  return murvo::searchItems(items(), query);
}

std::vector<ProjectRef> ProjectLookup::searchFolders(const std::string& query) const {
  return murvo::searchFolders(startFolders(), items(), query);
}

std::vector<ProjectRef> ProjectLookup::startFolders() const {
  return murvo::startFolders(allFolders(), hands_.remote());
}

std::optional<std::pair<const ProjectItem*, const SessionItem*>> ProjectLookup::findSessionByKey(
    const std::string& key) const {
  for (const ProjectItem& project : items())
    for (const SessionItem& session : project.sessions)
      if (sessionKey(session) == key) return std::pair{&project, &session};
  return std::nullopt;
}

std::optional<std::pair<const ProjectItem*, const SessionItem*>> ProjectLookup::findProcess(
    const std::string& key) const {
  for (const ProjectItem& project : items())
    for (const auto* sessions : {&project.sessions, &project.otherProcesses})
      for (const SessionItem& session : *sessions)
        if (processKey(session) == key) return std::pair{&project, &session};
  return std::nullopt;
}

std::optional<std::pair<const ProjectItem*, const SessionItem*>> ProjectLookup::findSession(
    const std::string& projectPath, const std::string& id) const {
  auto project =
      std::find_if(items().begin(), items().end(), [&](const ProjectItem& item) { return item.path == projectPath; });
  if (project == items().end()) return std::nullopt;
  for (const SessionItem& session : project->sessions)
    if (session.id == id) return std::pair{&*project, &session};
  return std::nullopt;
}

bool ProjectLookup::isKnownProject(const std::string& path) const {
  auto isItem = [&] {
    return std::any_of(items().begin(), items().end(), [&](const ProjectItem& item) { return item.path == path; });
  };
  if (auto remote = RemotePath::split(path)) {
    const RemoteHub& hub = hands_.remote();
    // Asked before the list, so being listed is not enough for a path on an unconnected server.
    if (!hub.isConnected(remote->server)) return false;
    if (isItem()) return true;
    auto state = hub.states().find(remote->server);
    if (state == hub.states().end()) return false;
    const auto& folders = state->second->folders;
    // The feed names folders by their path on the server, so the split path is compared here and
    // the full one in `isItem`.
    return std::any_of(folders.begin(), folders.end(), [&](const FeedFolder& f) { return f.path == remote->path; });
  }
  std::error_code error;
  // The error code overload returns false instead of throwing when the path cannot be read; a
  // deleted folder is refused even while the list still has it.
  if (!std::filesystem::is_directory(path, error)) return false;
  return isItem() ||
         std::any_of(allFolders().begin(), allFolders().end(), [&](const ProjectRef& f) { return f.path == path; });
}

std::string ProjectLookup::summary() const { return summaryText(items()); }

int ProjectLookup::attentionCount() const { return murvo::attentionCount(items()); }

std::optional<std::string> ProjectLookup::userHint(const ProjectItem& item, ReplyHere reply) const {
  return murvo::userHint(item, reply);
}

}  // namespace murvo
