// The model's background loaders (today's events, usage history, the transcript index, the
// terminal windows) and the small operations of the panel that start them.
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/AppModel.inc"

#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "Skiffwatch/Model/TerminalDetails.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {

namespace {

// Subtracted as whole days from the current second, not from midnight: at 15:00 the history starts
// at 15:00 UTC-wise eight times 24 hours earlier.
constexpr auto usageHistoryDays = 8;

// Rounds down, so 12:00:00.9 becomes 12:00:00 and a start time derived from it does not lie after
// the moment given.
std::chrono::sys_seconds seconds(Instant time) { return std::chrono::floor<std::chrono::seconds>(time); }

}  // namespace

void AppModel::reloadEvents() {
  // The start of the day is taken when the reload is asked for, not when the job runs, so a job
  // that waits past midnight still loads the day it was asked for. If the load does not finish,
  // the empty last handler leaves events_ as it was.
  background(
      *utilityQueue_, [since = Dates::startOfLocalDay(seconds(now()))] { return EventLog::loadAsWritten(since); },
      [](AppModel& model, std::vector<WayfellEvent>&& events) {
        model.publishIfChanged(model.events_, std::move(events), Value::events);
      },
      [](AppModel&) {});
}

void AppModel::reloadUsageHistory() {
  background(
      *utilityQueue_,
      [since = seconds(now()) - std::chrono::days(usageHistoryDays)] { return UsageHistory::load(since); },
      [](AppModel& model, std::vector<UsagePoint>&& points) {
        // Stored before publishing, so whoever reads on the announcement finds the new points.
        // Unlike the events, these are announced after each finished load, without a comparison.
        model.usageHistory_ = std::move(points);
        model.publish(Value::usageHistory);
      },
      [](AppModel&) {});
}

void AppModel::runIndex() {
  // A call during a run is dropped, not queued.
  if (indexRunning_ || Paths::isDemo()) return;
  indexRunning_ = true;
  // Marks the start of the run, not its end.
  lastIndexRun_ = now();
  QPointer<AppModel> self(this);
  auto progress = [self](double fraction) {
    onMainThread(self, [fraction](AppModel& model) {
      // The end is left to finish, which clears the progress: a report of 0.4 is shown, one of 1
      // is ignored.
      if (fraction >= 1) return;
      model.indexProgress_ = fraction;
      model.publish(Value::indexProgress);
    });
  };
  // Serves success and failure alike. Without it on the failure path indexRunning_ would stay true
  // and the guard above would drop all later runs.
  auto finish = [](AppModel& model) {
    model.indexProgress_.reset();
    model.publish(Value::indexProgress);
    model.indexRunning_ = false;
  };
  // The roots are copied into the job, so it does not read config_ while the main thread may
  // change it.
  background(
      *indexQueue_, [roots = config_.projectRoots, progress] { return TranscriptIndex::update(roots, progress); },
      [finish](AppModel& model, TranscriptIndexData&& index) {
        // A new object replaces the pointer, so a holder of the previous index keeps reading that
        // one unchanged.
        model.index_ = std::make_shared<const TranscriptIndexData>(std::move(index));
        model.publish(Value::index);
        finish(model);
      },
      finish);
}

void AppModel::refreshTerminalDetails() {
  // The job dereferences the terminal, so a model without one must stop here, before
  // detailsRunning_ is set.
  if (detailsRunning_ || Paths::isDemo() || !terminal()) return;
  detailsRunning_ = true;
  std::vector<KeyedScreen> screens = screenSource_ ? screenSource_->keyed() : std::vector<KeyedScreen>{};
  std::set<std::string> claudeTerminals;
  std::vector<SessionRef> sessions;
  for (const ProjectItem& item : projects_.items()) {
    if (item.sessions.empty()) continue;
    if (!item.isServerProject()) projects_.loadGit(item.path);
    for (const SessionItem& session : item.sessions) {
      sessions.push_back({session.id, session.cwd});
      // A session without a local terminal still goes into sessions, but adds nothing to
      // claudeTerminals.
      if (auto tty = localTTY(session)) claudeTerminals.insert(*tty);
    }
  }
  background(
      session_->queue(),
      [terminal = terminal(), screens, claudeTerminals, sessions] {
        return readTerminalDetails(*terminal, screens, claudeTerminals, sessions);
      },
      [](AppModel& model, TerminalDetails&& details) {
        model.publishIfChanged(model.windows_, std::move(details.windows), Value::windows);
        model.publishIfChanged(model.lastActions_, std::move(details.lastActions), Value::lastActions);
        model.arrangement_.setIdleWindows(std::move(details.idleWindowIds), std::move(details.idleWindowNames));
        // Both handlers must clear the flag, or no later refresh would get past the guard.
        model.detailsRunning_ = false;
      },
      [](AppModel& model) { model.detailsRunning_ = false; });
}

void AppModel::openWide(const std::optional<std::string>& projectId, std::optional<ExpansionTab> tab) {
  setMode(PanelMode::wide);
  setSheet(Sheet::projects);
  // Without a project the whole list is the target: paused projects are unfolded and the filter
  // for active ones is lifted.
  if (!projectId) {
    setPausedOpen(true);
    setOnlyActive(false);
    return;
  }
  if (!tab) return;
  setExpansion(Expansion{*projectId, *tab});
  if (*tab == ExpansionTab::files) projects_.loadGit(*projectId);
}

void AppModel::scheduleFlyoutHide() { panel_.scheduleFlyoutHide(); }

void AppModel::cancelFlyoutHide() { panel_.cancelFlyoutHide(); }

void AppModel::toggleText(const std::string& id) { panel_.toggleText(id); }

std::vector<std::string> AppModel::doneEntries(const std::string& path, const std::string& dayKey) const {
  auto status = statuses_.find(path);
  // The qualified name is needed: inside the member function a plain doneEntries would find the
  // member and hide the free function. A path without a status is passed on as nullopt.
  return murvo::doneEntries(status == statuses_.end() ? std::nullopt : std::optional(status->second), dayKey);
}

void AppModel::openSearch() {
  if (panel_.mode() == PanelMode::narrow) setMode(PanelMode::wide);
  setSheet(Sheet::projects);
  setSearchVisible(true);
  hooks.onMakeKey();
}

void AppModel::toggleExpansion(const std::string& id, ExpansionTab tab) {
  Expansion wanted{id, tab};
  // Id and tab must both match to close. With files open on one project, asking for files again
  // closes it, while another tab on the same project switches to that tab.
  if (panel_.expansion() == wanted) {
    setExpansion(std::nullopt);
    return;
  }
  setExpansion(wanted);
  if (tab == ExpansionTab::files) projects_.loadGit(id);
}

}  // namespace murvo
