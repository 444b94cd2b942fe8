/*
 * Finds sessions on expensive models that have only been reading, and types model switches and
 * compactions into sessions once they are free. A refresh gathers candidates, scans their
 * transcripts on a background queue and publishes the hints back on the main thread. A request
 * first enters a pending set and is then flushed at once; a busy session keeps its key there until
 * a later flush. Hints and dismissals go by the plain session id, pending requests by the session
 * key.
 */
#include "Skiffwatch/Model/ModelAdvisor.hpp"

#include <memory>

#include "Base/Text.hpp"
#include "WayfellCore/ClaudeScreen.hpp"
#include "WayfellCore/DefaultModel.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

// A hint needs all three: at least 6 uses, a streak of at least 20 minutes, and a last use no more
// than 10 minutes ago.
constexpr int streakUses = 6;
constexpr auto streakLength = 1200s;
constexpr auto streakFreshness = 600s;
// The model a switch asks for, as Claude Code's model command takes it.
constexpr std::string_view cheaperModel = "sonnet";

struct Candidate {
  std::string sessionId;
  std::string cwd;
};

// Matches part of the name without regard to case, so "Claude-Opus" counts; a session whose model
// is not known yet gets no hint.
bool onExpensiveModel(const SessionMetrics& metrics) {
  if (!metrics.model) return false;
  auto name = Text::lowercased(*metrics.model);
  return name.find("opus") != std::string::npos || name.find("fable") != std::string::npos;
}

// Runs off the main thread, so it works on copied candidates and a fixed time and touches no
// member of the advisor.
std::map<std::string, ModelHint> findHints(const std::vector<Candidate>& candidates, Instant now) {
  std::map<std::string, ModelHint> hints;
  for (const Candidate& candidate : candidates) {
    auto streak = TranscriptReader::readOnlyStreak(candidate.sessionId, candidate.cwd);
    if (!streak || streak->count < streakUses) continue;
    auto length = now - streak->since;
    if (length < streakLength || now - streak->last > streakFreshness) continue;
    // The hint carries whole minutes, rounded down: 6 uses since 25 minutes and 50 seconds ago,
    // the last one 3 minutes ago, give 25.
    hints[candidate.sessionId] = {static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(length).count())};
  }
  return hints;
}

// A session that must not be interrupted: it works or waits for an approval.
bool isBusy(const SessionItem& session) {
  return session.state == LiveState::working || session.state == LiveState::permission;
}

}  // namespace

ModelAdvisor::ModelAdvisor(ModelContext& context, Hands hands) : context_(context), hands_(std::move(hands)) {}

void ModelAdvisor::setHints(std::map<std::string, ModelHint> hints) {
  // Refreshes often find the same hints again; without this check the views would be told each
  // time.
  if (hints_ == hints) return;
  hints_ = std::move(hints);
  context_.publish(ModelValue::modelHints);
}

void ModelAdvisor::setPendingSwitch(std::set<std::string> keys) {
  pendingSwitch_ = std::move(keys);
  context_.publish(ModelValue::pendingModelSwitch);
}

void ModelAdvisor::setPendingCompact(std::set<std::string> keys) {
  pendingCompact_ = std::move(keys);
  context_.publish(ModelValue::pendingCompact);
}

// Takes one scan at a time: a call during a running scan returns without queuing another.
// Switching the advisor off clears the hints but leaves pending requests alone.
void ModelAdvisor::refreshHints() {
  if (!context_.config().modelAdvisor) {
    setHints({});
    return;
  }
  if (running_) return;
  std::vector<Candidate> candidates;
  const auto& metrics = context_.metrics();
  for (const ProjectItem& project : context_.items()) {
    for (const SessionItem& session : project.sessions) {
      auto found = metrics.find(session.id);
      // Dismissed sessions are left out here, before the scan, so their transcripts are not read
      // at all.
      if (dismissed_.count(session.id) || found == metrics.end() || !onExpensiveModel(found->second)) continue;
      candidates.push_back({session.id, session.cwd});
    }
  }
  running_ = true;
  // Shared by both callbacks: the work fills the map, and the answer empties it after the work has
  // ended, so the two never use it at once.
  auto hints = std::make_shared<std::map<std::string, ModelHint>>();
  context_.background(
      [hints, candidates = std::move(candidates), at = context_.now()] { *hints = findHints(candidates, at); },
      [this, hints](bool finished) {
        // Reset even when the work did not finish, or no later refresh would ever start; the hints
        // shown before then stay.
        running_ = false;
        if (finished) setHints(std::move(*hints));
      });
}

// Builds the callback for a typed command. A command that was not typed puts its key back and
// skips `afterwards`; any other outcome, failed or not, runs `afterwards` and shows one message.
CommandDone ModelAdvisor::onceShown(Request request, const std::string& key, std::string shown,
                                    std::function<void()> afterwards) {
  return [this, request, key, shown = std::move(shown),
          afterwards = std::move(afterwards)](const std::optional<std::string>& problem) {
    if (ClaudeScreen::waitsForUser(problem)) {
      // Nothing was typed: the request waits until the question is answered or the draft is sent.
      auto keys = request == Request::modelSwitch ? pendingSwitch_ : pendingCompact_;
      // Starts from the set as it is when the answer arrives, so requests made or withdrawn since
      // the typing are kept as they are.
      keys.insert(key);
      if (request == Request::modelSwitch) setPendingSwitch(std::move(keys));
      else setPendingCompact(std::move(keys));
      return;
    }
    if (afterwards) afterwards();
    context_.toast(problem.value_or(shown));
  };
}

// Handles compactions first, then switches. For each key there are three outcomes: a busy session
// or one without a terminal keeps it, a session gone from the list loses it silently, and a free
// one gets the command and loses it.
void ModelAdvisor::flushSwitches() {
  auto compactions = pendingCompact_;
  // Loops over a copy, because the callbacks handed out below replace the member set.
  for (const std::string& key : std::set<std::string>(pendingCompact_)) {
    auto found = hands_.findSession(key);
    if (found && (isBusy(*found->second) || !found->second->tty)) continue;
    compactions.erase(key);
    if (!found) continue;
    const std::string& name = found->first->name;
    context_.typeCommand(
        "/compact", *found->second,
        onceShown(Request::compact, key, L(name + ": Kontext wird zusammengefasst", name + ": compacting context")));
  }
  // The setter publishes on every call, so an unchanged set is not assigned.
  if (compactions != pendingCompact_) setPendingCompact(std::move(compactions));

  auto switches = pendingSwitch_;
  auto hints = hints_;
  for (const std::string& key : std::set<std::string>(pendingSwitch_)) {
    auto found = hands_.findSession(key);
    if (found && (isBusy(*found->second) || !found->second->tty)) continue;
    switches.erase(key);
    if (!found) continue;
    const std::string& name = found->first->name;
    // Claude Code saves the session's new model as the default of every new session: the user's own is put back
    // whatever became of the typed command, unless a default set meanwhile took its place.
    auto restoreDefault = [userDefault = DefaultModel::read()] { DefaultModel::restore(userDefault, cheaperModel); };
    context_.typeCommand(
        "/model " + std::string(cheaperModel), *found->second,
        onceShown(Request::modelSwitch, key, L(name + ": auf Sonnet gewechselt", name + ": switched to Sonnet"),
                  std::move(restoreDefault)));
    // Marks the session as answered, so that the next refresh does not offer the same switch while
    // its transcript still shows the old streak.
    dismissed_.insert(found->second->id);
    hints.erase(found->second->id);
  }
  if (switches != pendingSwitch_) setPendingSwitch(std::move(switches));
  setHints(std::move(hints));
}

void ModelAdvisor::dismissHint(const SessionItem& session) {
  dismissed_.insert(session.id);
  auto hints = hints_;
  hints.erase(session.id);
  setHints(std::move(hints));
  // Checked first, so that dismissing a plain hint does not announce a change of the pending
  // switches.
  if (pendingSwitch_.contains(sessionKey(session))) {
    auto switches = pendingSwitch_;
    switches.erase(sessionKey(session));
    setPendingSwitch(std::move(switches));
  }
}

void ModelAdvisor::requestSwitch(const SessionItem& session) {
  auto switches = pendingSwitch_;
  switches.insert(sessionKey(session));
  setPendingSwitch(std::move(switches));
  // Tries right away; for a busy session this changes nothing and the key waits.
  flushSwitches();
}

void ModelAdvisor::compact(const SessionItem& session) {
  auto compactions = pendingCompact_;
  // `erase` returns how many keys it removed, so 1 means a request was pending and this call
  // withdraws it.
  if (compactions.erase(sessionKey(session))) {
    setPendingCompact(std::move(compactions));
    return;
  }
  requestCompact(session);
}

void ModelAdvisor::requestCompact(const SessionItem& session) {
  auto compactions = pendingCompact_;
  compactions.insert(sessionKey(session));
  setPendingCompact(std::move(compactions));
  flushSwitches();
}

}  // namespace murvo
