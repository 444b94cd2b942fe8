// The alert check: alerts for finished jobs, approvals, sessions waiting for the user and full contexts.
#include "Skiffwatch/Model/Alerts.hpp"

#include <algorithm>
#include <cmath>

#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "WayfellCore/AlertTexts.hpp"
#include "WayfellCore/Jobs.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/TaskLinks.hpp"

namespace murvo {

namespace {

// A hand-edited minute count far beyond any real wait must not overflow the comparison.
constexpr std::int64_t longestWaitMinutes = 1'000'000;

std::string jobKey(const ProjectItem& project, const JobItem& job) {
  return project.path + "|" + job.id + "|" + std::to_string(job.finishedAt->time_since_epoch().count());
}

// The session a click on the alert brings to the front: named by its key and process, not by its terminal, which a
// session that started later may have taken over by the time of the click.
std::optional<std::string> clickTarget(const SessionItem& session) {
  if (!session.tty) return std::nullopt;
  return processKey(session);
}

void addJobAlerts(const ProjectItem& project, Instant now, AlertMemory& memory, std::vector<Alert>& alerts) {
  if (!project.status) return;
  for (const JobItem& job : project.status->jobs) {
    if (job.state == JobState::running || !job.finishedAt ||
        now - toInstant(*job.finishedAt) >= AlertThresholds::recentJob)
      continue;
    if (!memory.jobs.insert(jobKey(project, job)).second) continue;
    std::string title = AlertTexts::jobEnded(project.name, job.name, job.state == JobState::done);
    std::optional<std::string> target;
    if (!project.sessions.empty()) target = clickTarget(project.sessions.front());
    alerts.push_back({title, JobStore::line(job), target, project.name, project.path});
  }
}

// What the user should do next for a waiting session of the project, as plain text: what that session asks
// for, not what another session of the project does.
std::string waitingBody(const ProjectItem& project, const SessionItem& session) {
  ProjectItem one = withOnlySession(project, session);
  std::string text = L("wartet auf dich", "waiting for you");
  if (auto hint = userHint(one)) text = *hint;
  else if (project.status && !project.status->nextSteps.empty()) text = project.status->nextSteps.front();
  else if (!project.fallbackSteps.empty()) text = project.fallbackSteps.front();
  return TaskLinkParser::plain(text, project.path);
}

std::optional<Alert> stateAlert(const ProjectItem& project, const SessionItem& session, Instant now,
                                std::int64_t waitingMinutes, AlertMemory& memory) {
  switch (session.state) {
    case LiveState::working:
      memory.permission.erase(session.id);
      return std::nullopt;
    case LiveState::permission: {
      if (!memory.permission.insert(session.id).second) return std::nullopt;
      std::string body = session.message.value_or(L("Freigabe im Terminal erteilen", "Grant the approval in Terminal"));
      return Alert{AlertTexts::needsApproval(project.name), body, clickTarget(session), project.name, project.path};
    }
    case LiveState::waiting:
    case LiveState::ended: {
      memory.permission.erase(session.id);
      if (!session.since || now - *session.since < std::chrono::minutes(waitingMinutes)) return std::nullopt;
      auto alerted = memory.waiting.find(session.id);
      if (alerted != memory.waiting.end() && alerted->second == *session.since) return std::nullopt;
      memory.waiting[session.id] = *session.since;
      return Alert{AlertTexts::waiting(project.name), waitingBody(project, session), clickTarget(session), project.name,
                   project.path};
    }
  }
  return std::nullopt;
}

std::optional<Alert> contextAlert(const ProjectItem& project, const SessionItem& session,
                                  const std::map<std::string, SessionMetrics>& metrics, AlertMemory& memory) {
  auto entry = metrics.find(session.id);
  if (entry == metrics.end() || !entry->second.contextPercent) return std::nullopt;
  double percent = *entry->second.contextPercent;
  // A value that is no number says nothing about the context.
  if (!std::isfinite(percent) || percent < AlertThresholds::fullContextPercent) return std::nullopt;
  if (!memory.context.insert(session.id).second) return std::nullopt;
  auto whole = std::to_string(static_cast<long long>(std::min(percent, 1e9)));
  return Alert{AlertTexts::contextTitle(project.name, whole), AlertTexts::contextBody(), clickTarget(session),
               project.name, project.path};
}

}  // namespace

std::vector<Alert> collectAlerts(const std::vector<ProjectItem>& items,
                                 const std::map<std::string, SessionMetrics>& metrics, std::int64_t waitingMinutes,
                                 Instant now, AlertMemory& memory) {
  waitingMinutes = std::clamp<std::int64_t>(waitingMinutes, 0, longestWaitMinutes);
  std::vector<Alert> alerts;
  for (const ProjectItem& project : items) addJobAlerts(project, now, memory, alerts);
  for (const ProjectItem& project : items) {
    for (const SessionItem& session : project.sessions) {
      if (auto alert = stateAlert(project, session, now, waitingMinutes, memory)) alerts.push_back(std::move(*alert));
      if (auto alert = contextAlert(project, session, metrics, memory)) alerts.push_back(std::move(*alert));
    }
  }
  return alerts;
}

}  // namespace murvo
