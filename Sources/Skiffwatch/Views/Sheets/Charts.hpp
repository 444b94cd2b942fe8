#pragma once
// The history tabs' two small charts, drawn with QPainter: a line chart of percentages over time on a fixed
// 0 to 100 scale, and a bar chart of values per day stacked by series. Both have a legend above the plot, grid
// lines at their value marks and a tooltip with the exact value under the pointer.
#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Skiffwatch/Views/Sheets/UsagePresenter.hpp"

namespace murvo {

// `value` with `decimals` decimals in the interface language's number form ("1.5", German "1,5").
std::string decimalText(double value, int decimals);

namespace ChartAxis {

// The colour of the n-th series; the same in light and dark, readable on both.
QColor seriesColor(std::size_t index);
// Marks from 0 up to at least `maximum` with a round step (1, 2, 2.5 or 5 times a power of ten), about four
// steps, and never below `smallestStep` (from 1 on, the steps are whole numbers); a maximum of 0 or less gives 0
// and 1 (or the smallest step).
std::vector<double> valueMarks(double maximum, double smallestStep = 0);
// A value mark's label: whole numbers cut towards zero while the marks step by 1 or more, else with the decimals
// the step needs (so that no two marks read alike), in the interface language's number form; "" for NaN.
std::string valueLabel(double value, double step);
// Hour marks between `from` and `to` at a step of 1, 2, 3, 6 or 12 hours that gives at most `maxMarks`.
std::vector<Date> hourMarks(Date from, Date to, int maxMarks);

}  // namespace ChartAxis

// Shared by both charts: the legend row, the plot rectangle and the tooltip event.
class Chart : public QWidget {
  Q_OBJECT
 public:
  explicit Chart(int height, QWidget* parent = nullptr);
  // The tooltip text for a point of the widget; empty when nothing is under it.
  virtual QString tooltipAt(const QPointF& point) const = 0;
  QRectF plotRect() const;

 protected:
  bool event(QEvent* event) override;
  void paintLegend(QPainter& painter, const std::vector<std::string>& names) const;
  // Grid lines and trailing labels for marks in [0, top].
  void paintValueAxis(QPainter& painter, const std::vector<double>& marks, double top,
                      const std::function<QString(double)>& label) const;
  double yAt(double value, double top) const;
};

// Lines of percentages over time; the x scale follows the data, the y scale is fixed to 0…100.
class LineChart : public Chart {
  Q_OBJECT
 public:
  explicit LineChart(QWidget* parent = nullptr);
  void setSeries(std::vector<ChartSeries> series);
  const std::vector<ChartSeries>& series() const { return series_; }
  QString tooltipAt(const QPointF& point) const override;
  QPointF pointAt(const ChartPoint& point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::pair<Date, Date> timeRange() const;

  std::vector<ChartSeries> series_;
};

// One column per day, the series' values stacked in it in series order; date labels under every second column,
// or fewer where the chart is too narrow for them.
class StackedBarChart : public Chart {
  Q_OBJECT
 public:
  explicit StackedBarChart(QWidget* parent = nullptr);
  // `unit` follows each value mark ("M"); `tooltip` gives the text of one segment (series, day, value).
  void setData(std::vector<Date> days, std::vector<ChartSeries> series, std::string unit,
               std::function<QString(const std::string&, Date, double)> tooltip);
  QString tooltipAt(const QPointF& point) const override;
  // The drawn rectangle of the series' segment on a day; none when it has no value there.
  std::optional<QRectF> segmentRect(std::size_t series, std::size_t day) const;
  double top() const;
  // A date label under the columns and its place.
  struct DayLabel {
    std::size_t day;
    std::string text;
    QRectF rect;
  };
  // The date labels of every n-th column from the first, n the smallest from 2 on at which no two labels come
  // closer than a small gap at the chart's width; each sits under its column, kept inside the plot.
  std::vector<DayLabel> placedDayLabels() const;
  std::vector<std::string> dayLabels() const;  // empty for the columns without a label

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<double> value(std::size_t series, std::size_t day) const;
  QRectF column(std::size_t day) const;

  std::vector<Date> days_;
  std::vector<ChartSeries> series_;
  std::string unit_;
  std::function<QString(const std::string&, Date, double)> tooltip_;
};

}  // namespace murvo
