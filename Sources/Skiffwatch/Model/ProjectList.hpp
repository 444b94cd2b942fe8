#pragma once
// The project list: how the running sessions, live records, statuses, recent activity, plan steps and
// the servers' feed states become the shown, ordered list of project items, with the rules for a
// session's state, which projects are shown and in which order. Pure functions of their inputs; the model
// builds each server's part on its own and merges the parts into the list it shows.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "WayfellCore/FeedProtocol.hpp"
#include "WayfellCore/ProjectScanner.hpp"

namespace murvo {

struct ShowFilter;

// What one rebuild reads; the model holds all of it.
struct ProjectListInputs {
  const std::vector<ClaudeSession>& sessions;                       // registry order
  const std::map<std::int32_t, std::string>& ttys;                  // terminal device of each registry process
  const std::map<std::string, LiveRecord>& lives;                   // by session id
  const std::map<std::string, ProjectStatus>& statuses;             // by project path
  const std::map<std::string, Instant>& recent;                     // folder path to newest transcript activity
  const std::map<std::string, std::vector<std::string>>& fallback;  // plan steps by project path
  const std::map<std::string, ProjectScanner::DocFiles>& docs;      // plan and changelog by project path
  const std::map<std::string, std::shared_ptr<const FeedState>>& remoteStates;  // by server id
  const std::vector<std::string>& projectRoots;
  std::int64_t pausedDays = 14;
  bool onlyActive = false;
  bool showAll = false;
  Instant now{};
};

// The shown projects in display order, each with its sessions in order.
std::vector<ProjectItem> buildProjectList(const ProjectListInputs& in);

// ---- The parts of the list ----
// Every project of this machine's inputs, shown or not, by id (`remoteStates` is not read).
std::vector<ProjectItem> buildLocalProjects(const ProjectListInputs& in);
// One server's projects, shown or not, by id, built from its feed state. A built project equal to one of
// `previous` keeps that one, so that whoever holds the list sees by identity which projects changed.
using ServerItems = std::vector<std::shared_ptr<const ProjectItem>>;
ServerItems buildServerProjects(const std::string& server, const FeedState& state, const ServerItems& previous);

// A local session's state: the registry status (busy, a permission prompt, else waiting), else the live record's;
// permission also from a live record written no earlier than half a second before the registry's status time.
LiveState localSessionState(const ClaudeSession& entry, const LiveRecord* live);
// A server session's state by the same rules over the feed session.
LiveState serverSessionState(const FeedSession& session, const LiveRecord* live);

// Which projects the list keeps.
struct ShowFilter {
  bool onlyActive = false;
  bool showAll = false;
  Instant cutoff{};  // activity must be later than this for done projects and plan-only projects
};
bool isShown(const ProjectItem& item, const ShowFilter& filter);
// The filter of the inputs: the cut-off lies the paused days before `now`.
ShowFilter showFilter(const ProjectListInputs& in);

// Most urgent first, then latest activity first, then by id so equal items never swap between rebuilds.
bool projectComesFirst(const ProjectItem& a, const ProjectItem& b);
// What that order compares of an item, taken once per item for a sort.
struct ProjectOrder {
  DisplayState state;
  Instant activity;
  std::string_view id;
  friend bool operator<(const ProjectOrder& a, const ProjectOrder& b);
};
ProjectOrder projectOrder(const ProjectItem& item);

// A server's projects in display order, each with its place in that order taken once where the part is built,
// so that merging the parts only interleaves them.
struct RankedItem {
  ProjectOrder order;  // its id views the item's own
  std::shared_ptr<const ProjectItem> item;
  std::size_t placeById;  // its place in the server's items by id
};
using RankedItems = std::vector<RankedItem>;
RankedItems rankServerProjects(const ServerItems& items);
// Brings the shown list in line with the local projects (by id, as `buildLocalProjects` gives them) and the
// servers' in display order; `sources` holds the
// server item each shown entry was copied from (none for a local one). An entry that did not change is moved over
// rather than copied, and the list is not touched when nothing changed. True when the list changed.
bool mergeProjectList(std::vector<ProjectItem> local, const std::vector<const RankedItems*>& servers,
                      const ShowFilter& filter, std::vector<ProjectItem>& shown, ServerItems& sources);
// The most urgent state first (an approval, then waiting or ended, then working), the same urgency that makes the
// project's state, so a project's first session is the one whose state its card shows; within a state the latest
// status time first (a session without one last). Used with a stable sort: sessions with equal states and times
// keep the order they were collected in, the registry's for local sessions and the feed's for a server's.
bool sessionComesFirst(const SessionItem& a, const SessionItem& b);

// The later of two optional times; b when they are equal.
std::optional<Instant> later(const std::optional<Instant>& a, const std::optional<Instant>& b);

}  // namespace murvo
