#pragma once
// The usage tab: every rate limit with its bar, reset and forecast, the limits' lines over the last 24 hours,
// the indexing progress and, once the transcript index is loaded, the tokens per day and model, this week's
// projects and the largest sessions of the last 7 days. Each refresh updates the widgets in place (the charts'
// hover and tooltips stay); rows are made anew only when the set of rows changes.
#include <QWidget>

#include <string>
#include <vector>

#include "Skiffwatch/Views/Sheets/InsightsParts.hpp"
#include "Skiffwatch/Views/Sheets/UsagePresenter.hpp"

class QVBoxLayout;

namespace murvo {

class HistoryState;
class LimitRow;
class LineChart;
class RankedRow;
class SessionCard;
class StackedBarChart;
class TextLabel;

class UsageSheet : public ScrollingColumn {
  Q_OBJECT
 public:
  explicit UsageSheet(HistoryState& historyState, QWidget* parent = nullptr);

  QWidget* limits() const { return limits_; }
  QWidget* history() const { return history_; }
  QWidget* statistics() const { return statistics_; }
  // The charts while they are shown, else null.
  LineChart* historyChart() const { return historyChart_; }
  StackedBarChart* tokenChart() const { return tokenChart_; }

 protected:
  // Coming on screen in any way (the tab bar, a change of panel mode, the panel shown again) reloads the usage
  // history and starts an index run.
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void refreshLimits(Date now);
  void refreshHistory(Date now);
  void refreshStatistics(const TranscriptIndexData& index, Date now);
  void makeStatistics();

  HistoryState& historyState_;
  QWidget* limits_;
  TextLabel* limitsHint_;
  std::vector<LimitRow*> limitRows_;
  std::vector<std::string> limitKeys_;
  QWidget* history_;
  TextLabel* historyEmpty_;
  LineChart* historyChart_ = nullptr;
  QWidget* statistics_;
  TextLabel* cacheShare_ = nullptr;
  StackedBarChart* tokenChart_ = nullptr;
  QWidget* projects_ = nullptr;
  std::vector<RankedRow*> projectRows_;
  std::vector<std::string> projectKeys_;
  QWidget* sessions_ = nullptr;
  std::vector<SessionCard*> sessionCards_;
  std::vector<std::string> sessionKeys_;
};

}  // namespace murvo
