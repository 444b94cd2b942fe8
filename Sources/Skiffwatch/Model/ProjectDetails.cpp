/*
 * Keeps three maps that cards read beside a project's list entry: note counts, session metrics and
 * git state. Counts and metrics arrive as whole maps and replace the old ones through the context,
 * which publishes only a difference. Git state is instead read per folder on request: `loadGit`
 * marks the path as loading, hands the read to the git queue and stores the result in the
 * completion. Projects on a server bypass the local maps, their note counts coming from the hub's
 * state.
 */
#include "Skiffwatch/Model/ProjectDetails.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "WayfellCore/Inbox.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

constexpr auto gitFreshFor = 60s;

}  // namespace

ProjectDetails::ProjectDetails(ModelContext& context, Hands hands) : context_(context), hands_(std::move(hands)) {}

std::size_t ProjectDetails::inboxCount(const ProjectItem& item) const {
  std::string key = inboxKey(item);
  if (auto remote = RemotePath::split(item.path)) {
    // A server counts its own notes and keys them by its own project key.
    const RemoteHub& hub = hands_.remote();
    auto state = hub.states().find(remote->server);
    if (state == hub.states().end()) return 0;
    auto count = state->second->inbox.find(key);
    // A negative count from the server becomes 0 before the cast; -1 would otherwise turn into a
    // huge unsigned number.
    return count == state->second->inbox.end() ? 0 : static_cast<std::size_t>(std::max<std::int64_t>(count->second, 0));
  }
  auto count = inboxCounts_.find(key);
  return count == inboxCounts_.end() ? 0 : count->second;
}

void ProjectDetails::reloadInboxCounts() { setInboxCounts(InboxStore::counts()); }

void ProjectDetails::setInboxCounts(std::map<std::string, std::size_t> counts) {
  context_.publishIfChanged(inboxCounts_, std::move(counts), ModelValue::inboxCounts);
}

void ProjectDetails::setMetrics(std::map<std::string, SessionMetrics> metrics) {
  context_.publishIfChanged(metrics_, std::move(metrics), ModelValue::metrics);
}

std::optional<double> ProjectDetails::contextPercent(const SessionItem& session) const {
  auto entry = metrics_.find(session.id);
  if (entry == metrics_.end()) return std::nullopt;
  return entry->second.contextPercent;
}

void ProjectDetails::loadGit(const std::string& path, bool force) {
  // A server project's id is no local folder; its git state comes with the server's feed.
  if (RemotePath::split(path)) return;
  if (!force) {
    auto known = git_.find(path);
    // A result 59 seconds old ends the call here, one 60 seconds old is read again.
    if (known != git_.end() && context_.now() - toInstant(known->second.loadedAt) < gitFreshFor) return;
  }
  // The set doubles as a guard: while a path is in it, a second call starts no read, not even with
  // `force`.
  if (!gitLoading_.insert(path).second) return;
  context_.publish(ModelValue::gitLoading);
  auto info = std::make_shared<GitInfo>();
  // The work fills only the shared `info`; the members change in the completion.
  hands_.onGitQueue([path, info] { *info = GitReader::load(path); },
                    [this, path, info](bool finished) {
                      if (finished) {
                        // Measured by the model's clock, as the 60-second rule is.
                        info->loadedAt = wholeSeconds(context_.now());
                        git_[path] = std::move(*info);
                        context_.publish(ModelValue::git);
                      }
                      // Also done when the work did not finish, else the path would stay marked
                      // and never load again; an earlier result in `git_` is kept then.
                      gitLoading_.erase(path);
                      context_.publish(ModelValue::gitLoading);
                    });
}

}  // namespace murvo
