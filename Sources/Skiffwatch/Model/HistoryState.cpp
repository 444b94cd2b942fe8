// The usage tab's, the calendar's and the today tab's loaders and what they publish.
#include "Skiffwatch/Model/HistoryState.hpp"

#include "Skiffwatch/Model/Background.hpp"
#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

// Counted back from the current time in 24-hour days, not from a local midnight.
constexpr auto usageHistoryDays = 8;
constexpr auto indexAgeOnHistoryTabs = 120s;  // calendar or usage tab open
constexpr auto indexAgeElsewhere = 900s;

}  // namespace

// The distant past as the last run makes the first runIndexIfDue start a pass at once.
HistoryState::HistoryState(ModelContext& context, Hands hands)
    : context_(context), hands_(std::move(hands)), lastIndexRun_(distantPastInstant()) {}

// The murvo:: qualifier is needed because the member of the same name hides the free function.
std::vector<UsageLimit> HistoryState::visibleUsage() const {
  return murvo::visibleUsage(usage_, context_.config().hiddenUsageLimits);
}

std::vector<std::string> HistoryState::doneEntries(const std::string& path, const std::string& dayKey) const {
  const auto& statuses = hands_.statuses();
  auto status = statuses.find(path);
  return murvo::doneEntries(status == statuses.end() ? std::nullopt : std::optional(status->second), dayKey);
}

// indexWork_ goes up before the job is queued, so busy() is true at once; both the result and the
// failure handler take it down again.
void HistoryState::loadStoredIndex() {
  ++indexWork_;
  runInBackground(
      indexQueue_, this, [] { return TranscriptIndex::load(); },
      [](HistoryState& history, std::optional<TranscriptIndexData>&& index) {
        --history.indexWork_;
        // A pass may already have delivered a newer index, which the stored one must not replace.
        if (index && !history.index_) {
          history.index_ = std::make_shared<const TranscriptIndexData>(std::move(*index));
          history.context_.publish(ModelValue::index);
        }
      },
      [](HistoryState& history) { --history.indexWork_; });
}

void HistoryState::runIndex() {
  if (indexRunning_ || Paths::isDemo()) return;
  indexRunning_ = true;
  // Set at the start, so a failed pass also counts as run and the next one waits the full age.
  lastIndexRun_ = context_.now();
  ++indexWork_;
  // The progress callback outlives this call, so it holds a QPointer, which turns null when the
  // history is destroyed, rather than a bare this.
  QPointer<HistoryState> self(this);
  auto progress = [self](double fraction) {
    onMainThread(self, [fraction](HistoryState& history) {
      // Completion is shown by indexPassEnded clearing the progress, not by a value of 1.
      if (fraction >= 1) return;
      history.indexProgress_ = fraction;
      history.context_.publish(ModelValue::indexProgress);
    });
  };
  // The project roots are copied into the job here, so the background work does not read the
  // context's configuration.
  runInBackground(
      indexQueue_, this,
      [roots = context_.config().projectRoots, progress] { return TranscriptIndex::update(roots, progress); },
      [](HistoryState& history, TranscriptIndexData&& index) {
        history.index_ = std::make_shared<const TranscriptIndexData>(std::move(index));
        history.context_.publish(ModelValue::index);
        history.indexPassEnded();
      },
      [](HistoryState& history) { history.indexPassEnded(); });
}

// Runs after success and failure alike; if indexRunning_ stayed set, runIndex would refuse every
// later pass.
void HistoryState::indexPassEnded() {
  indexProgress_.reset();
  context_.publish(ModelValue::indexProgress);
  indexRunning_ = false;
  --indexWork_;
}

// A pass started 300 s ago is due on the calendar or usage tab (over 120 s) but not elsewhere (900
// s).
void HistoryState::runIndexIfDue(Sheet shown) {
  auto indexAge = shown == Sheet::calendar || shown == Sheet::usage ? indexAgeOnHistoryTabs : indexAgeElsewhere;
  if (context_.now() - lastIndexRun_ > indexAge) runIndex();
}

void HistoryState::reloadEvents() {
  // The job fills this shared vector and the completion moves it out; if the job did not finish,
  // the events shown before stay.
  auto events = std::make_shared<std::vector<WayfellEvent>>();
  auto since = Dates::startOfLocalDay(wholeSeconds(context_.now()));
  context_.background([events, since] { *events = EventLog::loadAsWritten(since); },
                      [this, events](bool finished) {
                        if (finished) context_.publishIfChanged(events_, std::move(*events), ModelValue::events);
                      });
}

void HistoryState::reloadUsageHistory() {
  auto points = std::make_shared<std::vector<UsagePoint>>();
  auto since = wholeSeconds(context_.now()) - std::chrono::days(usageHistoryDays);
  context_.background([points, since] { *points = UsageHistory::load(since); },
                      [this, points](bool finished) {
                        if (!finished) return;
                        usageHistory_ = std::move(*points);
                        context_.publish(ModelValue::usageHistory);
                      });
}

void HistoryState::refreshUsage() {
  std::optional<UsageSnapshot> best = localUsage_;
  for (const auto& [server, state] : hands_.serverStates()) {
    if (!state->usage) continue;
    // The strict comparison keeps the local usage on a tie. With no usage from any source, best
    // stays empty and replaces an earlier value.
    if (!best || best->updatedAt < state->usage->updatedAt) best = state->usage;
  }
  context_.publishIfChanged(usage_, std::move(best), ModelValue::usage);
}

}  // namespace murvo
