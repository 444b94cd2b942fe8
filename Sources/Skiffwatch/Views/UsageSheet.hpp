#pragma once
// The usage tab: every rate limit with its bar, reset and forecast, the limits' lines over the last 24 hours,
// the indexing progress and, once the transcript index is loaded, the tokens per day and model, this week's
// projects and the largest sessions of the last 7 days.
#include <QWidget>

#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Views/InsightsParts.hpp"
#include "Skiffwatch/Views/UsagePresenter.hpp"

class QVBoxLayout;

namespace murvo {

class LineChart;
class StackedBarChart;
class TextLabel;

class UsageSheet : public ScrollingColumn {
  Q_OBJECT
 public:
  explicit UsageSheet(AppModel& model, QWidget* parent = nullptr);

  QWidget* limits() const { return limits_; }
  QWidget* history() const { return history_; }
  QWidget* statistics() const { return statistics_; }
  // The charts while they are shown, else null.
  LineChart* historyChart() const { return historyChart_; }
  StackedBarChart* tokenChart() const { return tokenChart_; }

 private:
  void refresh();
  void refreshLimits(Date now);
  void refreshHistory(Date now);
  void refreshStatistics(const TranscriptIndexData& index, Date now);
  QWidget* limitRow(const LimitRowLook& look);
  QWidget* tokensSection(const TranscriptIndexData& index, Date now);
  QWidget* projectsSection(const TranscriptIndexData& index, Date now);
  QWidget* sessionsSection(const TranscriptIndexData& index, Date now);

  AppModel& model_;
  QWidget* limits_;
  QWidget* history_;
  QWidget* statistics_;
  LineChart* historyChart_ = nullptr;
  StackedBarChart* tokenChart_ = nullptr;
};

}  // namespace murvo
