/*
 * Sets a coloured name badge and a text with clickable links side by side, and switches the pair
 * between a strong and a quiet look. setHint supplies content and colours together, so the same
 * line can be reused as the hint changes. The badge fills its rounded background itself and leaves
 * the word to the label class beneath it.
 */
#include "Skiffwatch/Views/Card/HintLine.hpp"

#include <QPainter>

#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/WorkItems/TaskLinkViews.hpp"

namespace murvo {

namespace {

// A short word on a rounded rectangle in a palette colour.
class BadgeLabel : public TextLabel {
 public:
  using TextLabel::TextLabel;

  void setFill(ThemeColor fill) {
    fill_ = fill;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    Shapes::fillRounded(painter, QRectF(rect()), 4, Theme::of(this).*fill_);
    // Ended before the base class paints: a widget can have only one active painter at a time.
    painter.end();
    TextLabel::paintEvent(event);
  }

 private:
  ThemeColor fill_ = &Theme::orangeTint;
};

}  // namespace

HintLine::HintLine(Workspace& workspace, QWidget* parent)
    : QWidget(parent),
      badge_(new BadgeLabel({}, std::nullopt, this)),
      text_(new LinkedTextView({}, std::nullopt, 12, this, workspace)) {
  auto layout = row(this, 6);
  badge_->setFont(Fonts::system(10, QFont::Bold, 0.4));
  badge_->setContentsMargins(5, 1, 5, 1);
  text_->setColor(&Theme::fg);
  layout->addWidget(badge_, 0, Qt::AlignTop);
  // The stretch of 1 gives the text the remaining width, and the top alignment keeps the badge
  // beside its first line when it wraps.
  layout->addWidget(text_, 1, Qt::AlignTop);
}

void HintLine::setHint(const std::string& who, const std::string& what, bool strong, std::optional<int> lineLimit,
                       const std::optional<std::string>& base) {
  strong_ = strong;
  badge_->setText(qtext(who));
  badge_->setColor(strong ? &Theme::onRed : &Theme::orange);
  // The header knows the badge only as a TextLabel; the cast holds because the constructor makes
  // it a BadgeLabel.
  static_cast<BadgeLabel*>(badge_)->setFill(strong ? &Theme::red : &Theme::orangeTint);
  text_->setText(what, base);
  text_->setLineLimit(lineLimit);
}

}  // namespace murvo
