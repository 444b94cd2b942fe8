/*
 * Text labels that take their colour from the theme, with variants that wrap, shorten to their
 * width, head a section or show how long ago something was. They build on TextLabel, which passes
 * change events on to its colour. The shortened label sets its text anew on each resize, the time
 * label on each tick of its timer.
 */
#include "Skiffwatch/Views/Labels.hpp"

#include <QEvent>
#include <QTimer>

#include <algorithm>

#include "Skiffwatch/Views/Fonts.hpp"
#include "WayfellCore/Fmt.hpp"

namespace murvo {

namespace {

constexpr qreal sectionSize = 10;
constexpr qreal sectionTracking = 0.6;

}  // namespace

TextLabel::TextLabel(const QString& text, std::optional<ThemeColor> color, QWidget* parent)
    : QLabel(parent), color_(this, QPalette::WindowText, color) {
  // Names with characters such as "<b>" are shown literally instead of being read as markup.
  setTextFormat(Qt::PlainText);
  setText(text);
}

void TextLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  color_.follow(event);
}

WrappingLabel::WrappingLabel(const QString& text, std::optional<ThemeColor> color, QWidget* parent)
    : TextLabel(text, color, parent) {
  setWordWrap(true);
}

// One line of text is enough as the minimum height, so a layout may go below the height of the
// wrapped text.
QSize WrappingLabel::minimumSizeHint() const {
  return {TextLabel::minimumSizeHint().width(), fontMetrics().height() + 2 * margin()};
}

ElidedText::ElidedText(Qt::TextElideMode mode, qreal size, std::optional<ThemeColor> color, QWidget* parent)
    : TextLabel({}, color, parent), mode_(mode) {
  setFont(Fonts::system(size));
  // The width comes from the layout alone; otherwise the shortened text would in turn determine
  // the width.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedText::setFullText(const QString& text) {
  // Kept apart because elide overwrites the label's text; a wider label can show more again.
  full_ = text;
  elide();
}

QSize ElidedText::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedText::resizeEvent(QResizeEvent* event) {
  TextLabel::resizeEvent(event);
  elide();
}

void ElidedText::elide() { setText(fontMetrics().elidedText(full_, mode_, std::max(0, width()))); }

SectionLabel::SectionLabel(const QString& text, std::optional<ThemeColor> color, QWidget* parent)
    : TextLabel(text, color.value_or(&Theme::fg3), parent) {
  setFont(Fonts::system(sectionSize, QFont::DemiBold, sectionTracking));
}

RelativeTime::RelativeTime(std::optional<std::chrono::system_clock::time_point> date, QWidget* parent, Clock clock)
    : TextLabel({}, std::nullopt, parent), date_(date), clock_(std::move(clock)), timer_(new QTimer(this)) {
  timer_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(period));
  connect(timer_, &QTimer::timeout, this, &RelativeTime::refresh);
  timer_->start();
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
  // A date in the future, as from a clock running ahead, is shown as now.
  setText(QString::fromStdString(Fmt::relative().string(std::min(*date_, now), now)));
}

}  // namespace murvo
