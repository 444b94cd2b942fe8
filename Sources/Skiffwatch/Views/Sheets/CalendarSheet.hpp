#pragma once
// The calendar tab: the indexing progress, then the shown month's header with its active time, the heat grid of
// active minutes per day (a click selects a day), the selected day's projects and the week or month overview.
#include <QWidget>

#include <string>
#include <vector>

#include "Skiffwatch/Views/Sheets/CalendarPresenter.hpp"
#include "Skiffwatch/Views/Sheets/InsightsParts.hpp"

class QVBoxLayout;

namespace murvo {

class ElidedText;
class HistoryState;
class IconButton;
class PanelState;
class SegmentedPicker;
class TextLabel;
class Workspace;

// The month's days as one painted grid: the weekday labels, the blanks before the first day and a cell per day.
// It is one Tab stop: the arrows choose the day before or after and a week before or after, Home and End the
// month's first and last day, each as a click does; a screen reader reads it as the selected day.
class MonthGrid : public QWidget {
  Q_OBJECT
 public:
  explicit MonthGrid(PanelState& panel, QWidget* parent = nullptr);
  void setLook(MonthLook look);
  const MonthLook& look() const { return look_; }
  // The rectangle of the n-th day cell.
  QRectF cellRect(std::size_t day) const;
  std::optional<std::size_t> cellAt(const QPointF& point) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The day drawn with `outline`: the selected one, or today while no day of the month is selected.
  std::optional<std::size_t> cellWith(DayOutline outline) const;
  // The day `key` chooses, if it is a key of the grid: with no day of the month selected, an arrow starts at today
  // when it is in the month, else at the first day.
  std::optional<std::size_t> cellForKey(int key) const;
  int rowCount() const;
  qreal columnWidth() const;
  void paintCell(QPainter& painter, const DayCellLook& cell, const QRectF& box) const;

  PanelState& panel_;
  MonthLook look_;
};

class CalendarSheet : public ScrollingColumn {
  Q_OBJECT
 public:
  CalendarSheet(PanelState& panel, HistoryState& history, Workspace& workspace, QWidget* parent = nullptr);

  TextLabel* emptyText() const { return empty_; }
  QWidget* sections() const { return sections_; }
  TextLabel* monthTitle() const { return monthTitle_; }
  ElidedText* monthTotal() const { return monthTotal_; }
  IconButton* previousMonth() const { return previous_; }
  IconButton* nextMonth() const { return next_; }
  MonthGrid* grid() const { return grid_; }
  QWidget* dayDetail() const { return detail_; }
  SegmentedPicker* overviewPicker() const { return picker_; }
  QWidget* overviewRows() const { return overviewRows_; }
  bool showMonth() const { return showMonth_; }
  void setShowMonth(bool month);
  // Moves the shown month by `months`; the selected day stays.
  void shiftMonth(int months);

 protected:
  // Coming on screen in any way (the tab bar, a change of panel mode, the panel shown again) starts an index run.
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* makeHeader();
  QWidget* makeOverview();
  void refresh();
  // Shows the hint, the progress or the sections, as far as an index and a run are there.
  void showIndexState();
  void refreshDetail(const TranscriptIndexData& index);
  void refreshOverview(const TranscriptIndexData& index);
  QWidget* projectBlock(const ProjectBlockLook& look);

  PanelState& panel_;
  HistoryState& history_;
  Workspace& workspace_;
  bool showMonth_ = false;
  std::string today_;
  TextLabel* empty_;
  QWidget* sections_;
  TextLabel* monthTitle_ = nullptr;
  ElidedText* monthTotal_ = nullptr;
  IconButton* previous_ = nullptr;
  IconButton* next_ = nullptr;
  MonthGrid* grid_;
  QWidget* detail_;
  SegmentedPicker* picker_ = nullptr;
  TextLabel* overviewActive_ = nullptr;
  QWidget* overviewRows_ = nullptr;
};

}  // namespace murvo
