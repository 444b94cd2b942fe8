/*
 * Builds the parts of a phone snapshot from a project's status, sessions, results and usage
 * limits. In a project, each shown text passes through one helper that returns its plain form and
 * collects its web links in a shared list, so the order in which the texts are handled decides
 * which links survive the cut at the end. The usage forecasts keep their loaded history between
 * calls, while the other functions hold no state.
 */
#include "PhoneBuild/MobileMapping.hpp"

#include <algorithm>
#include <cmath>

#include "WayfellCore/L10n.hpp"
#include "WayfellCore/TaskLinks.hpp"

namespace murvo::MobileMapping {
namespace {

using std::chrono::seconds;

constexpr seconds historyRefresh{300};
constexpr seconds historySpan{8 * 86400};
constexpr seconds resultLifetime{600};
constexpr std::size_t maxSteps = 5;
constexpr std::size_t maxLinks = 6;

// The shown text of a status text; its web links join the project's links, each address once.
std::optional<std::string> plain(const std::optional<std::string>& text, const std::string& base,
                                 std::vector<MobileLink>& links) {
  if (!text || text->empty()) return std::nullopt;
  LinkedText parsed = TaskLinkParser::parse(*text, base);
  for (const auto& link : parsed.links()) {
    // Only web links are collected, but the returned text is the plain form of the whole input.
    if (link.kind != TaskLink::Kind::web) continue;
    // The list is shared by all texts of a project, so a repeated address keeps the label of its
    // first appearance.
    bool known = std::any_of(links.begin(), links.end(), [&](const auto& l) { return l.url == link.target; });
    if (!known) links.push_back(MobileLink{link.label, link.target});
  }
  return parsed.plain();
}

MobileTodo::State todoState(TodoState state) {
  switch (state) {
    case TodoState::open:
      return MobileTodo::State::open;
    case TodoState::active:
      return MobileTodo::State::active;
    case TodoState::done:
      return MobileTodo::State::done;
  }
  return MobileTodo::State::open;
}

MobileJob::State jobState(JobState state) {
  switch (state) {
    case JobState::running:
      return MobileJob::State::running;
    case JobState::done:
      return MobileJob::State::done;
    case JobState::failed:
      return MobileJob::State::failed;
  }
  return MobileJob::State::running;
}

MobileJob phoneJob(const JobItem& job) {
  MobileJob out{job.id, job.name, jobState(job.state), std::nullopt, job.countText(), job.label, job.updatedAt};
  // Two decimals are kept: a third becomes 0.33.
  if (auto fraction = job.fraction()) out.fraction = std::round(*fraction * 100) / 100;
  return out;
}

}  // namespace

MobileProject project(const ProjectInput& input) {
  MobileProject out(input.id, input.name, input.state);
  const ProjectStatus* status = input.status;
  const std::string& base = input.id;
  std::vector<MobileLink> links;
  if (status) out.title = status->title;
  // A project without sessions is not asked for a status.
  out.needsStatus = !input.sessions.empty() && !status;

  out.hint = plain(input.hint, base, links);
  if (status) out.waitingFor = plain(status->waitingFor, base, links);
  static const std::vector<std::string> none;
  // An empty list in the status counts as no list, so the fallback steps take over.
  const auto& steps = status && !status->nextSteps.empty() ? status->nextSteps
                      : input.fallbackSteps                ? *input.fallbackSteps
                                                           : none;
  // The limit counts the steps read, not the steps shown: of seven steps with the second one
  // empty, four are shown and the sixth does not move up.
  for (std::size_t i = 0; i < std::min(steps.size(), maxSteps); ++i) {
    if (auto step = plain(steps[i], base, links)) out.nextSteps.push_back(*step);
  }
  if (status) {
    for (const auto& todo : status->todos) {
      out.todos.push_back(
          MobileTodo{todo.id, plain(todo.text, base, links).value_or(""), todoState(todo.state), todo.important});
    }
  }
  if (links.size() > maxLinks) links.resize(maxLinks);
  out.links = std::move(links);

  if (status) {
    for (const auto& job : status->jobs) out.jobs.push_back(phoneJob(job));
    if (auto percent = status->todoPercent()) {
      out.progress = *percent;
    } else {
      out.progress = status->progress;
    }
  }
  if (input.lastActivity) out.lastActivity = *input.lastActivity;
  out.sessions = input.sessions;
  return out;
}

MobileState sessionState(LiveState state) {
  switch (state) {
    case LiveState::working:
      return MobileState::working;
    case LiveState::permission:
      return MobileState::permission;
    case LiveState::waiting:
    case LiveState::ended:
      return MobileState::waitingUser;
  }
  return MobileState::waitingUser;
}

MobileProfile plainStart() { return MobileProfile{"", L("Wie Claude Code", "Like Claude Code")}; }

std::vector<MobileResult> recentResults(const std::vector<MobileResult>& results, Time now) {
  std::vector<MobileResult> out;
  double at = MobileDate(now).secondsSinceUnix();
  for (const auto& result : results) {
    // A result exactly 600 seconds old is dropped; one dated after now has a negative age and
    // stays.
    if (at - result.at.secondsSinceUnix() < static_cast<double>(resultLifetime.count())) out.push_back(result);
  }
  return out;
}

void UsageForecasts::refresh(Time now) {
  // The first call finds loaded_ empty and loads. At exactly 300 seconds the old history still
  // serves.
  if (loaded_ && now - *loaded_ <= historyRefresh) return;
  // Eight days of history are read, with the start rounded down to whole seconds.
  history_ = UsageHistory::load(std::chrono::floor<seconds>(now - historySpan));
  loaded_ = now;
}

std::vector<MobileLimit> UsageForecasts::limits(const UsageSnapshot& usage, Time now) {
  refresh(now);
  std::vector<MobileLimit> out;
  for (const auto& limit : usage.sortedLimits()) {
    MobileLimit entry{limit.key, limit.label, std::round(limit.usedPercent), std::nullopt, std::nullopt};
    if (limit.resetsAt) entry.resetsAt = *limit.resetsAt;
    // The forecast gets the limit with its unrounded percentage; only the shown value is rounded.
    if (auto full = UsageHistory::forecast(limit, history_, std::chrono::floor<seconds>(now))) entry.fullAt = *full;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace murvo::MobileMapping
