/*
 * Draws two kinds of chart, lines of percentages over time and stacked bars per day, on a shared
 * base that supplies the plot rectangle, the legend, the value axis and the tooltip handling.
 * Setting new data stores it and asks for a repaint. Positions are not cached: painting and hit
 * testing both derive them from the stored data and the present widget size, through the same
 * geometry helpers, so a tooltip answers for the place where a value was drawn. The axis helpers
 * choose round steps, and the bar chart scales its columns to the topmost value mark.
 */
#include "Skiffwatch/Views/Sheets/Charts.hpp"

#include <fmt/format.h>

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>

#include "Base/Dates.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

// This strip, the time axis below and the value axis at the right are what plotRect() takes off
// the widget; painting outside the plot relies on the same sizes.
constexpr qreal legendHeight = 18;
constexpr qreal timeAxisHeight = 16;
constexpr qreal valueAxisWidth = 44;
constexpr qreal legendDot = 7;
constexpr qreal legendGap = 12;
constexpr qreal lineWidth = 2;
// In widget pixels, measured from the pointer to a data point, not to the line between two points.
constexpr qreal hoverDistance = 12;
constexpr double barShare = 0.62;  // of a column's width
constexpr std::size_t dayLabelStride = 2;
constexpr qreal dayLabelGap = 6;  // between two date labels at least
const std::array<double, 5> percentMarks{0, 25, 50, 75, 100};
constexpr double wholeMillions = 1;  // the token axis reads in whole millions: "0 M", "1 M", "2 M" …

QFont axisFont() { return Fonts::system(9.5); }

QString clockText(Date time) {
  const Dates::LocalTime local = Dates::localTime(time);
  return QString::fromStdString(fmt::format("{:02}:{:02}", local.hour, local.minute));
}

}  // namespace

// The formatted text has no thousands separators, so its only '.' is the decimal point and
// replacing it is enough. Every interface language but English gets the comma.
std::string decimalText(double value, int decimals) {
  std::string text = fmt::format("{:.{}f}", value, decimals);
  if (!L10n::isEnglish()) std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

namespace ChartAxis {

// The index wraps around, so a ninth series repeats the first colour. Legend and plot match only
// because both pass the series' position in the same list.
QColor seriesColor(std::size_t index) {
  static const std::array<QColor, 8> palette{
      QColor(0x3b, 0x82, 0xf6), QColor(0x22, 0xa0, 0x6b), QColor(0xf5, 0x9e, 0x0b), QColor(0xa8, 0x55, 0xf7),
      QColor(0xef, 0x44, 0x44), QColor(0x14, 0xb8, 0xa6), QColor(0xec, 0x48, 0x99), QColor(0x84, 0xcc, 0x16)};
  return palette[index % palette.size()];
}

// Takes a quarter of the maximum as the rough step and rounds it up to the next allowed one. For
// 7.3 the rough step is 1.825, the power 1 and the step 2, which gives 0, 2, 4, 6, 8.
std::vector<double> valueMarks(double maximum, double smallestStep) {
  // Written as a negated comparison so that NaN lands here too; the logarithm below needs a
  // positive, finite number. Two marks are returned even then, so callers can take a step and a
  // top from them.
  if (!(maximum > 0) || !std::isfinite(maximum)) return {0, std::max(1.0, smallestStep)};
  const double rough = maximum / 4;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  const bool whole = smallestStep >= 1;
  // Stays in force when no factor fits: a maximum of 30 has the rough step 7.5, 5 is too small,
  // and the step becomes 10.
  double step = std::max(power * 10, smallestStep);
  for (double factor : {1.0, 2.0, 2.5, 5.0}) {
    const double candidate = power * factor;
    // With whole steps 2.5 is passed over but 25 is not: a maximum of 9 with a smallest step of 1
    // has the rough step 2.25 and takes 5, giving 0, 5, 10.
    if (candidate >= rough && candidate >= smallestStep && (!whole || candidate == std::round(candidate))) {
      step = candidate;
      break;
    }
  }
  std::vector<double> marks;
  // The small deduction keeps a quotient that rounding left just above a whole number from adding
  // a mark too many.
  const int count = static_cast<int>(std::ceil(maximum / step - 1e-9));
  for (int i = 0; i <= count; ++i) marks.push_back(i * step);
  return marks;
}

// Decimals are added until the step itself is whole at that scale, six at most: 0.5 needs one,
// 0.25 needs two. The value is then written with as many, whatever its own digits are.
std::string valueLabel(double value, double step) {
  if (std::isnan(value)) return "";
  if (step >= 1 || !(step > 0)) return std::to_string(static_cast<long long>(std::trunc(value)));
  int decimals = 1;
  while (decimals < 6 && std::abs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
    ++decimals;
  return decimalText(value, decimals);
}

// Tries ever wider steps until the marks are few enough. From 09:20 to 15:10 with at most 3 marks,
// one hour gives six marks and two hours give 10:00, 12:00 and 14:00. If even 24 hours gives too
// many, that last list is returned as it is.
std::vector<Date> hourMarks(Date from, Date to, int maxMarks) {
  using std::chrono::hours;
  std::vector<Date> marks;
  for (int step : {1, 2, 3, 6, 12, 24}) {
    marks.clear();
    const Dates::LocalTime local = Dates::localTime(from);
    // Starting from the local hour rounded down to the step puts marks on even clock times instead
    // of at offsets from the first data point. The result can lie before the range, so the loop
    // below moves it forward.
    Date mark = Dates::fromLocalTime(local.year, local.month, local.day, (local.hour / step) * step);
    while (mark < from) mark += hours(step);
    for (; mark <= to; mark += hours(step)) marks.push_back(mark);
    if (static_cast<int>(marks.size()) <= maxMarks) break;
  }
  return marks;
}

}  // namespace ChartAxis

// ---- Chart ----

Chart::Chart(int height, QWidget* parent) : QWidget(parent) {
  setFixedHeight(height);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The lower bound of 1 keeps the rectangle from turning empty or negative in a tiny widget. A
// chart 120 high has a plot from y 18 to 104.
QRectF Chart::plotRect() const {
  return QRectF(0, legendHeight, std::max<qreal>(width() - valueAxisWidth, 1),
                std::max<qreal>(height() - legendHeight - timeAxisHeight, 1));
}

bool Chart::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  auto help = static_cast<QHelpEvent*>(event);
  const QString text = tooltipAt(help->pos());
  // Ignoring the event lets Qt offer it to the parent widget, and hiding the text removes a
  // tooltip left from a point the pointer has moved away from.
  if (text.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), text, this);
  }
  return true;
}

void Chart::paintLegend(QPainter& painter, const std::vector<std::string>& names) const {
  const Theme& t = Theme::of(this);
  painter.setFont(Fonts::system(10.5));
  const QFontMetricsF metrics(painter.font());
  qreal x = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const QString name = qtext(names[i]);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ChartAxis::seriesColor(i));
    painter.drawEllipse(QRectF(x, (legendHeight - legendDot) / 2 - 2, legendDot, legendDot));
    x += legendDot + 4;
    painter.setPen(t.fg2);
    painter.drawText(QRectF(x, 0, metrics.horizontalAdvance(name) + 2, legendHeight - 4),
                     Qt::AlignLeft | Qt::AlignVCenter, name);
    x += metrics.horizontalAdvance(name) + legendGap;
  }
}

// Widget y grows downwards, so the share is subtracted from the bottom. Values outside 0 to top
// are clamped to the plot's edges, and a top of 0 puts everything on the base line. On a plot from
// 18 to 104, 50 of 100 lies at 61.
double Chart::yAt(double value, double top) const {
  const QRectF plot = plotRect();
  const double share = top > 0 ? std::clamp(value / top, 0.0, 1.0) : 0.0;
  return plot.bottom() - share * plot.height();
}

void Chart::paintValueAxis(QPainter& painter, const std::vector<double>& marks, double top,
                           const std::function<QString(double)>& label) const {
  const Theme& t = Theme::of(this);
  const QRectF plot = plotRect();
  painter.setFont(axisFont());
  for (double mark : marks) {
    const double y = yAt(mark, top);
    painter.setPen(QPen(t.line, 1));
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(t.fg3);
    painter.drawText(QRectF(plot.right() + 4, y - 8, valueAxisWidth - 4, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     label(mark));
  }
}

// ---- LineChart ----

LineChart::LineChart(QWidget* parent) : Chart(120, parent) {}

void LineChart::setSeries(std::vector<ChartSeries> series) {
  series_ = std::move(series);
  update();
}

// The range spans the points of all series, so the lines share one time scale. Without points it
// is an arbitrary hour, and a single instant is widened by half an hour on both sides, which
// places it in the middle of the plot.
std::pair<Date, Date> LineChart::timeRange() const {
  std::optional<Date> first, last;
  for (const ChartSeries& line : series_)
    for (const ChartPoint& point : line.points) {
      first = first ? std::min(*first, point.x) : point.x;
      last = last ? std::max(*last, point.x) : point.x;
    }
  if (!first) return {Date{}, Date{} + std::chrono::hours(1)};
  if (*first == *last) return {*first - std::chrono::minutes(30), *last + std::chrono::minutes(30)};
  return {*first, *last};
}

QPointF LineChart::pointAt(const ChartPoint& point) const {
  const QRectF plot = plotRect();
  const auto [from, to] = timeRange();
  const double span = static_cast<double>((to - from).count());
  const double share = span > 0 ? static_cast<double>((point.x - from).count()) / span : 0.5;
  return {plot.left() + std::clamp(share, 0.0, 1.0) * plot.width(), yAt(point.y, 100)};
}

QString LineChart::tooltipAt(const QPointF& at) const {
  const ChartSeries* nearestLine = nullptr;
  const ChartPoint* nearest = nullptr;
  // The limit is the starting value, so farther points never qualify. On a tie the later point
  // wins, which is the one belonging to the series painted later.
  qreal best = hoverDistance;
  for (const ChartSeries& line : series_)
    for (const ChartPoint& point : line.points) {
      const qreal distance = QLineF(pointAt(point), at).length();
      if (distance <= best) {
        best = distance;
        nearest = &point;
        nearestLine = &line;
      }
    }
  if (!nearest) return {};
  return qtext(nearestLine->name) + " · " + clockText(nearest->x) + " · " + qtext(decimalText(nearest->y, 1) + " %");
}

void LineChart::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  std::vector<std::string> names;
  for (const ChartSeries& line : series_) names.push_back(line.name);
  paintLegend(painter, names);
  paintValueAxis(painter, {percentMarks.begin(), percentMarks.end()}, 100,
                 [](double mark) { return QString::number(static_cast<int>(mark)); });
  const QRectF plot = plotRect();
  const auto [from, to] = timeRange();
  painter.setFont(axisFont());
  painter.setPen(t.fg3);
  const qreal labelWidth = 40;
  // Allows about one label per 70 pixels, and two at the least: a plot 256 wide asks for at most
  // 3.
  for (Date mark : ChartAxis::hourMarks(from, to, std::max(2, static_cast<int>(plot.width() / 70)))) {
    const qreal x = pointAt({mark, 0}).x();
    const qreal left = std::clamp(x - labelWidth / 2, plot.left(), plot.right() - labelWidth);
    painter.drawText(QRectF(left, plot.bottom() + 2, labelWidth, timeAxisHeight - 2), Qt::AlignCenter, clockText(mark));
  }
  for (std::size_t i = 0; i < series_.size(); ++i) {
    const std::vector<ChartPoint>& points = series_[i].points;
    QPen pen(ChartAxis::seriesColor(i), lineWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // drawPath() also fills the path with the current brush, and the legend or an earlier dot has
    // left a coloured one set.
    painter.setBrush(Qt::NoBrush);
    if (points.size() == 1) {  // a limit seen once shows as a dot
      painter.setPen(Qt::NoPen);
      painter.setBrush(ChartAxis::seriesColor(i));
      painter.drawEllipse(pointAt(points.front()), lineWidth * 1.5, lineWidth * 1.5);
      continue;
    }
    QPainterPath path(pointAt(points.front()));
    for (std::size_t p = 1; p < points.size(); ++p) path.lineTo(pointAt(points[p]));
    painter.drawPath(path);
  }
}

// ---- StackedBarChart ----

StackedBarChart::StackedBarChart(QWidget* parent) : Chart(130, parent) {}

void StackedBarChart::setData(std::vector<Date> days, std::vector<ChartSeries> series, std::string unit,
                              std::function<QString(const std::string&, Date, double)> tooltip) {
  days_ = std::move(days);
  series_ = std::move(series);
  unit_ = std::move(unit);
  tooltip_ = std::move(tooltip);
  update();
}

// Points are matched by day key, so their time of day need not equal that of the column. The first
// positive point of the day counts and further ones are not added; zero or less is treated as no
// value. Both indices must be in range.
std::optional<double> StackedBarChart::value(std::size_t series, std::size_t day) const {
  const std::string key = TranscriptIndex::dayKey(days_[day]);
  for (const ChartPoint& point : series_[series].points)
    if (TranscriptIndex::dayKey(point.x) == key && point.y > 0) return point.y;
  return std::nullopt;
}

// The scale ends at a mark and not at the highest stack itself: a highest stack of 9 gives 10.
// With no values it is 1, so dividing by it is possible.
double StackedBarChart::top() const {
  double highest = 0;
  for (std::size_t day = 0; day < days_.size(); ++day) {
    double stack = 0;
    for (std::size_t s = 0; s < series_.size(); ++s) stack += value(s, day).value_or(0);
    highest = std::max(highest, stack);
  }
  return ChartAxis::valueMarks(highest, wholeMillions).back();
}

QRectF StackedBarChart::column(std::size_t day) const {
  const QRectF plot = plotRect();
  const qreal width = plot.width() / static_cast<qreal>(std::max<std::size_t>(days_.size(), 1));
  return {plot.left() + width * static_cast<qreal>(day), plot.top(), width, plot.height()};
}

// The segment stands on the sum of the series before it. With 4 and 2 on the highest day the top
// is 6, and in a plot from y 18 to 114 the second segment reaches from 50 up to 18.
std::optional<QRectF> StackedBarChart::segmentRect(std::size_t series, std::size_t day) const {
  if (series >= series_.size() || day >= days_.size() || !value(series, day)) return std::nullopt;
  const double scale = top();
  double below = 0;
  for (std::size_t s = 0; s < series; ++s) below += value(s, day).value_or(0);
  const QRectF box = column(day);
  const qreal barWidth = box.width() * barShare;
  const qreal bottom = yAt(below, scale);
  const qreal upper = yAt(below + *value(series, day), scale);
  return QRectF(box.center().x() - barWidth / 2, upper, barWidth, bottom - upper);
}

// Widens the stride until neighbours keep their gap, after the shift that holds them inside the
// plot. With columns 10 wide and labels 28 wide, the first label moves from -9 to 0 and the next
// may start at 34: stride 4 puts it at 31 and fails, stride 5 puts it at 41.
std::vector<StackedBarChart::DayLabel> StackedBarChart::placedDayLabels() const {
  const L10n::DateFormatter format = L10n::dateFormatter("ddMM");
  const QFontMetricsF metrics(axisFont());
  const QRectF plot = plotRect();
  for (std::size_t stride = dayLabelStride;; ++stride) {
    std::vector<DayLabel> labels;
    bool apart = true;
    for (std::size_t day = 0; apart && day < days_.size(); day += stride) {
      std::string text = format.string(days_[day]);
      const qreal width = metrics.horizontalAdvance(qtext(text));
      const qreal left =
          std::clamp(column(day).center().x() - width / 2, plot.left(), std::max(plot.left(), plot.right() - width));
      apart = labels.empty() || labels.back().rect.right() + dayLabelGap <= left;
      labels.push_back({day, std::move(text), QRectF(left, plot.bottom() + 2, width, timeAxisHeight - 2)});
    }
    // A single label is always apart: the search ends once the stride passes the last column.
    if (apart) return labels;
  }
}

std::vector<std::string> StackedBarChart::dayLabels() const {
  std::vector<std::string> labels(days_.size());
  for (DayLabel& label : placedDayLabels()) labels[label.day] = std::move(label.text);
  return labels;
}

// Each segment is enlarged by a pixel above and below so that very flat ones can still be hit.
// Where neighbours then overlap, the lower one wins because it is tested first.
QString StackedBarChart::tooltipAt(const QPointF& at) const {
  for (std::size_t day = 0; day < days_.size(); ++day)
    for (std::size_t s = 0; s < series_.size(); ++s)
      if (auto rect = segmentRect(s, day); rect && rect->adjusted(0, -1, 0, 1).contains(at) && tooltip_)
        return tooltip_(series_[s].name, days_[day], *value(s, day));
  return {};
}

void StackedBarChart::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  std::vector<std::string> names;
  for (const ChartSeries& s : series_) names.push_back(s.name);
  paintLegend(painter, names);
  // Feeding the top mark back in yields the same marks, as it is at most four steps high: 9 gives
  // 0, 5, 10, and so does 10. The grid therefore shares the scale of segmentRect().
  const std::vector<double> marks = ChartAxis::valueMarks(top(), wholeMillions);
  const double step = marks.size() > 1 ? marks[1] - marks[0] : 1;
  paintValueAxis(painter, marks, marks.back(), [this, step](double mark) {
    const std::string label = ChartAxis::valueLabel(mark, step);
    // An empty label stays empty, so the unit never stands alone beside a grid line.
    return label.empty() ? QString() : qtext(label + " " + unit_);
  });
  painter.setPen(Qt::NoPen);
  for (std::size_t day = 0; day < days_.size(); ++day)
    for (std::size_t s = 0; s < series_.size(); ++s)
      if (auto rect = segmentRect(s, day)) painter.fillRect(*rect, ChartAxis::seriesColor(s));
  painter.setFont(axisFont());
  painter.setPen(t.fg3);
  for (const DayLabel& label : placedDayLabels()) painter.drawText(label.rect, Qt::AlignCenter, qtext(label.text));
}

}  // namespace murvo
