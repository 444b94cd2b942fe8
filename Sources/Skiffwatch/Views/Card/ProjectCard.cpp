#include "Skiffwatch/Views/Card/ProjectCard.hpp"

#include <chrono>

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>

#include "Platform/Workspace.hpp"
#include "Skiffwatch/Model/ModelAdvisor.hpp"
#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/ProjectActions.hpp"
#include "Skiffwatch/Model/ProjectDetails.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Model/WrapUpEngine.hpp"
#include "Skiffwatch/Views/Card/CardActionRow.hpp"
#include "Skiffwatch/Views/Card/ExtraSessionLine.hpp"
#include "Skiffwatch/Views/Card/FilesWell.hpp"
#include "Skiffwatch/Views/Card/HintLine.hpp"
#include "Skiffwatch/Views/Card/InfoWell.hpp"
#include "Skiffwatch/Views/Card/ReplyField.hpp"
#include "Skiffwatch/Views/Card/WrapUpLine.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/HeldOrder.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Shown.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Shared/DetachSource.hpp"
#include "Skiffwatch/Views/Shared/PanelPresenter.hpp"
#include "Skiffwatch/Views/WorkItems/JobViews.hpp"
#include "Skiffwatch/Views/WorkItems/ReportViews.hpp"
#include "Skiffwatch/Views/WorkItems/SessionHintViews.hpp"
#include "Skiffwatch/Views/WorkItems/TaskLinkPresenter.hpp"
#include "Skiffwatch/Views/WorkItems/TaskLinkViews.hpp"
#include "Skiffwatch/Views/WorkItems/TodoViews.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

std::vector<std::string> sessionIds(const std::vector<SessionItem>& sessions) {
  std::vector<std::string> ids;
  for (const SessionItem& session : sessions) ids.push_back(session.id);
  return ids;
}

constexpr qreal cardRadius = 8;
constexpr int bodyIndent = 20;
constexpr int bodySpacing = 4;
constexpr qreal messageOpacity = 0.7;
constexpr std::chrono::seconds cardAgeInterval{30};

// Until the next whole multiple of the age interval on the steady clock: the same moment for every card, so that
// their ages move on in one wake-up and one layout of the list.
std::chrono::milliseconds untilNextCardAgeStep() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::ceil<std::chrono::milliseconds>(cardAgeInterval - now % cardAgeInterval);
}

LimitedText* limited(QWidget* parent, qreal size, std::optional<ThemeColor> color, QFont font = {}) {
  auto text = new LimitedText(color, parent);
  text->setFont(font == QFont() ? Fonts::system(size) : font);
  return text;
}

// An empty place in the card for a view that another part of the application fills in.
QWidget* slot(QWidget* parent) {
  auto holder = new QWidget(parent);
  auto layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  holder->hide();
  return holder;
}

// The approval's message on the card's own colour at 70 %.
class MessageBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QColor fill = Theme::of(this).card;
    fill.setAlphaF(fill.alphaF() * messageOpacity);
    QPainter painter(this);
    Shapes::fillRounded(painter, QRectF(rect()), 5, fill);
  }
};

// A text button without a frame, in `link`.
TitledButton* linkButton(QWidget* parent, const QString& title, const QString& help, Action action) {
  auto button = new TitledButton(std::move(action), 0, parent);
  button->setLook(title, std::nullopt, &Theme::link, 11.5);
  button->setToolTip(help);
  return button;
}

}  // namespace

// ---- Status texts ----

CardTexts::CardTexts(PanelState& panel, Workspace& workspace, QWidget* parent)
    : QWidget(parent),
      panel_(panel),
      title_(limited(this, 12, &Theme::fg2)),
      step_(new LinkedTextView({}, std::nullopt, 12, this, workspace)),
      chevron_(new SymbolView("chevron.down", 8.5, &Theme::fg3, this)),
      noStatus_(new TextLabel({}, &Theme::fg3, this)),
      messageBox_(new MessageBox(this)),
      message_(limited(this, 11.5, std::nullopt, Fonts::monospaced(11.5))),
      waiting_(new LinkedTextView({}, std::nullopt, 12, this, workspace)),
      hint_(new HintLine(workspace, this)) {
  waiting_->setColor(&Theme::indigo);
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(title_);

  stepRow_ = new QWidget(this);
  auto step = row(stepRow_, 5);
  auto arrow = new TextLabel(QStringLiteral("\u2192"), &Theme::fg3, stepRow_);
  arrow->setFont(Fonts::system(12));
  step->addWidget(arrow, 0, Qt::AlignTop);
  step->addWidget(step_, 1, Qt::AlignTop);
  step->addSpacing(2);
  step->addWidget(chevron_, 0, Qt::AlignTop);
  column->addWidget(stepRow_);

  noStatus_->setText(qtext("Noch kein Status", "No status yet"));
  noStatus_->setFont(Fonts::system(12));
  column->addWidget(noStatus_);

  auto box = new QVBoxLayout(messageBox_);
  box->setContentsMargins(8, 6, 8, 6);
  box->addWidget(message_);
  column->addWidget(messageBox_);

  // The font has no hourglass character: the symbol font's hourglass stands for "⌛".
  waitingRow_ = markedRow(new SymbolView("hourglass", 12, &Theme::indigo, this), waiting_, this);
  column->addWidget(waitingRow_);
  column->addWidget(hint_);
  chips_ = new TaskLinkChips(this);
  chips_->setContentsMargins(0, 1, 0, 0);
  column->addWidget(chips_);
}

void CardTexts::setLook(const std::string& id, const CardTextsLook& look, const std::string& userLabel) {
  id_ = id;
  foldable_ = look.foldable;
  setShown(*title_, look.title.has_value());
  title_->setFullText(qtext(look.title.value_or("")));
  title_->setLineLimit(look.lineLimit);
  setShown(*stepRow_, look.nextStep.has_value());
  step_->setText(look.nextStep.value_or(""), look.base);
  step_->setLineLimit(look.lineLimit);
  setShown(*chevron_, look.foldable);
  chevron_->setName(look.open ? "chevron.up" : "chevron.down");
  setShown(*noStatus_, look.noStatusYet);
  setShown(*messageBox_, look.permissionMessage.has_value());
  message_->setFullText(qtext(look.permissionMessage.value_or("")));
  message_->setLineLimit(look.open ? std::nullopt : std::optional<int>(2));
  setShown(*waitingRow_, look.waitingFor.has_value());
  waiting_->setText(look.waitingFor.value_or(""), look.base);
  waiting_->setLineLimit(look.lineLimit);
  setShown(*hint_, look.hint.has_value());
  hint_->setHint(userLabel, look.hint.value_or(""), look.strongHint, look.lineLimit, look.base);
  chips_->setLinks(look.links, look.base);
  if (QString tip = qtext(look.tooltip); tip != toolTip()) setToolTip(tip);
}

void CardTexts::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && foldable_) panel_.toggleText(id_);
}

// ---- The card ----

ProjectRow::ProjectRow(const ModelParts& parts, const ProjectItem& item, bool detachedCopy, Workspace* workspace,
                       QWidget* parent)
    : QWidget(parent),
      parts_(parts),
      item_(item),
      detachedCopy_(detachedCopy),
      workspace_(workspace ? *workspace : Workspace::desktop()),
      ageTimer_(new QTimer(this)),
      contextAim_(parts.view.model) {
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 10, 8);
  column->setSpacing(4);
  column->addWidget(buildHeader());

  auto body = body_ = new QVBoxLayout;
  body->setContentsMargins(bodyIndent, 0, 0, 0);
  body->setSpacing(bodySpacing);
  column->addLayout(body);

  // The lines most cards never show are made when first shown (the ensure… functions), each in its place between
  // these.
  texts_ = new CardTexts(parts.panel, workspace_, this);
  body->addWidget(texts_);
  advisorSlot_ = slot(this);
  advisorSlot_->show();
  body->addWidget(advisorSlot_);
  jobLines_ = new JobLines(parts.projectActions, this);
  body->addWidget(jobLines_);
  actions_ = new CardActionRow(parts, item, this);
  actions_->setContentsMargins(0, 3, 0, 0);
  body->addWidget(actions_);
  connect(actions_, &CardActionRow::replyOpened, this, [this] { replyField()->takeFocus(); });
  extraLayout_ = new QVBoxLayout;
  extraLayout_->setContentsMargins(0, 0, 0, 0);
  extraLayout_->setSpacing(bodySpacing);
  body->addLayout(extraLayout_);
  column->addStretch(1);  // height beyond what the card needs stays below it

  DetachSource::attach(*this, parts.detached, item.path, detachedCopy);

  // The age goes on with the clock between the model's changes.
  ageTimer_->setSingleShot(true);
  ageTimer_->setTimerType(Qt::PreciseTimer);
  connect(ageTimer_, &QTimer::timeout, this, [this] {
    showClock(parts_.view.now());
    ageTimer_->start(untilNextCardAgeStep());
  });
  ageTimer_->start(untilNextCardAgeStep());
  connect(&parts_.view.model, &ModelContext::changed, this, [this](ModelValue value) {
    using enum ModelValue;
    switch (value) {
      case expansion:
      case expandedTexts:
      case replyOpen:
      case collapsedCards:
      case wrapUps:
      case metrics:
      case inboxCounts:
      case modelHints:
      case pendingCompact:
      case config:
        refresh();
        break;
      default:
        break;
    }
  });
  // The keys leaving a control of the card give the model's order back, as the pointer leaving the card does. The
  // focus also leaves a control that the card is taking away while it shows itself anew: it looks once that is done.
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* from, QWidget*) {
    if (!sessionOrderHeld_ || !isAncestorOf(from)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (!pointerIsOver(*this) && releaseSessionOrder()) refresh();
        },
        Qt::QueuedConnection);
  });
  // A card made anew in place of one that held its sessions' order (the panel made anew for another language) goes
  // on with that order: the control the keys come back to and a reply being written stay with their session.
  std::vector<std::string> carriedOver = parts_.panel.heldSessionOrder(heldOrderKey(item.id));
  showInOrder(item, carriedOver);
  if (sessionOrderHeld_) holdTakenOverOrderUntilSettled();
  // The look worked out while the card is made, before it stands in its list, does not count as shown: the list's
  // first update works it out again where the card stands, so that its texts measure themselves there.
  shownInputs_.reset();
}

// The focus moves while the controls go: the card is no longer there to follow it.
ProjectRow::~ProjectRow() { disconnect(focusWatch_); }

QWidget* ProjectRow::buildHeader() {
  auto header = new QWidget(this);
  header->setMinimumHeight(20);
  auto layout = row(header, 8);
  glyph_ = new StateGlyph(GlyphKind::paused, 8, header);
  name_ = new ElidedText(Qt::ElideMiddle, 13, std::nullopt, header);
  name_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  contextBadge_ = new ContextBadge(0, header);
  remote_ = new PlainButton(
      new SymbolView("iphone.gen3", 10.5, &Theme::fg3, header),
      [this] {
        if (!item_.sessions.empty() && item_.sessions.front().remoteURL &&
            opensRemoteControl(*item_.sessions.front().remoteURL))
          workspace_.open(QUrl(qtext(*item_.sessions.front().remoteURL)).toEncoded().toStdString());
      },
      header);
  meta_ = new TextLabel({}, std::nullopt, header);
  meta_->setFont(Fonts::system(11, QFont::DemiBold));
  collapseSymbol_ = new SymbolView("chevron.up", 9, &Theme::fg3, header);
  collapse_ = new PlainButton(
      collapseSymbol_, [this] { parts_.panel.toggleCollapsed(item_.id); }, header);
  collapse_->setFixedSize(16, 16);

  layout->addWidget(glyph_, 0, Qt::AlignVCenter);
  layout->addWidget(name_, 1, Qt::AlignVCenter);
  layout->addSpacing(4);
  layout->addWidget(contextBadge_, 0, Qt::AlignVCenter);
  layout->addWidget(remote_, 0, Qt::AlignVCenter);
  layout->addWidget(meta_, 0, Qt::AlignVCenter);
  layout->addWidget(collapse_, 0, Qt::AlignVCenter);
  return header;
}

// Above the advisor's slot.
QWidget& ProjectRow::ensureContextRow() {
  if (contextRow_) return *contextRow_;
  contextRow_ = new QWidget(this);
  auto layout = row(contextRow_, 8);
  auto gauge = new SymbolView("gauge.with.dots.needle.67percent", 11.5, &Theme::orange, contextRow_);
  contextText_ = new TextLabel({}, &Theme::orange, contextRow_);
  contextText_->setFont(Fonts::system(11.5));
  waitingPause_ = new TextLabel(qtext("wartet auf Pause …", "waiting for a pause …"), &Theme::fg3, contextRow_);
  waitingPause_->setFont(Fonts::system(11.5));
  QString compactHelp = qtext(
      "Kontext zusammenfassen (/compact), sobald die Session wartet. Kostet einmal etwa die Kontextgröße an Tokens, "
      "danach wird jede Runde günstiger.",
      "Compact the context (/compact) once the session waits. Costs about the context size in tokens once, then every "
      "turn gets cheaper.");
  auto compact = linkButton(contextRow_, qtext("Zusammenfassen", "Compact"), compactHelp, [this] {
    if (!item_.sessions.empty() && contextAim_.clickLands()) parts_.advisor.compact(item_.sessions.front());
  });
  auto wrapUp = linkButton(contextRow_, qtext("Sauber beenden", "Wrap up"),
                           qtext("Session beenden (dokumentiert vorher)", "End session (documents first)"), [this] {
                             if (!item_.sessions.empty() && contextAim_.clickLands())
                               parts_.wrapUps.endTapped(item_.sessions.front(), item_);
                           });
  contextAim_.watch(*compact);
  contextAim_.watch(*wrapUp);
  compactButton_ = compact;
  layout->addWidget(gauge, 0, Qt::AlignVCenter);
  layout->addWidget(contextText_, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  layout->addSpacing(2);
  layout->addWidget(waitingPause_, 0, Qt::AlignVCenter);
  layout->addWidget(compactButton_, 0, Qt::AlignVCenter);
  layout->addWidget(wrapUp, 0, Qt::AlignVCenter);
  placePart(*contextRow_, body_->indexOf(advisorSlot_));
  return *contextRow_;
}

// Below the advisor's slot.
QWidget& ProjectRow::ensureNotesRow() {
  if (notesRow_) return *notesRow_;
  notesRow_ = new QWidget(this);
  auto layout = row(notesRow_, 4);
  layout->addWidget(new SymbolView("tray.and.arrow.down", 11.5, &Theme::fg2, notesRow_), 0, Qt::AlignVCenter);
  notesText_ = new TextLabel({}, &Theme::fg2, notesRow_);
  notesText_->setFont(Fonts::system(11.5));
  layout->addWidget(notesText_, 1, Qt::AlignVCenter);
  placePart(*notesRow_, body_->indexOf(advisorSlot_) + 1);
  return *notesRow_;
}

// Above the progress row, or the job lines.
TodoLine& ProjectRow::ensureTodoLine() {
  if (todoLine_) return *todoLine_;
  todoLine_ = new TodoLine(parts_.panel, this);
  placePart(*todoLine_, body_->indexOf(progressRow_ ? progressRow_ : jobLines_));
  return *todoLine_;
}

// Above the job lines.
QWidget& ProjectRow::ensureProgressRow() {
  if (progressRow_) return *progressRow_;
  progressRow_ = new QWidget(this);
  auto layout = row(progressRow_, 8);
  progressBar_ = new ProgressBar(3, &Theme::indigo, true, progressRow_);
  progressLabel_ = new TextLabel({}, &Theme::fg3, progressRow_);
  progressLabel_->setFont(Fonts::system(10.5));  // DejaVu's digits are all one width
  layout->addWidget(progressBar_, 1, Qt::AlignVCenter);
  layout->addWidget(progressLabel_, 0, Qt::AlignVCenter);
  placePart(*progressRow_, body_->indexOf(jobLines_));
  return *progressRow_;
}

// Below the job lines.
ReportLine& ProjectRow::ensureReportLine() {
  if (reportLine_) return *reportLine_;
  reportLine_ = new ReportLine(this, workspace_);
  placePart(*reportLine_, body_->indexOf(jobLines_) + 1);
  return *reportLine_;
}

// Above the action row.
WrapUpLine& ProjectRow::ensureWrapUpLine() {
  if (wrapUpLine_) return *wrapUpLine_;
  wrapUpLine_ = new WrapUpLine(parts_.wrapUps, this);
  placePart(*wrapUpLine_, body_->indexOf(actions_));
  return *wrapUpLine_;
}

// The advisor's line is made for the first session's hint and follows it while the hint stays.
void ProjectRow::showAdvisor(const CardInputs& in) {
  if (!layout_.advisor) {
    delete advisor_;
    advisor_ = nullptr;
    return;
  }
  const SessionItem& first = item_.sessions.front();
  ModelHint hint = parts_.advisor.hints().at(first.id);
  if (advisor_) {
    advisor_->setHint(first, hint, false);
    return;
  }
  advisor_ = new AdvisorLine(parts_.advisor, first, hint);
  advisorSlot_->layout()->addWidget(advisor_);
  (void)in;
}

// While the pointer rests on the card, the keys' focus on one of its controls, or a reply is being written in it,
// its sessions keep their order: the buttons under the pointer or the keys and the reply stay with the session they
// were shown for. The model's order follows as soon as the pointer and the keys have left and the reply field is
// empty.
void ProjectRow::setItem(const ProjectItem& item) {
  bool holds =
      item_.id == item.id && (orderTakenOver_ || pointerIsOver(*this) || keysRestOnAControl() || writesReply());
  showInOrder(item, holds ? sessionIds(item_.sessions) : std::vector<std::string>());
}

// The project with its sessions in the order `shown` had them (the model's where it names none), the model's order
// kept to follow once nothing holds the shown one.
void ProjectRow::showInOrder(const ProjectItem& item, const std::vector<std::string>& shown) {
  bool wasHeld = sessionOrderHeld_;
  item_ = item;
  item_.sessions = inHeldOrder(item.sessions, shown, [](const SessionItem& s) { return s.id; });
  sessionOrderHeld_ = sessionIds(item_.sessions) != sessionIds(item.sessions);
  if (sessionOrderHeld_) sessionsInModelOrder_ = item.sessions;
  // Most cards hold nothing on most passes of the list: the panel's state hears only of a hold.
  if (sessionOrderHeld_ || wasHeld) {
    parts_.panel.setHeldSessionOrder(heldOrderKey(item_.id),
                                     sessionOrderHeld_ ? sessionIds(item_.sessions) : std::vector<std::string>());
  }
  refreshChanged();
}

// The panel's card and a project window's card of one project each hold their own order.
std::string ProjectRow::heldOrderKey(const std::string& projectId) const {
  return (detachedCopy_ ? "window " : "panel ") + projectId;
}

// The keys' focus comes back to a panel made anew on the turns after it is made: the order taken over holds until
// then, and is given back after them unless the pointer, the keys or a reply being written hold it.
void ProjectRow::holdTakenOverOrderUntilSettled() {
  orderTakenOver_ = true;
  QTimer::singleShot(0, this, [this] {
    QTimer::singleShot(0, this, [this] {
      orderTakenOver_ = false;
      if (!pointerIsOver(*this) && releaseSessionOrder()) refresh();
    });
  });
}

// A control of the card that had the keys' focus and went keeps its place in the card.
void ProjectRow::refresh() {
  FocusPlace focus(*this);
  showLook(cardInputs(parts_, item_, hover_, detachedCopy_));
  focus.restore();
}

// An open well shows more of the model than the inputs hold (the files, the inbox): it is always shown anew.
void ProjectRow::refreshChanged() {
  CardInputs in = cardInputs(parts_, item_, hover_, detachedCopy_);
  if (in == shownInputs_ && !layout_.well) return showClock(parts_.view.now());
  FocusPlace focus(*this);
  showLook(in);
  focus.restore();
}

// Only the texts that change as time passes, each set only when it differs.
void ProjectRow::showClock(std::chrono::system_clock::time_point now) {
  meta_->setText(qtext(cardMeta(item_, now)));
  nameForReaders(this, qtext(spokenName(item_, now)));
  if (!layout_.workItems) return;
  jobLines_->setItem(item_, now);
  // The report line's text stays; only whether the report is recent enough to show moves on.
  bool reportShown = reportLine_ && !reportLine_->isHidden();
  if (reportLineReport(item_, now).has_value() != reportShown) ensureReportLine().setItem(item_, now);
}

void ProjectRow::showLook(const CardInputs& in) {
  shownInputs_ = in;
  CardLayout former = std::exchange(layout_, cardLayout(in));
  auto now = parts_.view.now();

  CardHeaderLook header = cardHeaderLook(in, now);
  nameForReaders(this, qtext(spokenName(item_, now)));
  glyph_->setKind(header.glyph);
  name_->setFont(Fonts::system(13, header.strongName ? QFont::DemiBold : QFont::Medium));
  name_->setFullText(qtext(header.name));
  setShown(*contextBadge_, header.contextPercent.has_value());
  if (header.contextPercent) contextBadge_->setPercent(*header.contextPercent);
  setShown(*remote_, header.remoteURL.has_value());
  remote_->setHelp(qtext(header.remoteHelp));
  meta_->setText(qtext(header.meta));
  meta_->setColor(header.metaColor);
  setShown(*collapse_, header.collapseButton);
  collapseSymbol_->setName(header.collapseSymbol);
  collapseSymbol_->setOpacity(header.collapseOpacity);
  collapse_->setHelp(qtext(header.collapseHelp));

  setShown(*texts_, layout_.texts);
  if (layout_.texts) texts_->setLook(item_.id, cardTextsLook(in), in.userLabel);
  if (layout_.contextWarning) {
    setShown(ensureContextRow(), true);
    contextAim_.show(sessionKey(item_.sessions.front()));
    contextText_->setText(qtext(layout_.contextWarning->text));
    setShown(*waitingPause_, layout_.contextWarning->waitingForPause);
    setShown(*compactButton_, !layout_.contextWarning->waitingForPause);
  } else if (contextRow_) {
    setShown(*contextRow_, false);
  }
  showAdvisor(in);
  // The todo and report lines show themselves when they have something to show: shown here first and hidden there,
  // every refresh would tell a screen reader that they came and went, and lay the whole list out anew.
  if (layout_.todoLine && (todoLine_ || todoLineLook(item_))) ensureTodoLine().setItem(item_);
  else if (todoLine_) setShown(*todoLine_, false);
  setShown(*jobLines_, layout_.workItems);
  if (layout_.workItems) {
    jobLines_->setItem(item_, now);
    if (reportLine_ || reportLineReport(item_, now)) ensureReportLine().setItem(item_, now);
  } else if (reportLine_) {
    setShown(*reportLine_, false);
  }
  if (layout_.notesLine) {
    setShown(ensureNotesRow(), true);
    notesText_->setText(qtext(*layout_.notesLine));
  } else if (notesRow_) {
    setShown(*notesRow_, false);
  }
  if (layout_.progress) {
    setShown(ensureProgressRow(), true);
    progressBar_->setPercent(layout_.progress->percent);
    progressLabel_->setText(qtext(layout_.progress->label));
  } else if (progressRow_) {
    setShown(*progressRow_, false);
  }
  if (layout_.wrapUpLine) setShown(ensureWrapUpLine(), true);
  else if (wrapUpLine_) setShown(*wrapUpLine_, false);
  if (in.wrapUp && wrapUpLine_) wrapUpLine_->setWrapUp(*in.wrapUp);
  setShown(*actions_, layout_.actionRow);
  actions_->setLook(in, cardActionsLook(in));
  if (layout_.reply) {
    bool opening = !reply_ || reply_->isHidden();
    setShown(*replyField(), true);
    reply_->setTarget(item_.sessions.front(), item_, opening);
  } else if (reply_) {
    setShown(*reply_, false);
    reply_->clear();  // reopened, the field starts empty
  }
  showExtraSessions(layout_.extraSessions);
  bool files = layout_.well == ExpansionTab::files;
  if (files || filesWell_) setShown(*filesWell(), files);
  if (files) filesWell_->setProject(item_);
  bool info = layout_.well == ExpansionTab::info;
  if (info || infoWell_) setShown(*infoWell(), info);
  if (info) infoWell_->setProject(item_);
  if (former.background != layout_.background || former.border != layout_.border ||
      former.urgencyBar != layout_.urgencyBar)
    update();
}

// The lines are kept by session id, so a line keeps its end control's pointer state across updates.
void ProjectRow::showExtraSessions(const std::vector<SessionItem>& sessions) {
  const std::vector<ExtraSessionLine*> shown = extras_;
  std::vector<ExtraSessionLine*> kept;
  for (std::size_t index = 0; index < sessions.size(); ++index) {
    const SessionItem& session = sessions[index];
    auto found = std::find_if(extras_.begin(), extras_.end(),
                              [&](ExtraSessionLine* line) { return line && line->sessionId() == session.id; });
    ExtraSessionLine* line = found != extras_.end() ? std::exchange(*found, nullptr)
                                                    : new ExtraSessionLine(parts_.session, parts_.wrapUps, this);
    line->setSession(session, item_, static_cast<int>(index) + 2);
    kept.push_back(line);
  }
  for (ExtraSessionLine* gone : extras_) delete gone;
  // In the model's order; the same lines in the same order stay in the layout untouched.
  if (kept != shown)
    for (ExtraSessionLine* line : kept) extraLayout_->addWidget(line);
  extras_ = std::move(kept);
}

QSize ProjectRow::sizeHint() const {
  QSize hint = QWidget::sizeHint();
  if (layout()->hasHeightForWidth())
    hint.setHeight(layout()->totalHeightForWidth(width() > 0 ? width() : hint.width()));
  return hint;
}

std::vector<ExtraSessionLine*> ProjectRow::extraLines() const { return extras_; }

// A part made when first needed waits hidden at `index` of the card's body, and among the card's children it follows
// the nearest widget above it there: a screen reader goes through the children in their order.
void ProjectRow::placePart(QWidget& part, int index) {
  part.hide();
  body_->insertWidget(index, &part);
  const QObjectList& children = this->children();
  for (int above = index - 1; above >= 0; --above) {
    QWidget* before = body_->itemAt(above)->widget();
    if (!before) continue;
    for (qsizetype i = children.indexOf(before) + 1; i < children.size(); ++i)
      if (auto* next = qobject_cast<QWidget*>(children[i]); next && next != &part) return part.stackUnder(next);
    return;
  }
}

bool ProjectRow::writesReply() const { return reply_ && !reply_->input()->text().isEmpty(); }

// Only while the window has the keys: a panel put away gives the model's order back, which it shows when it comes
// again.
bool ProjectRow::keysRestOnAControl() const {
  const QWidget* focused = QApplication::focusWidget();
  return focused && focused != this && isAncestorOf(focused) && showsFocusRing(*focused);
}

ReplyField* ProjectRow::replyField() {
  if (reply_) return reply_;
  reply_ = new ReplyField(parts_.session, parts_.panel, parts_.view, this);
  placePart(*reply_, body_->indexOf(actions_) + 1);
  connect(reply_, &ReplyField::closingByKey, this, [this] { focusByKeyboard(*actions_->reply()); });
  // Emptied, the field aims at the session the card shows first now.
  connect(reply_->input(), &QLineEdit::textChanged, this, [this](const QString& text) {
    bool released = !pointerIsOver(*this) && releaseSessionOrder();
    if (released || text.isEmpty()) refresh();
  });
  return reply_;
}

// The wells lie below the extra sessions' lines, the files above the information.
FilesWell* ProjectRow::filesWell() {
  if (filesWell_) return filesWell_;
  filesWell_ = new FilesWell(parts_.details, workspace_, this);
  filesWell_->setContentsMargins(0, 4, 0, 0);
  placePart(*filesWell_, body_->indexOf(extraLayout_) + 1);
  return filesWell_;
}

InfoWell* ProjectRow::infoWell() {
  if (infoWell_) return infoWell_;
  infoWell_ = new InfoWell(parts_, workspace_, this);
  infoWell_->setContentsMargins(0, 4, 0, 0);
  placePart(*infoWell_, (filesWell_ ? body_->indexOf(filesWell_) : body_->indexOf(extraLayout_)) + 1);
  return infoWell_;
}

void ProjectRow::setHover(bool hover) {
  if (hover == hover_) return;
  hover_ = hover;
  refresh();
}

void ProjectRow::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  setHover(true);
}

// The model's order comes back once neither the keys' focus nor a reply being written holds the sessions (the
// pointer has left); true when it did.
bool ProjectRow::releaseSessionOrder() {
  if (orderTakenOver_ || keysRestOnAControl() || writesReply() || !std::exchange(sessionOrderHeld_, false))
    return false;
  item_.sessions = std::move(sessionsInModelOrder_);
  parts_.panel.setHeldSessionOrder(heldOrderKey(item_.id), {});
  return true;
}

void ProjectRow::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  releaseSessionOrder();
  hover_ = false;
  refresh();
}

void ProjectRow::focusInEvent(QFocusEvent* event) {
  noteFocusReason(*this, event->reason());
  QWidget::focusInEvent(event);
}

void ProjectRow::focusOutEvent(QFocusEvent* event) {
  noteFocusReason(*this, event->reason());
  QWidget::focusOutEvent(event);
}

// Up and Down from the card or one of its buttons (not from a field being typed into) go to the card above or
// below among the shown cards beside it.
void ProjectRow::keyPressEvent(QKeyEvent* event) {
  bool up = event->key() == Qt::Key_Up, down = event->key() == Qt::Key_Down;
  const QWidget* focused = QApplication::focusWidget();
  if ((!up && !down) || event->modifiers() != Qt::NoModifier || !parentWidget() ||
      (focused && focused->testAttribute(Qt::WA_InputMethodEnabled)))
    return QWidget::keyPressEvent(event);
  std::vector<ProjectRow*> cards;
  for (ProjectRow* card : parentWidget()->findChildren<ProjectRow*>(Qt::FindDirectChildrenOnly))
    if (!card->isHidden()) cards.push_back(card);
  std::sort(cards.begin(), cards.end(), [](const ProjectRow* a, const ProjectRow* b) { return a->y() < b->y(); });
  auto at = std::find(cards.begin(), cards.end(), this);
  if (up && at != cards.begin()) focusByKeyboard(**std::prev(at));
  if (down && std::next(at) != cards.end()) focusByKeyboard(**std::next(at));
  event->accept();
}

void ProjectRow::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  QRectF whole(rect());
  Shapes::fillRounded(painter, whole, cardRadius, t.*layout_.background);
  if (layout_.border) Shapes::strokeRoundedInside(painter, whole, cardRadius, t.line, 0.5);
  if (layout_.urgencyBar)
    Shapes::fillRounded(painter, QRectF(0, 9, 3, whole.height() - 18), 1.5, t.*(*layout_.urgencyBar));
  if (showsFocusRing(*this)) drawFocusRing(painter, *this, whole, cardRadius);
}

}  // namespace murvo
