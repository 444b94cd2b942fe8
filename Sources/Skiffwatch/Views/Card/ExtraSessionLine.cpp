#include "Skiffwatch/Views/Card/ExtraSessionLine.hpp"

#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Views/Card/EndControl.hpp"
#include "Skiffwatch/Views/Card/ProjectCardPresenter.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"

namespace murvo {

ExtraSessionLine::ExtraSessionLine(SessionControl& control, WrapUpEngine& wrapUps, QWidget* parent)
    : QWidget(parent),
      control_(control),
      glyph_(new StateGlyph(GlyphKind::working, 8, this)),
      label_(new TextLabel({}, &Theme::fg3, this)) {
  auto layout = row(this, 6);
  label_->setFont(Fonts::system(11));
  auto mark = new TextLabel(QStringLiteral(">_"), std::nullopt, this);
  mark->setFont(Fonts::monospaced(10.5, QFont::Bold));
  jump_ = new IconButton(
      28, mark, [this] { control_.focus(session_); }, this);
  jump_->setBackground(&Theme::fill);
  jump_->setHelp(qtext("Zum Terminal springen", "Jump to Terminal"));
  // Made after the jump, which stands before it: a screen reader reads a widget's parts in the order they were made.
  end_ = new EndControl(wrapUps, this);
  layout->addWidget(glyph_, 0, Qt::AlignVCenter);
  layout->addWidget(label_, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  layout->addSpacing(4);
  layout->addWidget(jump_, 0, Qt::AlignVCenter);
  layout->addWidget(end_, 0, Qt::AlignVCenter);
}

void ExtraSessionLine::setSession(const SessionItem& session, const ProjectItem& project, int place) {
  session_ = session;
  ExtraSessionLook look = extraSessionLook(session);
  glyph_->setKind(look.glyph);
  label_->setText(qtext(look.label));
  end_->setSession(session, project);
  // The card's own buttons act on its first session; a screen reader tells this line's apart by its place and state:
  // "Jump to Terminal, session 2, working".
  const QString kind = qtext("Session", "session");
  const QString item = QString::number(place) + QStringLiteral(", ") + label_->text();
  nameForReaders(jump_, ofItem(jump_->toolTip(), kind, item));
  end_->nameForItem(kind, item);
}

}  // namespace murvo
