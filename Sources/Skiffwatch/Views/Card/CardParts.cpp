/*
 * Implements the smaller parts of a project card: hint, buttons, end control, wrap-up line, reply
 * field, further session, files well and info well. The parts are built once and then fed through
 * setters, which store the session or project and apply a look computed by free functions.
 * Handlers read the stored values when pressed, so a setter also redirects the existing buttons.
 * The two wells differ in how they follow changing content: the files well reuses its line
 * widgets, the info well deletes and rebuilds blocks when its look changes.
 */
#include "Skiffwatch/Views/Card/CardParts.hpp"

#include <QBoxLayout>
#include <QGridLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include "Base/Text.hpp"
#include "Skiffwatch/Views/Sheets/FileBrowser.hpp"
#include "Skiffwatch/Views/Controls/FlowLayout.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Card/InboxSection.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Settings/ProfileViews.hpp"
#include "Skiffwatch/Views/WorkItems/ReportViews.hpp"
#include "Skiffwatch/Views/WorkItems/TodoViews.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/WorkItems/TaskLinkViews.hpp"
#include "Platform/Workspace.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

// The height of titled buttons; their width follows from the text in sizeHint().
constexpr int controlHeight = 24;
constexpr int replyHeight = 28;

// Trimmed of blanks and tabs only, as the send button judges the text.
bool blank(const QString& text) {
  // An empty text counts as blank too, since all_of is true for an empty range. A line break or a
  // non-breaking space does not count as blank.
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

// A file of the well: its status letter, its path (the end kept visible) and its age.
class FileLine : public QWidget {
 public:
  // The actions are held by reference and belong to the well, which has to delete its lines before
  // it replaces them.
  FileLine(const FileActions& actions) : actions_(actions) {
    setMinimumHeight(20);
    // Makes Qt repaint the line when the pointer enters or leaves; without it the highlight in
    // paintEvent could appear late or stay behind.
    setAttribute(Qt::WA_Hover);
    auto layout = row(this, 8);
    layout->setContentsMargins(4, 0, 4, 0);
    status_ = new TextLabel;
    status_->setFont(Fonts::monospaced(10.5, QFont::DemiBold));
    // A fixed width keeps the paths of different lines aligned, whatever the status letter.
    status_->setFixedWidth(14);
    path_ = new ElidedText(Qt::ElideLeft, 11.5, std::nullopt);
    path_->setFont(Fonts::monospaced(11.5));
    age_ = new TextLabel({}, &Theme::fg3);
    age_->setFont(Fonts::system(10.5));
    layout->addWidget(status_, 0, Qt::AlignVCenter);
    layout->addWidget(path_, 1, Qt::AlignVCenter);
    layout->addSpacing(4);
    layout->addWidget(age_, 0, Qt::AlignVCenter);
  }
  void setLook(const FileLineLook& look) {
    // Kept because a click and the context menu need the full path, while the label may show a
    // shortened one.
    look_ = look;
    status_->setText(qtext(look.status));
    status_->setColor(look.color);
    path_->setFullText(qtext(look.path));
    age_->setText(qtext(look.age));
    age_->setVisible(!look.age.empty());
    setToolTip(qtext(look.full));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!underMouse()) return;
    QPainter painter(this);
    Shapes::fillRounded(painter, QRectF(rect()), 4, Theme::of(this).fill);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt sends the release to the widget that took the press, even when the pointer has left it.
    // The rectangle check lets the user drag off the line to open nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) actions_.open(look_.full);
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    actions_.contextMenu(look_.full, this)->popup(event->globalPos());
  }

 private:
  const FileActions& actions_;
  FileLineLook look_;
  TextLabel* status_;
  ElidedText* path_;
  TextLabel* age_;
};

// A short word on a rounded rectangle in a palette colour.
class BadgeLabel : public TextLabel {
 public:
  void setFill(ThemeColor fill) {
    fill_ = fill;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    Shapes::fillRounded(painter, QRectF(rect()), 4, Theme::of(this).*fill_);
    // The painter has to end before the base class paints the text: a widget can have only one
    // active painter at a time.
    painter.end();
    TextLabel::paintEvent(event);
  }

 private:
  ThemeColor fill_ = &Theme::orangeTint;
};

}  // namespace

// ---- Hint line ----

HintLine::HintLine(Workspace& workspace, QWidget* parent)
    : QWidget(parent), badge_(new BadgeLabel), text_(new LinkedTextView({}, std::nullopt, 12, nullptr, workspace)) {
  auto layout = row(this, 6);
  badge_->setFont(Fonts::system(10, QFont::Bold, 0.4));
  badge_->setContentsMargins(5, 1, 5, 1);
  text_->setColor(&Theme::fg);
  layout->addWidget(badge_, 0, Qt::AlignTop);
  layout->addWidget(text_, 1, Qt::AlignTop);
}

void HintLine::setHint(const std::string& who, const std::string& what, bool strong, std::optional<int> lineLimit,
                       const std::optional<std::string>& base) {
  strong_ = strong;
  badge_->setText(qtext(who));
  badge_->setColor(strong ? &Theme::onRed : &Theme::orange);
  // The cast relies on the constructor having made badge_ a BadgeLabel, although the member has a
  // more general type.
  static_cast<BadgeLabel*>(badge_)->setFill(strong ? &Theme::red : &Theme::orangeTint);
  text_->setText(what, base);
  text_->setLineLimit(lineLimit);
}

// ---- Plain and titled buttons ----

PlainButton::PlainButton(QWidget* label, Action action, QWidget* parent)
    : FlatButton(std::move(action), parent), label_(label) {
  // Without this the label would receive the clicks itself and the button around it would not
  // react.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row(this, 0)->addWidget(label_, 0, Qt::AlignCenter);
}

TitledButton::TitledButton(Action action, qreal radius, QWidget* parent)
    : FlatButton(std::move(action), parent), radius_(radius) {
  // The fixed policy makes sizeHint() the button's real size, so the padding computed there is
  // what the user sees.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Font, text and fill all enter into sizeHint(), so the layout is told to ask again; update()
// repaints even when the size stays the same.
void TitledButton::setLook(const QString& title, std::optional<ThemeColor> fill, ThemeColor text, qreal size) {
  setText(title);
  fill_ = fill;
  text_ = text;
  setFont(Fonts::system(size));
  updateGeometry();
  update();
}

QSize TitledButton::sizeHint() const {
  int padding = fill_ ? 8 : 2;
  // The width is rounded up so the last letter is not cut. A text 60.2 wide becomes 61, which
  // gives 61 + 16 = 77 with a fill and 61 + 4 = 65 without.
  return {qCeil(QFontMetricsF(font()).horizontalAdvance(text())) + 2 * padding, controlHeight};
}

void TitledButton::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  if (fill_) Shapes::fillRounded(painter, QRectF(rect()), radius_, t.*(*fill_));
  QColor color = t.*text_;
  // The hover colour applies to buttons without a fill; on a filled one the text keeps the colour
  // chosen to go with the fill.
  if (!fill_ && hovered()) color = t.fg2;
  painter.setPen(color);
  painter.setFont(font());
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ---- End control ----

EndControl::EndControl(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model),
      stop_(new IconButton(24, new SymbolView("stop.fill", 9.5, &Theme::fg), [this] { tapped(); })),
      confirm_(new TitledButton([this] { tapped(); }, 5)) {
  // Both buttons sit in the same layout and setSession() shows one of them at a time, so the
  // confirmation takes the place of the stop symbol.
  auto layout = row(this, 0);
  stop_->setHelp(qtext("Session beenden (dokumentiert vorher)", "End session (documents first)"));
  confirm_->setLook(qtext("Wirklich beenden?", "Really end?"), &Theme::red, &Theme::onRed, 11.5);
  layout->addWidget(stop_);
  layout->addWidget(confirm_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void EndControl::setSession(const SessionItem& session, const ProjectItem& project) {
  session_ = session;
  project_ = project;
  // Whether a confirmation is pending is read from the model, not remembered here. The buttons
  // therefore change when setSession() is called again, not by the tap itself.
  bool confirming = endConfirming(model_.wrapUp(session.id));
  stop_->setVisible(!confirming);
  confirm_->setVisible(confirming);
}

// Both buttons make the same call: whether a tap asks or confirms depends on the state of the
// wrap-up, not on the button pressed.
void EndControl::tapped() { model_.endTapped(session_, project_); }

// ---- Wrap-up line ----

WrapUpLine::WrapUpLine(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), warning_(new SymbolView("exclamationmark.triangle.fill", 11.5, &Theme::orange)),
      text_(new WrappingLabel({}, &Theme::fg2)), cancel_(new TitledButton([this] { model_.cancelWrapUp(sessionId_); }, 5)),
      bar_(new ProgressBar(2, &Theme::fg3, false)) {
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
  // The cancel button's handler reads this id when pressed, so it has to follow the wrap-up on
  // display.
  sessionId_ = wrapUp.sessionId;
  WrapUpLineLook look = wrapUpLineLook(wrapUp);
  setVisible(look.visible);
  warning_->setVisible(look.failed);
  text_->setText(qtext(look.text));
  text_->setFont(Fonts::system(look.failed ? 11.5 : 12));
  cancel_->setVisible(look.cancel);
  bar_->setVisible(look.bar.has_value());
  // A look without a bar hides it and sets it to 0, so no old progress shows when the bar returns.
  bar_->setFraction(look.bar.value_or(0));
}

// ---- Reply field ----

ReplyField::ReplyField(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), input_(new QLineEdit), arrow_(new SymbolView("arrow.up.circle.fill", 16, &Theme::fg3)) {
  setFixedHeight(replyHeight);
  auto layout = row(this, 6);
  layout->setContentsMargins(8, 0, 8, 0);
  input_->setFrame(false);
  input_->setFont(Fonts::system(12));
  input_->setPlaceholderText(qtext("Antwort an Claude …", "Reply to Claude …"));
  input_->setAttribute(Qt::WA_MacShowFocusRect, false);
  input_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  // Lets eventFilter() see Escape before the input does.
  input_->installEventFilter(this);
  send_ = new PlainButton(arrow_, [this] { submit(); });
  send_->setFixedSize(20, 20);
  layout->addWidget(input_, 1, Qt::AlignVCenter);
  layout->addWidget(send_, 0, Qt::AlignVCenter);
  connect(input_, &QLineEdit::textChanged, this, &ReplyField::followText);
  connect(input_, &QLineEdit::returnPressed, this, &ReplyField::submit);
  // The signal does not fire for the empty text the field starts with, so the first state of the
  // arrow and button is set by hand.
  followText();
}

// Changes where the next reply goes and leaves the text alone, so an update of the card does not
// disturb someone typing.
void ReplyField::setTarget(const SessionItem& session, const ProjectItem& project) {
  session_ = session;
  project_ = project;
}

void ReplyField::clear() { input_->clear(); }

void ReplyField::followText() {
  // Colour and enabling use different tests: two spaces already give the arrow its stronger
  // colour, but the button stays disabled until something other than blanks and tabs is there.
  arrow_->setColor(input_->text().isEmpty() ? &Theme::fg3 : &Theme::fg);
  send_->setEnabled(!blank(input_->text()));
}

// A reply leaves the field as it is sent, so that it goes once; one that could not be typed comes back to be sent
// again, unless something new was written meanwhile.
void ReplyField::submit() {
  // The text has to be taken before clear(), which also runs followText() through the signal and
  // disables the button.
  QString text = input_->text();
  input_->clear();
  // The answer may come after the field was deleted, so the callback holds a QPointer and a copy
  // of the text. Return reaches this method even when the send button is disabled, so a blank text
  // can get here; it is not put back after a failure.
  model_.sendReply(text.toStdString(), session_, project_, [field = QPointer<ReplyField>(this), text](bool sent) {
    if (!sent && field && field->input_->text().isEmpty() && !blank(text)) field->input_->setText(text);
  });
}

void ReplyField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_.hooks.onMakeKey();
  // The focus is set on the next turn of the event loop, once the current show event is finished.
  // With input_ as the timer's context, the call is dropped if the input is deleted first.
  QTimer::singleShot(0, input_, [input = input_] { input->setFocus(Qt::OtherFocusReason); });
}

bool ReplyField::eventFilter(QObject* watched, QEvent* event) {
  // Escape closes the reply through the model instead of hiding the field here, so the stored
  // state and the display agree. Returning true keeps the key from travelling on.
  if (watched == input_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    model_.setReplyOpen(std::nullopt);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ReplyField::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  // The input has no frame and a transparent background, so the visible field is what is drawn
  // here, behind the arrow as well.
  Shapes::fillRounded(painter, QRectF(rect()), 7, t.card);
  Shapes::strokeRoundedInside(painter, QRectF(rect()), 7, t.line, 0.5);
}

// ---- Further session ----

ExtraSessionLine::ExtraSessionLine(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), glyph_(new StateGlyph(GlyphKind::working, 8)), label_(new TextLabel({}, &Theme::fg3)),
      end_(new EndControl(model)) {
  auto layout = row(this, 6);
  label_->setFont(Fonts::system(11));
  auto mark = new TextLabel(QStringLiteral(">_"));
  mark->setFont(Fonts::monospaced(10.5, QFont::Bold));
  // The session is read at the press, so the button follows setSession() without being connected
  // again.
  auto jump = new IconButton(28, mark, [this] { model_.focus(session_); });
  jump->setBackground(&Theme::fill);
  jump->setHelp(qtext("Zum Terminal springen", "Jump to Terminal"));
  layout->addWidget(glyph_, 0, Qt::AlignVCenter);
  layout->addWidget(label_, 0, Qt::AlignVCenter);
  layout->addStretch(1);
  layout->addSpacing(4);
  layout->addWidget(jump, 0, Qt::AlignVCenter);
  layout->addWidget(end_, 0, Qt::AlignVCenter);
}

void ExtraSessionLine::setSession(const SessionItem& session, const ProjectItem& project) {
  session_ = session;
  ExtraSessionLook look = extraSessionLook(session);
  glyph_->setKind(look.glyph);
  label_->setText(qtext(look.label));
  // The end control keeps its own copies of session and project and has to be updated along with
  // the line.
  end_->setSession(session, project);
}

// ---- Files well ----

FilesWell::FilesWell(AppModel& model, Workspace& workspace, QWidget* parent)
    : QWidget(parent), model_(model), workspace_(workspace), title_(new SectionLabel({})), count_(new SectionLabel({})),
      noChanges_(new TextLabel(qtext("Keine Änderungen", "No changes"), &Theme::fg3)), lines_(new QVBoxLayout) {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(10, 8, 10, 8);
  column->setSpacing(3);
  auto header = new QHBoxLayout;
  header->addWidget(title_);
  header->addStretch(1);
  header->addWidget(count_);
  column->addLayout(header);
  column->addSpacing(2);
  auto spinner = new QProgressBar;
  // Minimum and maximum both 0 make Qt show a busy indicator without a percentage.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(60, 6);
  loading_ = spinner;
  column->addWidget(loading_, 0, Qt::AlignLeft);
  noChanges_->setFont(Fonts::system(11.5));
  column->addWidget(noChanges_);
  lines_->setContentsMargins(0, 0, 0, 0);
  lines_->setSpacing(0);
  column->addLayout(lines_);
  column->addSpacing(3);
  auto all = new TitledButton({}, 5);
  all->setLook(qtext("Alle Dateien …", "All files …"), std::nullopt, &Theme::fg2, 11.5);
  // The button is created with an empty action and connected here, because the handler needs the
  // button itself as the anchor of the popover.
  connect(all, &QAbstractButton::clicked, this, [this, all] {
    FileBrowserPopover::open(item_.name, item_.path, all, workspace_);
  });
  column->addWidget(all, 0, Qt::AlignLeft);
  connect(&model_, &AppModel::changed, this, [this](AppModel::Value value) {
    // Other published values do not touch the list, so they cause no work here.
    if (value == AppModel::Value::git) refresh();
  });
}

// The members, actions_ among them, are destroyed before the child lines, which QWidget's
// destructor deletes. A line must therefore not use its actions while being destroyed.
FilesWell::~FilesWell() = default;

void FilesWell::setProject(const ProjectItem& item) {
  // Compared before item_ is overwritten. A new path means new actions and new lines; with the
  // same path the lines are kept and only refreshed.
  bool changed = item.path != item_.path;
  item_ = item;
  if (changed) {
    // The lines act through the old folder's actions: they go with them.
    for (QWidget* line : lineWidgets_) delete line;
    lineWidgets_.clear();
    actions_ = std::make_unique<FileActions>(workspace_, item_.path);
  }
  // A hidden well loads nothing yet; showEvent() does so when it appears. That spares loading for
  // projects whose files nobody opens.
  if (changed && isVisible()) model_.loadGit(item_.path);
  refresh();
}

void FilesWell::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!item_.path.empty()) model_.loadGit(item_.path);
}

void FilesWell::refresh() {
  // Before the first project with a path there are no actions, and the lines below could not be
  // created without them.
  if (!actions_) return;
  auto found = model_.git().find(item_.path);
  std::optional<GitInfo> info;
  // No entry for the path leaves `info` empty, which filesWellLook() receives as its own case,
  // apart from an entry without changes.
  if (found != model_.git().end()) info = found->second;
  FilesWellLook look = filesWellLook(info, item_.path, std::chrono::system_clock::now());
  title_->setText(qtext(look.title));
  count_->setVisible(look.count.has_value());
  count_->setText(qtext(look.count.value_or("")));
  loading_->setVisible(look.loading);
  noChanges_->setVisible(look.noChanges);
  // Lines are added when needed and never removed here. After 5 files and then 3, the last two
  // stay hidden and are used again when the list grows.
  while (lineWidgets_.size() < look.lines.size()) {
    auto line = new FileLine(*actions_);
    lines_->addWidget(line);
    lineWidgets_.push_back(line);
  }
  for (std::size_t i = 0; i < lineWidgets_.size(); ++i) {
    bool shown = i < look.lines.size();
    lineWidgets_[i]->setVisible(shown);
    // The cast holds because refresh() is where lines are added, and it adds FileLine objects.
    if (shown) static_cast<FileLine*>(lineWidgets_[i])->setLook(look.lines[i]);
  }
}

int FilesWell::lineCount() const {
  // isHidden() tells whether the line itself was hidden, so the count is right even while the
  // whole well is not on screen; isVisible() would then give 0.
  return static_cast<int>(std::count_if(lineWidgets_.begin(), lineWidgets_.end(), [](QWidget* w) { return !w->isHidden(); }));
}

// The index runs over hidden spare lines too. The shown ones come first, so an index from 0 up to
// lineCount() - 1 gives a shown line.
QWidget* FilesWell::line(int index) const { return lineWidgets_.at(static_cast<std::size_t>(index)); }

void FilesWell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(contentsRect()), 7, Theme::of(this).well);
}

// ---- Info well ----

InfoWell::InfoWell(AppModel& model, Workspace& workspace, QWidget* parent)
    : QWidget(parent), model_(model), workspace_(workspace), todos_(new TodoSection(model)), steps_(new QWidget),
      reports_(new ReportSection(model, nullptr, workspace)), done_(new QWidget), inbox_(new InboxSection(model)),
      rest_(new QWidget), pills_(new QWidget) {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);
  for (QWidget* part : {static_cast<QWidget*>(todos_), steps_, static_cast<QWidget*>(reports_), done_,
                        static_cast<QWidget*>(inbox_), rest_, pills_})
    column->addWidget(part);
  // Each of these holders has a layout of its own, so rebuild() can empty it without touching the
  // sections that stay or their order in the column.
  for (QWidget* holder : {steps_, done_, rest_, pills_}) {
    auto layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
  }
}

void InfoWell::setProject(const ProjectItem& item) {
  item_ = item;
  // The lasting sections receive the project on every call, before the comparison below may return
  // early.
  todos_->setItem(item);
  reports_->setItem(item);
  // The notes file is this computer's; a server project's notes live on the server.
  bool local = !RemotePath::split(item.path);
  inbox_->setVisible(local);
  if (local) inbox_->setItem(item);
  // The picker needs a path, so it is made with the first project. The column then has seven
  // entries; index 7 - 1 = 6 puts the picker before the pills, which move to 7.
  if (!picker_) {
    picker_ = new ProjectProfilePicker(model_, item.path);
    static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->count() - 1, picker_);  // above the pills
  }
  picker_->setPath(item.path);
  InfoWellLook look = infoWellLook(item, model_.displayPath(item.path));
  // An unchanged look keeps its widgets, which avoids flicker and the loss of a text selection.
  // Before the first project look_ is empty, so the first call does rebuild.
  if (look_ == look) return;
  look_ = std::move(look);
  rebuild();
}

// The well's own blocks are made anew when what they show changed: they come and go with the status. The
// todo and report sections and the profile picker stay, with what is being typed into them.
void InfoWell::rebuild() {
  for (QWidget* holder : {steps_, done_, rest_, pills_}) {
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted.
    // Taking index 0 until nothing is left empties the layout without skipping entries.
    while (QLayoutItem* old = holder->layout()->takeAt(0)) {
      delete old->widget();
      delete old;
    }
  }
  // A hidden holder takes no spacing in the column, so a missing block leaves no gap.
  steps_->setVisible(!look_->steps.empty());
  if (!look_->steps.empty()) steps_->layout()->addWidget(stepsBlock());
  done_->setVisible(!look_->done.empty());
  if (!look_->done.empty()) done_->layout()->addWidget(doneBlock());
  auto column = static_cast<QVBoxLayout*>(rest_->layout());
  // The note has to be added before the details, since both share one holder and appear in the
  // order of adding.
  if (look_->note) {
    auto note = new QWidget;
    auto layout = new QVBoxLayout(note);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(new SectionLabel(qtext(L("Notiz", "Note")).toUpper()));
    layout->addWidget(linked(*look_->note, &Theme::fg2));
    column->addWidget(note);
  }
  column->addWidget(detailsBlock());
  pills_->layout()->addWidget(pillsBlock());
}

QWidget* InfoWell::stepsBlock() const {
  auto block = new QWidget;
  auto layout = new QVBoxLayout(block);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  layout->addWidget(new SectionLabel(qtext("NÄCHSTE SCHRITTE", "NEXT STEPS")));
  for (std::size_t i = 0; i < look_->steps.size(); ++i) {
    auto line = new QWidget;
    auto lineLayout = row(line, 6);
    auto number = new TextLabel(QString::number(i + 1) + QLatin1Char('.'), &Theme::fg3);
    number->setFont(Fonts::system(12));
    lineLayout->addWidget(number, 0, Qt::AlignTop);
    lineLayout->addWidget(linked(look_->steps[i], std::nullopt), 1, Qt::AlignTop);
    layout->addWidget(line);
  }
  if (look_->stepsFromPlan) {
    auto source = new TextLabel(qtext("aus GEPLANTE-AENDERUNGEN.md", "from GEPLANTE-AENDERUNGEN.md"), &Theme::fg3);
    source->setFont(Fonts::system(10.5));
    layout->addWidget(source);
  }
  return block;
}

QWidget* InfoWell::doneBlock() const {
  auto block = new QWidget;
  auto layout = new QVBoxLayout(block);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  layout->addWidget(new SectionLabel(qtext("ERLEDIGT", "DONE")));
  for (const auto& [date, text] : look_->done) {
    auto line = new QWidget;
    auto lineLayout = row(line, 8);
    auto day = new TextLabel(qtext(date), &Theme::fg3);
    day->setFont(Fonts::system(12));
    // The fixed width lines up the texts of all entries, whatever the width of their dates.
    day->setFixedWidth(38);
    lineLayout->addWidget(day, 0, Qt::AlignTop);
    lineLayout->addWidget(linked(text, &Theme::fg2), 1, Qt::AlignTop);
    layout->addWidget(line);
  }
  return block;
}

LinkedTextView* InfoWell::linked(const std::string& text, std::optional<ThemeColor> color) const {
  // The project's path goes along as the base for the text, and the view is handed over without a
  // parent; the layout it is added to gives it one.
  auto view = new LinkedTextView(text, item_.path, 12, nullptr, workspace_);
  view->setColor(color);
  return view;
}

QWidget* InfoWell::detailsBlock() const {
  auto block = new QWidget;
  auto grid = new QGridLayout(block);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(2);
  grid->setColumnStretch(1, 1);
  for (std::size_t i = 0; i < look_->details.size(); ++i) {
    const auto& [label, value] = look_->details[i];
    // The last detail is taken to be the path, so with four details it is the one at index 3. A
    // detail added behind it would get the fixed-width, selectable style instead.
    bool path = i + 1 == look_->details.size();
    auto name = new TextLabel(qtext(label), &Theme::fg3);
    name->setFont(Fonts::system(11.5));
    auto text = new WrappingLabel(qtext(value));
    text->setFont(path ? Fonts::monospaced(11) : Fonts::system(11.5));
    if (path) text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(name, static_cast<int>(i), 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(text, static_cast<int>(i), 1, Qt::AlignTop);
  }
  return block;
}

QWidget* InfoWell::pillsBlock() {
  auto block = new QWidget;
  auto flow = new FlowLayout(4, true, block);
  for (InfoPill pill : look_->pills) {
    bool subtle = pill == InfoPill::hide || pill == InfoPill::show;
    // The kind of pill is fixed when the button is made, but the project is read at the press. A
    // changed project therefore reaches pills that were not rebuilt.
    auto button = new PillButton(qtext(pillTitle(pill)), subtle, [this, pill] {
      switch (pill) {
        case InfoPill::openPlan: workspace_.open(item_.planFile.value_or("")); break;
        case InfoPill::openChangelog: workspace_.open(item_.changelogFile.value_or("")); break;
        case InfoPill::newSession: model_.newSession(item_.path); break;
        case InfoPill::hide: model_.setHidden(true, item_); break;
        case InfoPill::show: model_.setHidden(false, item_); break;
      }
    });
    if (pill == InfoPill::newSession) {
      // A new session with another start profile, from the pill's context menu.
      button->setContextMenuPolicy(Qt::CustomContextMenu);
      // The connection ends with the button, so the captured pointer is not used after a rebuild
      // has deleted it. The menu belongs to the well and is not deleted along with the pill.
      connect(button, &QWidget::customContextMenuRequested, this, [this, button](const QPoint& at) {
        auto menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        addProfileEntries(*menu, model_, item_.path, true);
        menu->popup(button->mapToGlobal(at));
      });
    }
    flow->addWidget(button);
  }
  return block;
}

void InfoWell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(contentsRect()), 7, Theme::of(this).well);
}

}  // namespace murvo
