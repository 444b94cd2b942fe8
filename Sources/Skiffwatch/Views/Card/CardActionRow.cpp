/*
 * Builds the buttons of a card's action row once and afterwards only changes their visibility,
 * colours and tooltips. setLook() stores the project and applies a look computed elsewhere, while
 * the buttons' handlers read the stored project when pressed, so they need no reconnecting after
 * an update. Jumping and compacting also ask the aimed target whether the press still counts. The
 * reply and expansion buttons change the panel's state, and their active look comes back with a
 * later setLook().
 */
#include "Skiffwatch/Views/Card/CardActionRow.hpp"

#include <QBoxLayout>
#include <QMenu>
#include <QPainter>

#include "Platform/Workspace.hpp"
#include "Skiffwatch/Model/ModelAdvisor.hpp"
#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/Services.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Model/WrapUpEngine.hpp"
#include "Skiffwatch/Views/Card/EndControl.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Shown.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Shared/MachineViews.hpp"
#include "Skiffwatch/Views/Shared/ProfileViews.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

// The tooltip may be left empty, as for the compact button, whose text changes with its look. The
// label is always a SymbolView, which the casts in setLook() depend on.
IconButton* symbolButton(QWidget* parent, int width, const char* symbol, qreal size, const QString& help,
                         Action action) {
  auto button = new IconButton(width, new SymbolView(symbol, size, &Theme::fg2, parent), std::move(action), parent);
  button->setHelp(help);
  return button;
}

// The eye and "view only · no tmux" on a rounded fill: a server session that cannot be typed into.
class ViewOnlyBadge : public QWidget {
 public:
  explicit ViewOnlyBadge(QWidget* parent) : QWidget(parent) {
    setFixedHeight(24);
    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(7, 0, 7, 0);
    layout->setSpacing(4);
    layout->addWidget(new SymbolView("eye", 10.5, &Theme::fg3, this), 0, Qt::AlignVCenter);
    auto text = new TextLabel(qtext("nur Anzeige · ohne tmux", "view only · no tmux"), &Theme::fg3, this);
    text->setFont(Fonts::system(11));
    layout->addWidget(text, 0, Qt::AlignVCenter);
    setToolTip(qtext("Läuft auf dem Server ohne tmux – nur Anzeige (in tmux starten oder mit --rc in der Claude-App)",
                     "Runs on the server without tmux – view only (start in tmux, or use --rc in the Claude app)"));
    // With a fixed policy the badge keeps the width its layout asks for, instead of being
    // stretched by the row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The colour is looked up at each paint, so a change of theme needs no more than a repaint.
    Shapes::fillRounded(painter, QRectF(rect()), 6, Theme::of(this).fill);
  }
};

// A 1 × 14 rule in `line` with 2 on each side.
class Divider : public QWidget {
 public:
  // The width of 5 is 2 blank, 1 painted and 2 blank; paintEvent draws at x = 2 and has to change
  // along with it.
  explicit Divider(QWidget* parent) : QWidget(parent) { setFixedSize(5, 14); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRectF(2, 0, 1, 14), Theme::of(this).line);
  }
};

}  // namespace

// `parts` is kept as a reference and used by the handlers long after construction, so it must
// outlive the row. `item` is copied and replaced by each setLook().
CardActionRow::CardActionRow(const ModelParts& parts, const ProjectItem& item, QWidget* parent)
    : QWidget(parent), parts_(parts), item_(item), aim_(parts.view.model) {
  auto layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);

  // The path is read from item_ at the press, so the button resumes the project shown last.
  resume_ = new IconButton(
      28, new SymbolView("play.fill", 9, &Theme::green, this), [this] { parts_.session.resume(item_.path); }, this);
  resume_->setBackground(&Theme::fill);
  // Another start profile for resuming, from the button's context menu.
  resume_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(resume_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    auto menu = new QMenu(this);
    // popup() returns while the menu is still open, so the menu cannot live on the stack; it
    // deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // `false` asks for entries that resume the project; the info well's pill for a new session
    // passes `true`.
    addProfileEntries(*menu, parts_.settings, parts_.session, item_.path, false);
    // The signal gives the position relative to the button, while popup() expects screen
    // coordinates.
    menu->popup(resume_->mapToGlobal(at));
  });
  viewOnly_ = new ViewOnlyBadge(this);
  jumpMark_ = new TextLabel(QStringLiteral(">_"), std::nullopt, this);
  jumpMark_->setFont(Fonts::monospaced(10.5, QFont::Bold));
  // Checks that a session exists before taking the first one, then asks aim_ whether this press
  // was meant for the session now in first place.
  auto focusFirstSession = [this] {
    if (!item_.sessions.empty() && aim_.clickLands()) parts_.session.focus(item_.sessions.front());
  };
  jump_ = new IconButton(28, jumpMark_, focusFirstSession, this);
  jump_->setHelp(qtext("Zum Terminal springen", "Jump to Terminal"));
  end_ = new EndControl(parts.wrapUps, this);
  reply_ = symbolButton(this, 24, "text.bubble", 12,
                        qtext("Antwort direkt an Claude senden", "Send a reply directly to Claude"),
                        [this] { toggleReply(); });
  compact_ = symbolButton(this, 24, "arrow.down.right.and.arrow.up.left", 11, {}, [this] {
    if (!item_.sessions.empty() && aim_.clickLands()) parts_.advisor.compact(item_.sessions.front());
  });
  // Watched are the two buttons whose handlers ask aim_.clickLands(). Another button that acts on
  // the first session and asks the same has to be added here.
  aim_.watch(*jump_);
  aim_.watch(*compact_);
  folder_ = symbolButton(this, 24, "folder", 12, qtext("Ordner im Dateimanager öffnen", "Open folder in file manager"),
                         [this] { Workspace::desktop().open(item_.path); });
  files_ = symbolButton(this, 24, "line.3.horizontal", 12, qtext("Geänderte Dateien", "Changed files"),
                        [this] { parts_.panel.toggleExpansion(item_.id, ExpansionTab::files); });
  info_ = symbolButton(this, 24, "info.circle", 12.5, QStringLiteral("Details"),
                       [this] { parts_.panel.toggleExpansion(item_.id, ExpansionTab::info); });
  detach_ = symbolButton(this, 24, "macwindow.on.rectangle", 11.5,
                         qtext("Als eigenes Fenster lösen – oder die Karte aus dem Panel ziehen",
                               "Detach as its own window – or drag the card out of the panel"),
                         [this] { parts_.detached.detach(item_.path, std::nullopt); });

  // The order here is the order on screen. setLook() shows the resume button, the badge or the
  // other four together, so hidden ones leave no gap at the start of the row.
  for (QWidget* control : std::initializer_list<QWidget*>{resume_, viewOnly_, jump_, end_, reply_, compact_})
    layout->addWidget(control, 0, Qt::AlignVCenter);
  layout->addWidget(new Divider(this), 0, Qt::AlignVCenter);
  for (QWidget* control : std::initializer_list<QWidget*>{folder_, files_, info_, detach_})
    layout->addWidget(control, 0, Qt::AlignVCenter);
  // The stretch takes up the free width and pushes the machine marker to the right edge.
  layout->addStretch(1);
  layout->addWidget(new ServerBadge(parts.machines, parts.remote, item, this), 0, Qt::AlignVCenter);
}

void CardActionRow::toggleReply() {
  // The panel holds at most one open reply by project id, so opening this one replaces that of
  // another card. With none open the comparison is also true, and the field opens.
  bool opens = parts_.panel.replyOpen() != item_.id;
  parts_.panel.setReplyOpen(opens ? std::optional<std::string>(item_.id) : std::nullopt);
  // Emitted after the state is set, so a receiver that asks the panel already finds this card's
  // reply open.
  if (opens) emit replyOpened();
}

void CardActionRow::setLook(const CardInputs& in, const CardActionsLook& look) {
  // Comes first, since the code below takes the session from item_ and the handlers use it from
  // now on.
  item_ = in.item;
  setShown(*resume_, look.leading == ActionCase::noSession);
  resume_->setHelp(qtext(look.resumeHelp));
  setShown(*viewOnly_, look.leading == ActionCase::viewOnly);
  // This case requires at least one session: front() below is called without a check, and on an
  // empty list that is undefined behaviour.
  bool controllable = look.leading == ActionCase::controllable;
  for (QWidget* control : std::initializer_list<QWidget*>{jump_, end_, reply_, compact_})
    setShown(*control, controllable);
  jump_->setBackground(look.jumpRed ? &Theme::red : &Theme::fill);
  jumpMark_->setColor(look.jumpRed ? &Theme::onRed : &Theme::fg);
  if (controllable) {
    // Reports the session now in first place under the same kind of key the wrap-ups use, so one
    // id on two machines counts as two targets.
    aim_.show(sessionKey(item_.sessions.front()));
    end_->setSession(item_.sessions.front(), item_);
  }
  reply_->setActive(look.replyActive);
  compact_->setActive(look.compactActive);
  compact_->setHelp(qtext(look.compactHelp));
  // The folder and changed-files buttons share one flag and come and go together.
  setShown(*folder_, look.localButtons);
  setShown(*files_, look.localButtons);
  files_->setActive(look.filesActive);
  // The cast holds because symbolButton() gave this button a SymbolView as its label; another kind
  // of label would make it invalid.
  static_cast<SymbolView*>(files_->label())->setColor(look.filesActive ? &Theme::fg : &Theme::fg2);
  info_->setActive(look.infoActive);
  static_cast<SymbolView*>(info_->label())->setColor(look.infoActive ? &Theme::fg : &Theme::fg2);
  setShown(*detach_, look.detachButton);
  detach_->setActive(look.detachActive);
}

}  // namespace murvo
