#pragma once
// What the usage, calendar and today tabs show: the rate-limit usage (this machine's or a server's, whichever is
// newer) and its history, today's events, and the transcript index with the progress of its pass. The index is read
// and updated on its own queue, one pass at a time; the other loads run on the model's shared queue.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "Base/SerialQueue.hpp"
#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "WayfellCore/FeedProtocol.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/TranscriptIndex.hpp"
#include "WayfellCore/Usage.hpp"

namespace murvo {

class HistoryState : public QObject {
  Q_OBJECT

 public:
  // What the history works with; each is set by the model that owns it.
  struct Hands {
    // The connected servers' states, each with the usage its machine last reported.
    std::function<const std::map<std::string, std::shared_ptr<const FeedState>>&()> serverStates;
    // This machine's project statuses as the fast refresh last read them.
    std::function<const std::map<std::string, ProjectStatus>&()> statuses;
  };

  HistoryState(ModelContext& context, Hands hands);

  // ---- Published values ----
  const std::shared_ptr<const TranscriptIndexData>& index() const { return index_; }
  // How far the running index pass is; none while none runs.
  std::optional<double> indexProgress() const { return indexProgress_; }
  const std::vector<UsagePoint>& usageHistory() const { return usageHistory_; }
  const std::vector<WayfellEvent>& events() const { return events_; }
  const std::optional<UsageSnapshot>& usage() const { return usage_; }
  // The usage's limits the settings do not hide.
  std::vector<UsageLimit> visibleUsage() const;
  // What the project's status lists as done on that day.
  std::vector<std::string> doneEntries(const std::string& path, const std::string& dayKey) const;
  // Where the history announces what it publishes.
  ModelContext& context() const { return context_; }
  // The stored index is being read or an index pass runs.
  bool busy() const { return indexWork_ > 0; }

  // ---- Loaders ----
  // Reads the stored index, unless a pass has already made one.
  void loadStoredIndex();
  // Updates the index from the transcripts of the project roots; nothing while a pass runs or in demo mode.
  void runIndex();
  // Runs an index pass when the last one is older than the shown tab asks for.
  void runIndexIfDue(Sheet shown);
  void reloadEvents();
  void reloadUsageHistory();

  // ---- Usage ----
  // This machine's usage as the fast refresh read it; the next refreshUsage takes it in.
  void setLocalUsage(std::optional<UsageSnapshot> usage) { localUsage_ = std::move(usage); }
  // Publishes the newest of this machine's usage and the servers' (this machine's on a tie).
  void refreshUsage();

 private:
  void indexPassEnded();

  ModelContext& context_;
  Hands hands_;
  std::shared_ptr<const TranscriptIndexData> index_;
  std::optional<double> indexProgress_;
  std::vector<UsagePoint> usageHistory_;
  std::vector<WayfellEvent> events_;
  std::optional<UsageSnapshot> usage_;
  std::optional<UsageSnapshot> localUsage_;
  Instant lastIndexRun_;
  bool indexRunning_ = false;
  int indexWork_ = 0;

  // Declared last, so it stops (and joins) first when the history goes.
  SerialQueue indexQueue_{"wayfell.index", SerialQueue::Priority::background};
};

}  // namespace murvo
