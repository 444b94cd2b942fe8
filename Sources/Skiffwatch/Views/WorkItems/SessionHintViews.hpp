#pragma once
// Two small lines for a running session: `ContextBadge` (how full its context is) and `AdvisorLine` (the model
// advisor's offer to switch a session that only reads to Sonnet once it waits, or to dismiss the hint).
#include <QWidget>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Views/Controls/AimedTarget.hpp"
#include "Skiffwatch/Views/Controls/ItemControls.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/WorkItems/SessionHintPresenter.hpp"

namespace murvo {

class ModelAdvisor;

// Hidden for a percent that is not finite.
class ContextBadge : public TextLabel {
  Q_OBJECT
 public:
  explicit ContextBadge(double percent, QWidget* parent = nullptr);
  void setPercent(double percent);
};

class AdvisorLine : public QWidget {
  Q_OBJECT
 public:
  AdvisorLine(ModelAdvisor& advisor, SessionItem session, ModelHint hint, QWidget* parent = nullptr);
  // Follows the model's pending switches; the card sets a new hint as the model publishes it. `picked`: the user
  // brought the session up himself (see `AimedTarget::showPicked`).
  void setHint(const SessionItem& session, ModelHint hint, bool picked);

  WrappingLabel* message() const { return message_; }
  TextLabel* waiting() const { return waiting_; }
  TextButton* switchButton() const { return switch_; }
  RowButton* dismissButton() const { return dismiss_; }

 private:
  void refresh();

  ModelAdvisor& advisor_;
  SessionItem session_;
  AimedTarget aim_;  // a card's line follows its first session
  ModelHint hint_;
  WrappingLabel* message_;
  TextLabel* waiting_;
  TextButton* switch_;
  RowButton* dismiss_;
};

}  // namespace murvo
