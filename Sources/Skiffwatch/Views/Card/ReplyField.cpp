#include "Skiffwatch/Views/Card/ReplyField.hpp"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/FieldDraft.hpp"
#include "Skiffwatch/Views/Controls/ItemControls.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"

namespace murvo {

namespace {

constexpr int replyHeight = 28;

// Trimmed of blanks and tabs only, as the send button judges the text.
bool blank(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

}  // namespace

ReplyField::ReplyField(SessionControl& session, PanelState& panel, const ViewContext& view, QWidget* parent)
    : QWidget(parent),
      sessionControl_(session),
      panel_(panel),
      view_(view),
      aim_(view.model),
      input_(new PlainField(qtext("Antwort an Claude …", "Reply to Claude …"), 12, this)),
      arrow_(new SymbolView("arrow.up.circle.fill", 16, &Theme::fg3, this)) {
  setFixedHeight(replyHeight);
  auto layout = row(this, 6);
  layout->setContentsMargins(8, 0, 8, 0);
  input_->setObjectName(QStringLiteral("replyInput"));
  input_->setAttribute(Qt::WA_MacShowFocusRect, false);
  input_->installEventFilter(this);
  answerEscapeBeforeTheWindow(*input_, [] { return true; });
  send_ = new PlainButton(
      arrow_, [this] { submit(); }, this);
  send_->setFixedSize(20, 20);
  send_->setAccessibleName(qtext("Antwort senden", "Send reply"));
  layout->addWidget(input_, 1, Qt::AlignVCenter);
  layout->addWidget(send_, 0, Qt::AlignVCenter);
  // A field is made when its card first shows it open: it goes on with what was written in the field it replaces.
  (new FieldDraft(*input_, panel_))->setKey(PanelState::replyDraftKey);
  connect(input_, &QLineEdit::textChanged, this, &ReplyField::followText);
  connect(input_, &QLineEdit::returnPressed, this, &ReplyField::submit);
  followText();
}

// What is being written goes to the session it was begun for, in the process it was begun for: a conversation resumed
// beside itself runs in two, and the card shows the one whose status changed last. The card keeps that session first
// while it runs; when another took its place, the text is not handed on to that one (a "1" would grant another
// request). Sent to a session that ended, it is refused, and stays in the field until the user empties it.
void ReplyField::setTarget(const SessionItem& session, const ProjectItem& project, bool opening) {
  if (opening) {
    replaced_.reset();
    aim_.showPicked(sessionKey(session));
  } else {
    aim_.show(sessionKey(session));
    bool another = !session_.id.empty() && (sessionKey(session) != sessionKey(session_) || session.pid != session_.pid);
    if (!input_->text().isEmpty() && another) return;
    if (another) replaced_ = session_;
  }
  session_ = session;
  project_ = project;
}

void ReplyField::clear() { input_->clear(); }

// Text begun right after another session took the first place was meant for the one before it.
void ReplyField::followText() {
  bool begun = !holdsText_ && !input_->text().isEmpty();
  holdsText_ = !input_->text().isEmpty();
  if (begun && replaced_ && !aim_.settled()) session_ = *replaced_;
  arrow_->setColor(input_->text().isEmpty() ? &Theme::fg3 : &Theme::fg);
  send_->setEnabled(!blank(input_->text()));
}

// A reply leaves the field as it is sent, so that it goes once; one that could not be typed comes back to be sent
// again, to the session it was written for, unless something new was written meanwhile. Given back, it counts as
// written then: a digit refused because a newer approval request opened after it was written goes when sent again.
// The field, emptied as the reply leaves, aims at the card's first session again.
void ReplyField::submit() {
  QString text = input_->text();
  SessionItem session = session_;
  ProjectItem project = project_;
  // The panel keeps when the text was begun, also for a field made anew that took it over.
  std::optional<Instant> written = panel_.fieldDraftBegun(PanelState::replyDraftKey);
  input_->clear();
  auto giveBackUnsent = [field = QPointer<ReplyField>(this), text, session, project](bool sent) {
    if (sent || !field || !field->input_->text().isEmpty() || blank(text)) return;
    field->input_->setText(text);
    field->session_ = session;
    field->project_ = project;
  };
  sessionControl_.sendReply(text.toStdString(), session, project, giveBackUnsent, written);
}

// The panel is made the key window first, so that the keys reach it; the field takes them on the next turn.
void ReplyField::takeFocus() {
  view_.hooks.onMakeKey();
  QTimer::singleShot(0, input_, [input = input_] { input->setFocus(Qt::OtherFocusReason); });
}

bool ReplyField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    emit closingByKey();
    panel_.setReplyOpen(std::nullopt);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ReplyField::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(rect()), 7, t.card);
  Shapes::strokeRoundedInside(painter, QRectF(rect()), 7, t.line, 0.5);
}

}  // namespace murvo
