#include "Skiffwatch/Model/ProjectListState.hpp"

#include "Skiffwatch/Model/Background.hpp"
#include "WayfellCore/ProjectResolver.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

// The states handled in one turn of the event loop are built and merged into the list once. The ssh links already
// hand over the states of servers sending about together in one go, after their own short wait (FeedDelivery), so
// the list adds no wait of its own.
constexpr auto serverSettleTime = 0ms;

}  // namespace

ProjectListState::ProjectListState(ModelContext& context, Hands hands) : context_(context), hands_(std::move(hands)) {
  settle_.setSingleShot(true);
  connect(&settle_, &QTimer::timeout, this, [this] { buildServerParts(); });
}

void ProjectListState::setAllFolders(std::vector<ProjectRef> folders) {
  allFolders_ = std::move(folders);
  context_.publish(ModelValue::allFolders);
}

void ProjectListState::rebuild() {
  ProjectListInputs in = hands_.inputs();
  merge(buildLocalProjects(in), in);
}

void ProjectListState::rebuild(std::vector<ProjectItem> local) { merge(std::move(local), hands_.inputs()); }

void ProjectListState::merge(std::vector<ProjectItem> local, const ProjectListInputs& in) {
  std::vector<const RankedItems*> servers;
  for (auto part = serverParts_.begin(); part != serverParts_.end();) {
    if (in.remoteStates.count(part->first)) {
      servers.push_back(&part->second.ranked);
      ++part;
    } else {
      retiredParts_.push_back(std::move(part->second));
      part = serverParts_.erase(part);
    }
  }
  if (mergeProjectList(std::move(local), servers, showFilter(in), items_, itemSources_)) {
    ++version_;
    context_.publish(ModelValue::items);
  }
}

void ProjectListState::serverStatesChanged() {
  if (!building_ && !settle_.isActive()) settle_.start(serverSettleTime);
}

void ProjectListState::buildServerParts() {
  BuiltParts stale;  // each with its new state and its last items
  for (const auto& [server, state] : hands_.inputs().remoteStates) {
    auto part = serverParts_.find(server);
    if (part == serverParts_.end()) stale.push_back({server, {state, {}, {}}});
    else if (part->second.source != state) stale.push_back({server, {state, std::move(part->second.items), {}}});
  }
  if (stale.empty()) return rebuild();  // only states that went
  building_ = true;
  std::vector<ServerPart> retired = std::exchange(retiredParts_, {});
  runInBackground(
      serverQueue_, this,
      [stale = std::move(stale), retired = std::move(retired)]() mutable {
        retired.clear();  // freed here rather than on the main thread
        for (auto& [server, part] : stale) {
          part.items = buildServerProjects(server, *part.source, part.items);
          part.ranked = rankServerProjects(part.items);
        }
        return std::move(stale);
      },
      [](ProjectListState& list, BuiltParts&& built) {
        list.building_ = false;
        list.applyServerParts(std::move(built));
      },
      [](ProjectListState& list) { list.building_ = false; });
}

void ProjectListState::applyServerParts(BuiltParts built) {
  const auto& states = hands_.inputs().remoteStates;
  for (auto& [server, part] : built) {
    if (states.count(server)) retiredParts_.push_back(std::exchange(serverParts_[server], std::move(part)));
    else retiredParts_.push_back(std::move(part));  // the server went while its part was built
  }
  rebuild();
  // States that came while the build ran are built next.
  for (const auto& [server, state] : states)
    if (auto part = serverParts_.find(server); part == serverParts_.end() || part->second.source != state)
      return serverStatesChanged();
}

void ProjectListState::freeRetiredParts() {
  if (retiredParts_.empty()) return;
  auto parts = std::make_shared<std::vector<ServerPart>>(std::exchange(retiredParts_, {}));
  serverQueue_.post([parts = std::move(parts)]() mutable { parts.reset(); });
}

std::set<std::string> ProjectListState::knownProjectPaths() const {
  ProjectListInputs in = hands_.inputs();
  std::set<std::string> paths;
  for (const auto& [path, status] : in.statuses) paths.insert(path);
  for (const auto& [id, live] : in.lives) paths.insert(live.projectPath);
  for (const ClaudeSession& session : in.sessions)
    paths.insert(ProjectResolver::resolve(session.cwd, in.projectRoots).path);
  return paths;
}

}  // namespace murvo
