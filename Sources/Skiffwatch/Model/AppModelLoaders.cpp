// The model's background loader of the git state, the inbox counts and the searches over the list.
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/AppModel.inc"

#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "Skiffwatch/Model/Machines.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/Inbox.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

constexpr auto gitFreshFor = 60s;

std::chrono::sys_seconds seconds(Instant time) { return std::chrono::floor<std::chrono::seconds>(time); }

}  // namespace

void AppModel::loadGit(const std::string& path, bool force) {
  // A server project's id is no local folder; its git state comes with the server's feed.
  if (RemotePath::split(path)) return;
  if (!force) {
    auto known = git_.find(path);
    if (known != git_.end() && now() - toInstant(known->second.loadedAt) < gitFreshFor) return;
  }
  if (!gitLoading_.insert(path).second) return;
  publish(Value::gitLoading);
  auto finish = [path](AppModel& model) {
    model.gitLoading_.erase(path);
    model.publish(Value::gitLoading);
  };
  background(
      *gitQueue_, [path] { return GitReader::load(path); },
      [path, finish](AppModel& model, GitInfo&& info) {
        info.loadedAt = seconds(model.now());  // measured by the model's clock, as the 60-second rule is
        model.git_[path] = std::move(info);
        model.publish(Value::git);
        finish(model);
      },
      finish);
}

void AppModel::reloadInboxCounts() { publishIfChanged(inboxCounts_, InboxStore::counts(), Value::inboxCounts); }

std::size_t AppModel::inboxCount(const ProjectItem& item) const {
  std::string key = inboxKey(item);
  if (auto remote = RemotePath::split(item.path)) {
    // A server counts its own notes and keys them by its own project key.
    auto state = remote_->states().find(remote->server);
    if (state == remote_->states().end()) return 0;
    auto count = state->second->inbox.find(key);
    return count == state->second->inbox.end() ? 0 : static_cast<std::size_t>(std::max<std::int64_t>(count->second, 0));
  }
  auto count = inboxCounts_.find(key);
  return count == inboxCounts_.end() ? 0 : count->second;
}

std::vector<ProjectItem> AppModel::searchItems(const std::string& query) const {
  return murvo::searchItems(items(), query);
}

std::vector<ProjectRef> AppModel::searchFolders(const std::string& query) const {
  return murvo::searchFolders(startFolders(), items(), query);
}

}  // namespace murvo
