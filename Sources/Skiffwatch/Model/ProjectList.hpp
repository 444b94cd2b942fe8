#pragma once
// The project list: how the running sessions, live records, statuses, recent activity, plan steps and
// the servers' feed states become the shown, ordered list of project items, with the rules for a
// session's state, which projects are shown and in which order. Pure functions of their inputs.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "WayfellCore/FeedProtocol.hpp"
#include "WayfellCore/ProjectScanner.hpp"

namespace murvo {

// What one rebuild reads; the model holds all of it.
struct ProjectListInputs {
  const std::vector<ClaudeSession>& sessions;                 // registry order
  const std::map<std::int32_t, std::string>& ttys;            // terminal device of each registry process
  const std::map<std::string, LiveRecord>& lives;             // by session id
  const std::map<std::string, ProjectStatus>& statuses;       // by project path
  const std::map<std::string, Instant>& recent;               // folder path to newest transcript activity
  const std::map<std::string, std::vector<std::string>>& fallback;   // plan steps by project path
  const std::map<std::string, ProjectScanner::DocFiles>& docs;       // plan and changelog by project path
  const std::map<std::string, FeedState>& remoteStates;              // by server id
  const std::vector<std::string>& projectRoots;
  std::int64_t pausedDays = 14;
  bool onlyActive = false;
  bool showAll = false;
  Instant now{};
};

// The shown projects in display order, each with its sessions in order.
std::vector<ProjectItem> buildProjectList(const ProjectListInputs& in);

// A local session's state: the registry status (busy or not), else the live record's; permission from a
// live record written no earlier than half a second before the registry's status time.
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

// Most urgent first, then latest activity first, then by id so equal items never swap between rebuilds.
bool projectComesFirst(const ProjectItem& a, const ProjectItem& b);
// Latest status time first (a session without one last), then by id.
bool sessionComesFirst(const SessionItem& a, const SessionItem& b);

// The later of two optional times; b when they are equal.
std::optional<Instant> later(const std::optional<Instant>& a, const std::optional<Instant>& b);

}  // namespace murvo
