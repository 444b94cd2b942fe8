/*
 * Draws the wrap-up line of a card: a warning sign, a text, a cancel button and a progress bar
 * beneath them. The constructor builds the parts once, and each setWrapUp call fills them from
 * wrapUpLineLook. The widget keeps only the session key of the last wrap-up between calls.
 */
#include "Skiffwatch/Views/Card/WrapUpLine.hpp"

#include <QBoxLayout>

#include "Skiffwatch/Model/WrapUpEngine.hpp"
#include "Skiffwatch/Views/Card/ProjectCardPresenter.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"

namespace murvo {

WrapUpLine::WrapUpLine(WrapUpEngine& wrapUps, QWidget* parent)
    : QWidget(parent),
      wrapUps_(wrapUps),
      warning_(new SymbolView("exclamationmark.triangle.fill", 11.5, &Theme::orange, this)),
      text_(new WrappingLabel({}, &Theme::fg2, this)),
      cancel_(new TitledButton([this] { wrapUps_.cancel(key_); }, 5, this)),
      bar_(new ProgressBar(2, &Theme::fg3, false, this)) {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto line = new QHBoxLayout;
  line->setSpacing(6);
  line->addWidget(warning_, 0, Qt::AlignTop);
  line->addWidget(text_, 1, Qt::AlignTop);
  line->addSpacing(4);
  line->addWidget(cancel_, 0, Qt::AlignTop);
  column->addLayout(line);
  column->addWidget(bar_);
  cancel_->setLook(qtext("Abbrechen", "Cancel"), std::nullopt, &Theme::fg3, 11.5);
}

void WrapUpLine::setWrapUp(const WrapUp& wrapUp) {
  key_ = sessionKey(wrapUp);
  WrapUpLineLook look = wrapUpLineLook(wrapUp);
  // While confirming the look is invisible, which hides the whole line.
  setVisible(look.visible);
  warning_->setVisible(look.failed);
  text_->setText(qtext(look.text));
  text_->setFont(Fonts::system(look.failed ? 11.5 : 12));
  cancel_->setVisible(look.cancel);
  bar_->setVisible(look.bar.has_value());
  bar_->setFraction(look.bar.value_or(0));
}

}  // namespace murvo
