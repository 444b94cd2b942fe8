/*
 * Turns one snapshot after another into push alerts for ended jobs, waiting sessions, pending
 * approvals and full contexts. A check walks the projects with their jobs and sessions and lets an
 * alert through when the sets and the map kept between checks do not know it yet. Afterwards the
 * entries of sessions that left the snapshot are dropped, so one notifier has to see the snapshots
 * in their order.
 */
#include "wayfell/PhoneLink/PhoneAlerts.hpp"

#include <cmath>
#include <string_view>

#include "WayfellCore/AlertTexts.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Saturating.hpp"

namespace murvo {
namespace {

constexpr auto jobWindow = static_cast<double>(AlertThresholds::recentJob.count());
constexpr std::size_t maxJobKeys = 500;

// The update time in whole seconds is part of the key: a job that runs again and ends later is
// announced anew, while 12.2 and 12.9 seconds both give 12.
std::string jobKey(const MobileProject& project, const MobileJob& job) {
  auto seconds = static_cast<std::int64_t>(std::trunc(job.updatedAt.secondsSinceUnix()));
  return project.id + "|" + job.id + "|" + std::to_string(seconds);
}

RelayAlert jobAlert(const MobileProject& project, const MobileJob& job, const std::string& key) {
  bool done = job.state == MobileJob::State::done;
  return {AlertTexts::jobEnded(project.name, job.name, done), job.label.value_or(job.count.value_or("")), project.id,
          "job|" + key};
}

RelayAlert waitingAlert(const MobileProject& project, const MobileSession& session) {
  std::string body = project.hint                 ? *project.hint
                     : !project.nextSteps.empty() ? project.nextSteps.front()
                                                  : L("Wartet auf dich", "Waiting for you");
  return {AlertTexts::waiting(project.name), body, project.id, "wait|" + session.id};
}

RelayAlert permissionAlert(const MobileProject& project, const MobileSession& session) {
  return {AlertTexts::needsApproval(project.name),
          session.message.value_or(L("Freigabe im Terminal erteilen", "Grant the approval in the terminal")),
          project.id, "perm|" + session.id};
}

// Needs a context percentage; check tests for one before calling.
RelayAlert contextAlert(const MobileProject& project, const MobileSession& session) {
  std::string percent = std::to_string(shownPercent(clampedInteger(std::trunc(*session.contextPercent))));
  return {AlertTexts::contextTitle(project.name, percent), AlertTexts::contextBody(), project.id, "ctx|" + session.id};
}

// Serves the sets and the map alike; a map entry is judged by its key, the session id.
template <class Container>
void keepSeen(Container& container, const std::set<std::string>& seen) {
  std::erase_if(container, [&](const auto& entry) {
    if constexpr (std::is_same_v<Container, std::set<std::string>>) {
      return !seen.contains(entry);
    } else {
      return !seen.contains(entry.first);
    }
  });
}

}  // namespace

std::vector<RelayAlert> RelayNotifier::check(const MobileSnapshot& snapshot, std::int64_t waitMinutes,
                                             std::chrono::system_clock::time_point now) {
  double nowSeconds = MobileDate(now).secondsSinceUnix();
  std::set<std::string> seen;
  std::vector<RelayAlert> alerts;
  for (const auto& project : snapshot.projects) {
    for (const auto& job : project.jobs) {
      if (job.state == MobileJob::State::running || nowSeconds - job.updatedAt.secondsSinceUnix() >= jobWindow)
        continue;
      std::string key = jobKey(project, job);
      if (jobKeys.insert(key).second) alerts.push_back(jobAlert(project, job, key));
    }
    for (const auto& session : project.sessions) {
      seen.insert(session.id);
      if (session.state == MobileState::waitingUser) {
        // Leaving the permission state forgets its alert, so the session's next prompt is
        // announced again.
        permissionSent.erase(session.id);
        auto announced = waitNotified.find(session.id);
        // With 10 minutes to wait and a `since` of 12:00:00, the alert comes at the first check
        // from 12:10:00 on. The stored `since` blocks repeats until a new waiting period brings a
        // different one.
        if (session.since && nowSeconds >= session.since->secondsSinceUnix() + double(waitMinutes) * 60 &&
            (announced == waitNotified.end() || announced->second != *session.since)) {
          waitNotified.insert_or_assign(session.id, *session.since);
          alerts.push_back(waitingAlert(project, session));
        }
      } else if (session.state == MobileState::permission) {
        if (permissionSent.insert(session.id).second) alerts.push_back(permissionAlert(project, session));
      } else {
        permissionSent.erase(session.id);
      }
      // Not reset when the value falls: a session gets one context alert for as long as it stays
      // in the snapshot.
      if (session.contextPercent && *session.contextPercent >= AlertThresholds::fullContextPercent &&
          contextSent.insert(session.id).second) {
        alerts.push_back(contextAlert(project, session));
      }
    }
  }
  keepSeen(permissionSent, seen);
  keepSeen(contextSent, seen);
  keepSeen(waitNotified, seen);
  if (jobKeys.size() > maxJobKeys) jobKeys.clear();
  // Returning before the loops would leave nothing recorded, and the second check would announce
  // all the old events at once.
  if (!primed) {
    primed = true;
    return {};
  }
  return alerts;
}

}  // namespace murvo
