#pragma once
// The project list as the panel asks about it: the items and folders, the items the machine filter lets through,
// search, the folders a session may start in, a session by its id, and the texts derived from the list.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "Skiffwatch/Model/MachineList.hpp"
#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/ProjectListState.hpp"

namespace murvo {

class ProjectLookup {
 public:
  // What the lookup needs of the rest of the model: the same as the machine list, the server hub and the filter.
  using Hands = MachineList::Hands;

  ProjectLookup(ModelContext& context, const ProjectListState& list, const MachineList& machines, Hands hands);
  ProjectLookup(const ProjectLookup&) = delete;
  ProjectLookup& operator=(const ProjectLookup&) = delete;

  // Where the list announces what it publishes.
  ModelContext& context() const { return context_; }

  const std::vector<ProjectItem>& items() const { return list_.items(); }
  const std::vector<ProjectRef>& allFolders() const { return list_.allFolders(); }
  // The items the machine filter lets through: the list itself while the filter lets every item through, else a
  // filtered copy made once for each version of the list. Valid until the list or the filter changes.
  const std::vector<ProjectItem>& shownItems() const;
  std::vector<ProjectItem> searchItems(const std::string& query) const;
  std::vector<ProjectRef> searchFolders(const std::string& query) const;
  // The folders a session may be started in, on this computer and on the connected servers.
  std::vector<ProjectRef> startFolders() const;
  // The project and session of this key (`sessionKey`) in the list.
  std::optional<std::pair<const ProjectItem*, const SessionItem*>> findSessionByKey(const std::string& key) const;
  // The project and session of this process (`processKey`), also where the list shows its session by another
  // process of the same conversation.
  std::optional<std::pair<const ProjectItem*, const SessionItem*>> findProcess(const std::string& key) const;
  // The project at this path and its session with this id: the one machine's session of that id.
  std::optional<std::pair<const ProjectItem*, const SessionItem*>> findSession(const std::string& projectPath,
                                                                               const std::string& id) const;
  // A folder of the list or of the roots that still exists here, or one a connected server lists.
  bool isKnownProject(const std::string& path) const;

  // "2 working · 1 waiting for you · 3 paused" over all items.
  std::string summary() const;
  int attentionCount() const;
  std::optional<std::string> userHint(const ProjectItem& item, ReplyHere reply = ReplyHere::offered) const;

 private:
  ModelContext& context_;
  const ProjectListState& list_;
  const MachineList& machines_;
  Hands hands_;
  // The items of one machine, as the filter asked for last.
  struct FilteredItems {
    std::uint64_t listVersion = 0;
    std::string machine;
    std::vector<ProjectItem> items;
  };
  mutable std::optional<FilteredItems> filtered_;
};

}  // namespace murvo
