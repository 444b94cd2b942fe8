// The model's read-only views over machines, filters and folders, its derived texts, and finding a session.
#include <algorithm>
#include <filesystem>

#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "Skiffwatch/Model/Machines.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"

namespace murvo {

std::vector<Machine> AppModel::machines() const {
  return murvo::machines(macName_, settings_.config().servers, *remote_);
}

bool AppModel::multipleMachines() const { return murvo::multipleMachines(settings_.config().servers); }

std::string AppModel::machineName(const std::string& path) const {
  return murvo::machineName(path, macName_, *remote_);
}

bool AppModel::showsMachineBadges() const {
  return murvo::showsMachineBadges(settings_.config().servers, panel_.machineFilter(), machines());
}

std::vector<ProjectItem> AppModel::shownItems() const {
  return murvo::shownItems(items(), settings_.config().servers, panel_.machineFilter(), machines());
}

std::string AppModel::displayPath(const std::string& path) const { return murvo::displayPath(path, *remote_); }

std::vector<ProjectRef> AppModel::startFolders() const { return murvo::startFolders(allFolders(), *remote_); }

bool AppModel::isKnownProject(const std::string& path) const {
  auto isItem = [&] {
    return std::any_of(items().begin(), items().end(), [&](const ProjectItem& item) { return item.path == path; });
  };
  if (auto remote = RemotePath::split(path)) {
    if (!remote_->isConnected(remote->server)) return false;
    if (isItem()) return true;
    auto state = remote_->states().find(remote->server);
    if (state == remote_->states().end()) return false;
    const auto& folders = state->second->folders;
    return std::any_of(folders.begin(), folders.end(), [&](const FeedFolder& f) { return f.path == remote->path; });
  }
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) return false;
  return isItem() ||
         std::any_of(allFolders().begin(), allFolders().end(), [&](const ProjectRef& f) { return f.path == path; });
}

int AppModel::attentionCount() const { return murvo::attentionCount(items()); }

std::string AppModel::userLabel() const {
  return murvo::userLabel(settings_.config().userName, accountFullName_, accountLogin_);
}

std::optional<std::string> AppModel::userHint(const ProjectItem& item) const { return murvo::userHint(item); }

std::optional<std::pair<const ProjectItem*, const SessionItem*>> AppModel::findSession(const std::string& id) const {
  for (const ProjectItem& project : items())
    for (const SessionItem& session : project.sessions)
      if (session.id == id) return std::pair{&project, &session};
  return std::nullopt;
}

}  // namespace murvo
