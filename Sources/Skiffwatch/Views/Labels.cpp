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

QSize WrappingLabel::minimumSizeHint() const {
  return {TextLabel::minimumSizeHint().width(), fontMetrics().height() + 2 * margin()};
}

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
  setText(QString::fromStdString(Fmt::relative().string(std::min(*date_, now), now)));
}

}  // namespace murvo
