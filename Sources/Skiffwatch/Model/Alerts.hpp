#pragma once
// The alert check's rules: which changes of jobs, sessions and context use deserve an alert, each raised once per
// run. `AlertMemory` is what the model remembers of alerts already raised; it is never saved.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "WayfellCore/Insights.hpp"

namespace murvo {

struct Alert {
  std::string title;
  std::string body;
  // The session a click brings to the front (`sessionKey`); none for a session without a terminal, or none at all.
  std::optional<std::string> session;
  std::string projectName;
  std::string projectPath;
  friend bool operator==(const Alert&, const Alert&) = default;
};

struct AlertMemory {
  std::set<std::string> jobs;              // "<path>|<job id>|<finish time>" of every job alerted
  std::set<std::string> permission;        // sessions whose current approval request was alerted
  std::map<std::string, Instant> waiting;  // session to the start of the waiting period alerted
  std::set<std::string> context;           // sessions whose context use reached the threshold
  bool primed = false;                     // a first pass ran: what held at start stays quiet
};

// One pass over the list: the new alerts in order (all job alerts, then per session its state alert and its
// context alert), with `memory` updated. Texts are in the interface language of the moment.
std::vector<Alert> collectAlerts(const std::vector<ProjectItem>& items,
                                 const std::map<std::string, SessionMetrics>& metrics, std::int64_t waitingMinutes,
                                 Instant now, AlertMemory& memory);

}  // namespace murvo
