/*
 * Puts the presenter's badge and advisor texts into widgets. AdvisorLine redraws from two sides:
 * setHint brings a new session or hint, and the model's change signal reports that a pending
 * switch was set or cleared. Both end in refresh, which asks the advisor for the current state.
 * Its buttons do not alter the line themselves; they call the advisor, after aim_ has agreed that
 * the click counts for the session on display.
 */
#include "Skiffwatch/Views/WorkItems/SessionHintViews.hpp"

#include <QHBoxLayout>

#include "Skiffwatch/Model/ModelAdvisor.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"

namespace murvo {

namespace {

constexpr qreal badgeSize = 10.5;
constexpr qreal hintLineSize = 11.5;
constexpr qreal bulbSize = 10.5;
constexpr qreal closeSize = 8.5;

}  // namespace

ContextBadge::ContextBadge(double percent, QWidget* parent) : TextLabel({}, std::nullopt, parent) {
  setFont(Fonts::system(badgeSize, QFont::DemiBold));
  setPercent(percent);
}

void ContextBadge::setPercent(double percent) {
  std::optional<ContextBadgeLook> look = contextBadgeLook(percent);
  // An unusable percent hides the badge, and the next finite one brings it back with new text,
  // colour and tooltip.
  setVisible(look.has_value());
  if (!look) return;
  setText(qtext(look->text));
  setColor(look->color);
  setToolTip(qtext(look->help));
}

AdvisorLine::AdvisorLine(ModelAdvisor& advisor, SessionItem session, ModelHint hint, QWidget* parent)
    : QWidget(parent),
      advisor_(advisor),
      session_(std::move(session)),
      aim_(advisor.context()),
      hint_(hint),
      message_(new WrappingLabel({}, &Theme::fg2)),
      waiting_(new TextLabel({}, &Theme::fg3)),
      switch_(new TextButton({}, hintLineSize, &Theme::link,
                             [this] {
                               // session_ is read when the click arrives, so the button follows
                               // setHint without being reconnected. A click that aim_ turns down
                               // does nothing.
                               if (aim_.clickLands()) advisor_.requestSwitch(session_);
                             })),
      dismiss_(new RowButton([this] {
        if (aim_.clickLands()) advisor_.dismissHint(session_);
      })) {
  // Uses the member, since the parameter has been moved from by now.
  aim_.show(sessionKey(session_));
  aim_.watch(*switch_);
  aim_.watch(*dismiss_);
  auto row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new SymbolView("lightbulb", bulbSize, &Theme::orange), 0, Qt::AlignTop);
  message_->setFont(Fonts::system(hintLineSize));
  row->addWidget(message_, 1, Qt::AlignTop);
  row->addSpacing(4);
  waiting_->setFont(Fonts::system(badgeSize));
  row->addWidget(waiting_, 0, Qt::AlignTop);
  row->addWidget(switch_, 0, Qt::AlignTop);
  dismiss_->add(new SymbolView("xmark", closeSize, &Theme::fg3));
  dismiss_->setAccessibleName(qtext("Hinweis ausblenden", "Dismiss hint"));
  row->addWidget(dismiss_, 0, Qt::AlignTop);
  // Other model changes are ignored here; a new hint arrives through setHint instead. The
  // connection ends with this widget.
  connect(&advisor_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    if (value == ModelValue::pendingModelSwitch) refresh();
  });
  refresh();
}

// session_ and aim_ must change together: the aim judges clicks by the key it was last given,
// while the buttons act on session_.
void AdvisorLine::setHint(const SessionItem& session, ModelHint hint, bool picked) {
  session_ = session;
  if (picked) aim_.showPicked(sessionKey(session_));
  else aim_.show(sessionKey(session_));
  hint_ = hint;
  refresh();
}

void AdvisorLine::refresh() {
  // The pending state is asked for afresh and not stored, so the line cannot disagree with the
  // advisor after a refresh.
  AdvisorLook look = advisorLook(hint_.minutes, advisor_.switchPending(session_));
  message_->setText(qtext(look.message));
  waiting_->setVisible(look.waiting.has_value());
  waiting_->setText(qtext(look.waiting.value_or("")));
  // The waiting text and the button exclude each other; exactly one of them is offered.
  switch_->setVisible(!look.waiting);
  switch_->setTitle(qtext(look.switchTitle));
}

}  // namespace murvo
