/*
 * Ends one session through two buttons, of which setSession shows one at a time. It keeps the
 * session and the project's name, and asks the engine for that session's wrap-up to choose the
 * button. Both buttons lead to tapped, which hands the kept values to the engine.
 */
#include "Skiffwatch/Views/Card/EndControl.hpp"

#include "Skiffwatch/Model/WrapUpEngine.hpp"
#include "Skiffwatch/Views/Card/ProjectCardPresenter.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Shown.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"

namespace murvo {

EndControl::EndControl(WrapUpEngine& wrapUps, QWidget* parent)
    : QWidget(parent),
      wrapUps_(wrapUps),
      aim_(wrapUps.context()),
      stop_(new IconButton(
          24, new SymbolView("stop.fill", 9.5, &Theme::fg, this), [this] { tapped(); }, this)),
      confirm_(new TitledButton([this] { tapped(); }, 5, this)) {
  auto layout = row(this, 0);
  stop_->setHelp(qtext("Session beenden (dokumentiert vorher)", "End session (documents first)"));
  confirm_->setLook(qtext("Wirklich beenden?", "Really end?"), &Theme::red, &Theme::onRed, 11.5);
  aim_.watch(*stop_);
  aim_.watch(*confirm_);
  layout->addWidget(stop_);
  layout->addWidget(confirm_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void EndControl::setSession(const SessionItem& session, const ProjectItem& project) {
  session_ = session;
  aim_.show(sessionKey(session));
  projectName_ = project.name;
  bool confirming = endConfirming(wrapUps_.find(session));
  setShown(*stop_, !confirming);
  setShown(*confirm_, confirming);
}

// Builds on the tooltip and the title set in the constructor, so those have to be in place first.
void EndControl::nameForItem(const QString& kind, const QString& item) {
  nameForReaders(stop_, ofItem(stop_->toolTip(), kind, item));
  nameForReaders(confirm_, ofItem(confirm_->text(), kind, item));
}

// Does not tell a first press from a confirming one; that is left to the engine. A press that aim_
// rejects does nothing.
void EndControl::tapped() {
  if (aim_.clickLands()) wrapUps_.endTapped(session_, projectName_);
}

}  // namespace murvo
