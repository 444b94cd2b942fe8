/*
 * Small widgets that show shares and progress as bars with text beside them, plus helpers that
 * fill and empty layouts. Data comes in through setters: a row hands its look on to its labels and
 * bar, and ShareBar keeps a clamped fraction and paints from it at its current width.
 * IndexProgressLine instead pulls its value from the history state whenever the model reports a
 * change in indexing. Colours are looked up in the theme while painting, so stored values stay
 * independent of the palette.
 */
#include "Skiffwatch/Views/Sheets/InsightsParts.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "Skiffwatch/Model/HistoryState.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Sheets/CalendarPresenter.hpp"

namespace murvo {

namespace {

constexpr int progressBarWidth = 120;
constexpr int progressBarHeight = 5;

}  // namespace

TextLabel* sizedText(const std::string& content, qreal size, std::optional<ThemeColor> color, QFont::Weight weight) {
  auto label = new TextLabel(qtext(content), color);
  label->setFont(Fonts::system(size, weight));
  return label;
}

ElidedText* elidedText(const std::string& content, qreal size, Qt::TextElideMode mode, std::optional<ThemeColor> color,
                       QFont::Weight weight) {
  auto label = new ElidedText(mode, size, color);
  label->setFont(Fonts::system(size, weight));
  label->setFullText(qtext(content));
  return label;
}

// The labels start empty and the bar at zero; setLook fills them and may be called again on the
// same row, which is how rows are updated in place.
RankedRow::RankedRow(int valueWidth, QWidget* parent)
    : QWidget(parent),
      title_(elidedText({}, 12, Qt::ElideMiddle, std::nullopt)),
      bar_(new ShareBar(6, &Theme::indigo, 0.6, false, 3)),
      value_(sizedText({}, 11, std::nullopt)) {
  auto layout = row(this, 8);
  title_->setFixedWidth(130);
  title_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  value_->setFixedWidth(valueWidth);
  value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(title_);
  // Only the bar stretches. Rows of the same width and `valueWidth` therefore get bars of equal
  // length, and their fractions can be compared by eye.
  layout->addWidget(bar_, 1);
  layout->addWidget(value_);
}

void RankedRow::setLook(const std::string& key, const std::string& name, double fraction, const std::string& value) {
  setObjectName(qtext(key));
  title_->setFullText(qtext(name));
  bar_->setFraction(fraction);
  value_->setText(qtext(value));
}

QWidget* rankedRow(const std::string& key, const std::string& name, double fraction, const std::string& value,
                   int valueWidth) {
  auto line = new RankedRow(valueWidth);
  line->setLook(key, name, fraction, value);
  return line;
}

void clearLayout(QLayout* layout) {
  // Taking item 0 moves the others down, so the loop ends when the layout has nothing left to
  // give.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // deleteLater waits for the event loop, so the widget is hidden and detached first;
      // otherwise it would stay visible in the parent beside whatever is added next.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    // takeAt hands over the item, which is separate from the widget it held and has to be deleted
    // on its own.
    delete item;
  }
}

ScrollingColumn::ScrollingColumn(int spacing, QWidget* parent) : QScrollArea(parent) {
  auto content = new QWidget;
  // The layout is in place before setWidget, as QScrollArea requires for the content to show.
  column_ = new QVBoxLayout(content);
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  column_->setContentsMargins(14, 10, 12, 48);
  column_->setSpacing(spacing);
  setWidget(content);
  content->setAutoFillBackground(false);  // setWidget turned it on: the panel's background shows through
}

IndexProgressLine::IndexProgressLine(HistoryState& history, QWidget* parent)
    : QWidget(parent),
      history_(history),
      bar_(new ProgressBar(progressBarHeight, &Theme::link)),
      text_(new TextLabel({}, &Theme::fg3)) {
  auto layout = row(this, 8);
  bar_->setMaximumWidth(progressBarWidth);
  bar_->setMinimumWidth(progressBarWidth);
  text_->setFont(Fonts::system(11));
  layout->addWidget(bar_, 0, Qt::AlignVCenter);
  layout->addWidget(text_, 0, Qt::AlignVCenter);
  layout->addStretch();
  // With `this` as context the connection ends when the line is destroyed. `history_` is only a
  // reference and has to outlive the line.
  connect(&history_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    if (value == ModelValue::indexProgress) refresh();
  });
  // The signal reports later changes only, so an indexing already running is picked up here.
  refresh();
}

void IndexProgressLine::refresh() {
  const std::optional<double> progress = history_.indexProgress();
  setVisible(progress.has_value());
  if (!progress) return;
  bar_->setFraction(*progress);
  text_->setText(qtext(indexProgressText(*progress)));
}

ShareBar::ShareBar(int height, ThemeColor color, double opacity, bool track, qreal minimum, QWidget* parent)
    : QWidget(parent), color_(color), opacity_(opacity), track_(track), minimum_(minimum) {
  setFixedHeight(height);
  // The cast cuts off decimals, and the added pixel keeps the widget at least as wide as its stub:
  // a minimum of 2.5 gives 3, one of 3 gives 4.
  setMinimumWidth(static_cast<int>(minimum) + 1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ShareBar::setFraction(double fraction) {
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  update();
}

void ShareBar::setColor(ThemeColor color) {
  color_ = color;
  update();
}

// At 200 pixels and a minimum of 3, a fraction of 0.25 fills 50 pixels, while 0.01 would fill 2
// and is raised to 3. A fraction of 0 gets the stub as well.
qreal ShareBar::filledWidth() const { return std::max(width() * fraction_, minimum_); }

void ShareBar::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF whole(rect());
  const qreal radius = whole.height() / 2;
  if (track_) Shapes::fillRounded(painter, whole, radius, t.fill);
  const qreal filled = filledWidth();
  // Without a minimum, a zero fraction leaves just the track, if there is one.
  if (filled <= 0) return;
  QColor color = t.*color_;
  // The opacity scales the alpha the theme colour already has: 0.5 at an opacity of 0.6 gives 0.3.
  color.setAlphaF(static_cast<float>(color.alphaF() * opacity_));
  Shapes::fillRounded(painter, QRectF(whole.left(), whole.top(), filled, whole.height()), radius, color);
}

BlockButton::BlockButton(qreal radius, QMargins padding, int spacing, Action action, QWidget* parent)
    : FlatButton(std::move(action), parent), radius_(radius), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(padding);
  column_->setSpacing(spacing);
  // A button's children would draw their text in the button text colour; these keep their own colours.
  setBackgroundRole(QPalette::Window);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void BlockButton::add(QWidget* child) {
  // Without this a child could take the press itself, and a click on it would not reach the
  // button.
  child->setAttribute(Qt::WA_TransparentForMouseEvents);
  column_->addWidget(child);
}

// Replaces the button's own drawing with the background alone; the children paint themselves on
// top afterwards.
void BlockButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  Shapes::fillRounded(painter, QRectF(rect()), radius_, Theme::of(this).well);
}

}  // namespace murvo
