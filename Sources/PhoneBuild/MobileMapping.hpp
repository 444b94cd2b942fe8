#pragma once
// The parts of a phone snapshot that every machine builds alike: a project with its status as the phone sees
// it, the plain-start profile, the usage limits with their forecasts and the results young enough to show.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "MurvoModels/MobileSnapshot.hpp"
#include "WayfellCore/Models.hpp"
#include "WayfellCore/Usage.hpp"

namespace murvo::MobileMapping {

using Time = std::chrono::sys_time<std::chrono::milliseconds>;

// One project as the builder found it; `hint` is the text for the user before the plain-text rule.
struct ProjectInput {
  std::string id;
  std::string name;
  MobileState state = MobileState::paused;
  const ProjectStatus* status = nullptr;
  const std::vector<std::string>* fallbackSteps = nullptr;  // used when the status names no next steps
  std::optional<std::string> hint;
  std::optional<Date> lastActivity;
  std::vector<MobileSession> sessions;
};

// The project without its machine: title, needs-status, hint, waiting-for, next steps and todos in this order (which
// is the order of its links, at most six), then jobs, progress, last activity and sessions.
MobileProject project(const ProjectInput& input);

// A live session's state as the phone shows it; an ended one waits for the user.
MobileState sessionState(LiveState state);

// The first profile of every list: the start without profile arguments.
MobileProfile plainStart();

// The results that are less than 600 seconds old, in their order.
std::vector<MobileResult> recentResults(const std::vector<MobileResult>& results, Time now);

// The usage history the forecasts read, loaded at the first use and again at most every 300 seconds. Used by one
// thread at a time.
class UsageForecasts {
 public:
  std::vector<MobileLimit> limits(const UsageSnapshot& usage, Time now);

 private:
  void refresh(Time now);
  std::vector<UsagePoint> history_;
  std::optional<Time> loaded_;
};

}  // namespace murvo::MobileMapping
