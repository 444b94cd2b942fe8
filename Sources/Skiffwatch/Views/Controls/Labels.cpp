/*
 * These labels derive what they show from a source they keep, and derive it again when the width,
 * font, palette or clock changes. The two shortening labels hold the whole text in `full_` and
 * pass QLabel only the part that fits, so `text()` is the cut form and each resize cuts afresh
 * from `full_`. `InkedPicture` does the same with a draw function, and `RelativeTime` with a date
 * and a timer.
 */
#include "Skiffwatch/Views/Controls/Labels.hpp"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "WayfellCore/Fmt.hpp"

namespace murvo {

namespace {

constexpr qreal sectionSize = 10;
constexpr qreal sectionTracking = 0.6;

}  // namespace

TextLabel::TextLabel(const QString& text, std::optional<ThemeColor> color, QWidget* parent)
    : QLabel(parent), color_(this, QPalette::WindowText, color) {
  // Inside a button a label would draw in the button's text colour; it keeps the one given here.
  setForegroundRole(QPalette::WindowText);
  setTextFormat(Qt::PlainText);
  setText(text);
}

void TextLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  color_.follow(event);
}

// `draw` runs once already here, so it must be callable; a later palette, such as a new parent's,
// reaches the picture through `changeEvent`.
InkedPicture::InkedPicture(Draw draw, QWidget* parent) : QLabel(parent), draw_(std::move(draw)) {
  setAlignment(Qt::AlignCenter);
  redraw();
}

void InkedPicture::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A palette change that leaves the text colour alone costs no new drawing.
  if (event->type() == QEvent::PaletteChange && palette().color(QPalette::WindowText) != ink_) redraw();
}

void InkedPicture::redraw() {
  ink_ = palette().color(QPalette::WindowText);
  setPixmap(QPixmap::fromImage(draw_(ink_)));
}

WrappingLabel::WrappingLabel(const QString& text, std::optional<ThemeColor> color, QWidget* parent)
    : TextLabel(text, color, parent) {
  setWordWrap(true);
}

QSize WrappingLabel::minimumSizeHint() const {
  return {TextLabel::minimumSizeHint().width(), fontMetrics().height() + 2 * margin()};
}

ElidedText::ElidedText(Qt::TextElideMode mode, qreal size, std::optional<ThemeColor> color, QWidget* parent)
    : TextLabel({}, color, parent), mode_(mode) {
  setFont(Fonts::system(size));
  // The size hint measures the shortened text. A layout that followed it would never give a cut
  // label its room back, so the horizontal hint is ignored.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedText::setFullText(const QString& text) {
  // `elidedWidth_` starts at -1, which no width equals, so the first call always gets through.
  if (text == full_ && width() == elidedWidth_) return;  // the rows set their texts at every refresh of the list
  full_ = text;
  elide();
}

QSize ElidedText::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedText::resizeEvent(QResizeEvent* event) {
  TextLabel::resizeEvent(event);
  elide();
}

void ElidedText::setSmallestScale(qreal scale) {
  smallest_ = scale;
  elide();
}

// With 200 px needed, 150 px there and a smallest scale of 0.6, a 12 pt font shrinks by 0.75 to 9
// pt. At 100 px the ratio 0.5 is held at 0.6, giving 7.2 pt, and `elide` cuts the rest. An empty
// text needs 0 px and returns before the division.
QFont ElidedText::shownFont() const {
  QFont shown = font();
  qreal needed = QFontMetricsF(shown).horizontalAdvance(full_);
  if (smallest_ >= 1 || needed <= width()) return shown;
  shown.setPointSizeF(shown.pointSizeF() * std::max(smallest_, width() / needed));
  return shown;
}

void ElidedText::changeEvent(QEvent* event) {
  TextLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) elide();
}

void ElidedText::elide() {
  elidedWidth_ = width();
  // Measured in the font `paintEvent` draws with, or a shrunk text would be cut too early.
  setText(QFontMetricsF(shownFont()).elidedText(full_, mode_, std::max(0, elidedWidth_)));
}

// QLabel would draw in `font()`, the full size. Setting the shrunk font on the label instead would
// lose the size `shownFont` starts from.
void ElidedText::paintEvent(QPaintEvent* event) {
  if (smallest_ >= 1) return TextLabel::paintEvent(event);
  QPainter painter(this);
  painter.setFont(shownFont());
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
}

LimitedText::LimitedText(std::optional<ThemeColor> color, QWidget* parent) : TextLabel({}, color, parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void LimitedText::setFullText(const QString& text) {
  if (text == full_) return;
  full_ = text;
  // The size hints depend on `full_`, so the layout has to ask for them again; if it then changes
  // the width, `resizeEvent` breaks the lines anew.
  updateGeometry();
  relayout();
}

void LimitedText::setLineLimit(std::optional<int> limit) {
  if (limit == limit_) return;
  limit_ = limit;
  updateGeometry();
  relayout();
}

// Wraps the whole text first, then keeps the lines within the limit; a limit below 1 counts as 1.
// With a limit of 2 and five wrapped lines, the first stays as it is and the second is cut from
// all the text that follows the first.
QStringList LimitedText::lines(int width) const {
  QStringList shown;
  if (full_.isEmpty() || width <= 0) return shown;
  QTextLayout layout(full_, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  std::vector<std::pair<int, int>> ranges;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width decides how much text the line takes, and the next line starts where this one
    // ends, so it is set before another is created.
    line.setLineWidth(width);
    ranges.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  std::size_t count = ranges.size();
  bool cut = limit_ && static_cast<std::size_t>(std::max(1, *limit_)) < count;
  if (cut) count = static_cast<std::size_t>(std::max(1, *limit_));
  for (std::size_t i = 0; i < count; ++i) {
    auto [start, length] = ranges[i];
    QString text = full_.mid(start, length);
    // The wrapped line alone would fit and get no ellipsis, hence the whole remainder, its line
    // breaks folded into spaces.
    if (cut && i + 1 == count) text = fontMetrics().elidedText(full_.mid(start).simplified(), Qt::ElideRight, width);
    shown << text.trimmed();
  }
  return shown;
}

int LimitedText::heightForWidth(int width) const {
  // An empty text has no lines but still takes the height of one.
  auto count = std::max<qsizetype>(1, lines(width).size());
  return static_cast<int>(count) * fontMetrics().lineSpacing();
}

QSize LimitedText::sizeHint() const {
  int width = std::min(fontMetrics().horizontalAdvance(full_) + 1, 400);
  return {width, heightForWidth(width)};
}

QSize LimitedText::minimumSizeHint() const { return {0, fontMetrics().lineSpacing()}; }

void LimitedText::resizeEvent(QResizeEvent* event) {
  TextLabel::resizeEvent(event);
  relayout();
}

// `lines` gives nothing for a width of 0, hence at least 1. Word wrap stays off in QLabel: the
// joined newlines are the breaks.
void LimitedText::relayout() { setText(lines(std::max(1, width())).join(QLatin1Char('\n'))); }

SectionLabel::SectionLabel(const QString& text, std::optional<ThemeColor> color, QWidget* parent)
    : TextLabel(text, color.value_or(&Theme::fg3), parent) {
  setFont(Fonts::system(sectionSize, QFont::DemiBold, sectionTracking));
  // At this small bold size the dots of capital umlauts ("NÄCHSTE", "GRÖSSTE") reach above the font's ascent,
  // where a label of the font's height would cut them off: the label keeps that room above its line.
  QFontMetricsF metrics(font());
  // `top()` is negative above the baseline: with -11.2 and an ascent of 10, 1.2 px stick out and
  // the margin becomes 2.
  qreal above = -metrics.tightBoundingRect(QStringLiteral("\u00c4\u00d6\u00dc")).top() - metrics.ascent();
  setContentsMargins(0, std::max(0, static_cast<int>(std::ceil(above))), 0, 0);
}

RelativeTime::RelativeTime(std::optional<std::chrono::system_clock::time_point> date, Clock clock, QWidget* parent)
    : TextLabel({}, std::nullopt, parent), date_(date), clock_(std::move(clock)), timer_(new QTimer(this)) {
  timer_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(period));
  connect(timer_, &QTimer::timeout, this, &RelativeTime::refresh);
  timer_->start();
  // The timer first fires after a whole period, so the first text is set here.
  refresh();
}

void RelativeTime::setDate(std::optional<std::chrono::system_clock::time_point> date) {
  date_ = date;
  refresh();
}

void RelativeTime::refresh() {
  if (!date_) {
    setText({});
    return;
  }
  auto now = clock_();
  setText(QString::fromStdString(Fmt::relative().string(std::min(*date_, now), now)));
}

}  // namespace murvo
