// The model advisor and compaction: a session on an expensive model that has only been reading for a long
// stretch is offered a switch to Sonnet; accepted switches and requested compactions wait until the session
// neither works nor waits for an approval, so that the slash command never lands in the middle of a turn.
#include "Base/Text.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

constexpr int streakUses = 6;
constexpr auto streakLength = 1200s;
constexpr auto streakFreshness = 600s;

struct Candidate {
  std::string sessionId;
  std::string cwd;
};

bool onExpensiveModel(const SessionMetrics& metrics) {
  if (!metrics.model) return false;
  auto name = Text::lowercased(*metrics.model);
  return name.find("opus") != std::string::npos || name.find("fable") != std::string::npos;
}

std::map<std::string, ModelHint> findHints(const std::vector<Candidate>& candidates, Instant now) {
  std::map<std::string, ModelHint> hints;
  for (const Candidate& candidate : candidates) {
    auto streak = TranscriptReader::readOnlyStreak(candidate.sessionId, candidate.cwd);
    if (!streak || streak->count < streakUses) continue;
    auto length = now - streak->since;
    if (length < streakLength || now - streak->last > streakFreshness) continue;
    hints[candidate.sessionId] = {static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(length).count())};
  }
  return hints;
}

// A session that must not be interrupted: it works or waits for an approval.
bool isBusy(const SessionItem& session) {
  return session.state == LiveState::working || session.state == LiveState::permission;
}

}  // namespace

void AppModel::refreshModelHints() {
  if (!config_.modelAdvisor) {
    setModelHints({});
    return;
  }
  if (advisorRunning_) return;
  std::vector<Candidate> candidates;
  for (const ProjectItem& project : items()) {
    for (const SessionItem& session : project.sessions) {
      auto metrics = metrics_.find(session.id);
      if (dismissedHints_.count(session.id) || metrics == metrics_.end() || !onExpensiveModel(metrics->second))
        continue;
      candidates.push_back({session.id, session.cwd});
    }
  }
  advisorRunning_ = true;
  background(
      *utilityQueue_, [candidates = std::move(candidates), at = now()] { return findHints(candidates, at); },
      [](AppModel& model, std::map<std::string, ModelHint>&& hints) {
        model.advisorRunning_ = false;
        model.setModelHints(std::move(hints));
      },
      [](AppModel& model) { model.advisorRunning_ = false; });
}

std::optional<std::pair<const ProjectItem*, const SessionItem*>> AppModel::findSession(const std::string& id) const {
  for (const ProjectItem& project : items())
    for (const SessionItem& session : project.sessions)
      if (session.id == id) return std::pair{&project, &session};
  return std::nullopt;
}

void AppModel::flushModelSwitches() {
  QPointer<AppModel> self(this);
  // Each session's name is told once its command was typed.
  auto toastOnceTyped = [self](std::string text) {
    return [self, text = std::move(text)](const std::optional<std::string>& problem) {
      if (self && !problem) self->showToast(text);
    };
  };
  auto compactions = pendingCompact_;
  for (const std::string& id : std::set<std::string>(pendingCompact_)) {
    auto found = findSession(id);
    if (found && (isBusy(*found->second) || !found->second->tty)) continue;
    if (found) {
      const std::string& name = found->first->name;
      typeCommand("/compact", *found->second,
                  toastOnceTyped(L(name + ": Kontext wird zusammengefasst", name + ": compacting context")));
    }
    compactions.erase(id);
  }
  if (compactions != pendingCompact_) setPendingCompact(std::move(compactions));

  auto switches = pendingModelSwitch_;
  auto hints = modelHints_;
  for (const std::string& id : std::set<std::string>(pendingModelSwitch_)) {
    auto found = findSession(id);
    if (found && (isBusy(*found->second) || !found->second->tty)) continue;
    switches.erase(id);
    if (!found) continue;
    const std::string& name = found->first->name;
    typeCommand("/model sonnet", *found->second,
                toastOnceTyped(L(name + ": auf Sonnet gewechselt", name + ": switched to Sonnet")));
    dismissedHints_.insert(id);
    hints.erase(id);
  }
  if (switches != pendingModelSwitch_) setPendingModelSwitch(std::move(switches));
  setModelHints(std::move(hints));
}

void AppModel::dismissModelHint(const std::string& sessionId) {
  dismissedHints_.insert(sessionId);
  auto hints = modelHints_;
  hints.erase(sessionId);
  setModelHints(std::move(hints));
  if (pendingModelSwitch_.count(sessionId)) {
    auto switches = pendingModelSwitch_;
    switches.erase(sessionId);
    setPendingModelSwitch(std::move(switches));
  }
}

void AppModel::compact(const SessionItem& session, const ProjectItem& project) {
  (void)project;
  auto compactions = pendingCompact_;
  if (compactions.erase(session.id)) {
    setPendingCompact(std::move(compactions));
    return;
  }
  compactions.insert(session.id);
  setPendingCompact(std::move(compactions));
  flushModelSwitches();
}

}  // namespace murvo
