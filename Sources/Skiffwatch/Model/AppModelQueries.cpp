// The model's read-only views over machines, filters and folders, its derived texts, and finding a session.
#include <algorithm>

#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "Skiffwatch/Model/Machines.hpp"

namespace murvo {

std::vector<Machine> AppModel::machines() const { return murvo::machines(macName_, config_.servers, *remote_); }

bool AppModel::multipleMachines() const { return murvo::multipleMachines(config_.servers); }

std::string AppModel::machineName(const std::string& path) const {
  return murvo::machineName(path, macName_, *remote_);
}

bool AppModel::showsMachineBadges() const {
  return murvo::showsMachineBadges(config_.servers, panel_.machineFilter(), machines());
}

std::vector<ProjectItem> AppModel::shownItems() const {
  return murvo::shownItems(items_, config_.servers, panel_.machineFilter(), machines());
}

std::string AppModel::displayPath(const std::string& path) const { return murvo::displayPath(path, *remote_); }

std::vector<ProjectRef> AppModel::startFolders() const { return murvo::startFolders(allFolders_, *remote_); }

int AppModel::attentionCount() const { return murvo::attentionCount(items_); }

std::string AppModel::userLabel() const { return murvo::userLabel(config_.userName, accountFullName_, accountLogin_); }

std::optional<std::string> AppModel::userHint(const ProjectItem& item) const { return murvo::userHint(item); }

std::vector<UsageLimit> AppModel::visibleUsage() const {
  return murvo::visibleUsage(usage_, config_.hiddenUsageLimits);
}

std::optional<std::pair<const ProjectItem*, const SessionItem*>> AppModel::findSession(const std::string& id) const {
  for (const ProjectItem& project : items_)
    for (const SessionItem& session : project.sessions)
      if (session.id == id) return std::pair{&project, &session};
  return std::nullopt;
}

}  // namespace murvo
