/*
 * Builds the flyout beside the strip: a scroll area that holds a project's card and the group of
 * paused projects, of which at most one is visible. A change in the model leads to
 * FlyoutView::refresh, which asks the presenter for the content, fills the matching widget and
 * then has the sizes measured anew. The card's buttons act on the item and look that setItem
 * stored last. The pointer entering or leaving tells the panel whether the flyout may hide, and
 * while it rests there the paused rows keep their order.
 */
#include "Skiffwatch/Views/Strip/FlyoutView.hpp"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollBar>

#include "Skiffwatch/Model/ModelAdvisor.hpp"
#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/ProjectActions.hpp"
#include "Skiffwatch/Model/ProjectDetails.hpp"
#include "Skiffwatch/Model/ProjectLookup.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Model/UserAccount.hpp"
#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Model/WrapUpEngine.hpp"
#include "Skiffwatch/Views/Card/HintLine.hpp"
#include "Skiffwatch/Views/Card/WrapUpLine.hpp"
#include "Skiffwatch/Views/Controls/FlowLayout.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/HeldOrder.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Shared/MachineViews.hpp"
#include "Skiffwatch/Views/Shared/ProfileViews.hpp"
#include "Skiffwatch/Views/WorkItems/JobViews.hpp"
#include "Skiffwatch/Views/WorkItems/ReportViews.hpp"
#include "Skiffwatch/Views/WorkItems/SessionHintViews.hpp"
#include "Skiffwatch/Views/WorkItems/TaskLinkViews.hpp"
#include "Skiffwatch/Views/WorkItems/TodoViews.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

constexpr int padding = 14;
constexpr qreal cardRadius = 12;
constexpr int spacing = 7;
constexpr int bodyInset = 20;
constexpr int buttonHeight = 26;
constexpr int buttonPadding = 10;
constexpr qreal flyoutButtonRadius = 6;
constexpr int iconButtonWidth = 24;

TextLabel* wrapped(qreal size, std::optional<ThemeColor> color, QFont::Weight weight = QFont::Normal) {
  auto label = new WrappingLabel({}, color);
  label->setFont(Fonts::system(size, weight));
  return label;
}

// A wrapping line that asks for the width of its text on one line, so that a row with room keeps it whole and
// only a narrow one wraps it. (Qt asks for a wrapping label of some twenty characters to be a narrow block.)
class OneLineFirstLabel : public WrappingLabel {
 public:
  QSize sizeHint() const override {
    // One pixel more than the text and both margins need: a text 150 wide with no margin asks for
    // 151. The height is then that of this width.
    int oneLine = fontMetrics().horizontalAdvance(text()) + 2 * margin() + 1;
    return {oneLine, heightForWidth(oneLine)};
  }
};

// A character that marks the text after it, in that text's font.
TextLabel* textMark(const QString& mark, std::optional<ThemeColor> color, const QFont& font) {
  auto label = new TextLabel(mark, color);
  label->setFont(font);
  return label;
}

// A rounded rectangle in a palette colour behind its content.
class Tinted : public QWidget {
 public:
  Tinted(ThemeColor fill, qreal radius) : fill_(fill), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The colour is a pointer to a member of Theme and is looked up at each painting, so the box
    // follows the theme in force.
    Shapes::fillRounded(painter, QRectF(rect()), radius_, Theme::of(this).*fill_);
  }

 private:
  ThemeColor fill_;
  qreal radius_;
};

// Drops what the layouts inside cached of their widgets' sizes. While the flyout is hidden its layouts do not
// settle on their own, and the height asked for next must be that of the content just set, not the last one's.
void dropCachedSizes(QWidget& root) {
  // The search goes through all depths, because one stale size in a nested layout would enter the
  // sums of those around it.
  for (QLayout* layout : root.findChildren<QLayout*>()) layout->invalidate();
  for (QWidget* widget : root.findChildren<QWidget*>()) widget->updateGeometry();
}

IconButton* iconButton(const char* symbol, qreal size, const QString& help, Action action) {
  auto button = new IconButton(iconButtonWidth, new SymbolView(symbol, size, &Theme::fg2), std::move(action));
  button->setHelp(help);
  return button;
}

}  // namespace

CardButton::CardButton(Action action, QWidget* parent) : FlatButton(std::move(action), parent) {
  // The button keeps exactly the size of its hint; a layout neither stretches nor squeezes it.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CardButton::setLook(const QString& title, ThemeColor fill, ThemeColor text, bool semibold, const QString& mark) {
  setText(title);
  mark_ = mark;
  fill_ = fill;
  text_ = text;
  setFont(Fonts::system(12, semibold ? QFont::DemiBold : QFont::Normal));
  // A new title, weight or mark can change the width, so the layout has to ask again; update()
  // covers a change of colours alone.
  updateGeometry();
  update();
}

// Must measure what paintEvent draws: the same mark font and the same gap of 5. A title 60.2 wide
// with a mark of 12 gives 77.2, rounded up to 78, plus twice the padding of 10: 98.
QSize CardButton::sizeHint() const {
  qreal width = QFontMetricsF(font()).horizontalAdvance(text());
  if (!mark_.isEmpty()) width += QFontMetricsF(Fonts::monospaced(10, QFont::DemiBold)).horizontalAdvance(mark_) + 5;
  return {qCeil(width) + 2 * buttonPadding, buttonHeight};
}

void CardButton::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(rect()), flyoutButtonRadius, t.*fill_);
  painter.setPen(t.*text_);
  QRectF inner = QRectF(rect()).adjusted(buttonPadding, 0, -buttonPadding, 0);
  if (!mark_.isEmpty()) {
    QFont markFont = Fonts::monospaced(10, QFont::DemiBold);
    painter.setFont(markFont);
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, mark_);
    // The title starts behind the mark and the gap that sizeHint has counted.
    inner.setLeft(inner.left() + QFontMetricsF(markFont).horizontalAdvance(mark_) + 5);
  }
  painter.setFont(font());
  painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Creates every line of the card once and empty; setItem later fills, shows or hides them. The
// three build functions must run here, since they create buttons and rows that setItem uses
// without a test for null.
FlyoutCard::FlyoutCard(const ModelParts& parts, QWidget* parent, Workspace& workspace)
    : QWidget(parent),
      parts_(parts),
      workspace_(workspace),
      aim_(parts.view.model),
      glyph_(new StateGlyph(GlyphKind::paused, 8)),
      name_(wrapped(14, std::nullopt, QFont::DemiBold)),
      machine_(new MachineBadge(parts.machines, parts.remote, {}, false)),
      stateLine_(new OneLineFirstLabel),
      context_(new ContextBadge(0)),
      title_(wrapped(12, &Theme::fg2)),
      step_(new LinkedTextView({}, std::nullopt, 12.5, nullptr, workspace)),
      noStatus_(wrapped(12, &Theme::fg3)),
      approvalBox_(new Tinted(&Theme::redTint, 5)),
      approval_(new WrappingLabel),
      waiting_(new LinkedTextView({}, std::nullopt, 12, nullptr, workspace)),
      hint_(new HintLine(workspace)),
      chips_(new TaskLinkChips(nullptr, workspace)),
      todoLine_(new TodoLine(parts.panel)),
      jobLines_(new JobLines(parts.projectActions)),
      reportLine_(new ReportLine(nullptr, workspace)),
      wrapUpLine_(new WrapUpLine(parts.wrapUps)),
      advisor_(new AdvisorLine(parts.advisor, {}, {})) {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);

  auto header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(glyph_, 0, Qt::AlignVCenter);
  header->addWidget(name_, 1, Qt::AlignVCenter);
  header->addWidget(machine_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  auto body = new QVBoxLayout;
  body->setContentsMargins(bodyInset, 0, 0, 0);
  body->setSpacing(spacing);
  column->addLayout(body);

  body->addWidget(buildStateRow());
  body->addWidget(title_);
  // Arrow and text share one row widget, so hiding stepRow_ removes both. The mark takes the font
  // of step_, which must therefore exist by now.
  stepRow_ = markedRow(textMark(QStringLiteral("\u2192"), &Theme::fg3, step_->font()), step_);
  body->addWidget(stepRow_);
  noStatus_->setText(qtext("Noch kein Status", "No status yet"));
  body->addWidget(noStatus_);

  approval_->setFont(Fonts::monospaced(11.5));
  auto boxLayout = new QVBoxLayout(approvalBox_);
  boxLayout->setContentsMargins(8, 6, 8, 6);
  boxLayout->addWidget(approval_);
  body->addWidget(approvalBox_);

  // The font has no hourglass character: the symbol font's hourglass stands for "⌛".
  waiting_->setLook(&Theme::indigo, QFont::Normal, false);
  waitingRow_ = markedRow(new SymbolView("hourglass", 12, &Theme::indigo), waiting_);
  body->addWidget(waitingRow_);
  body->addWidget(hint_);
  body->addWidget(chips_);
  // Each of the three lines hides itself while it has nothing to show.
  for (QWidget* line :
       {static_cast<QWidget*>(todoLine_), static_cast<QWidget*>(jobLines_), static_cast<QWidget*>(reportLine_)})
    body->addWidget(line);
  body->addWidget(wrapUpLine_);
  body->addWidget(advisor_);
  body->addWidget(buildActionRow());
  // The left alignment keeps the row at its own width; without it the column would stretch the
  // row, and the hairline with it, across the card.
  body->addWidget(buildIconRow(), 0, Qt::AlignLeft);
}

QWidget* FlyoutCard::buildStateRow() {
  auto owner = new QWidget;
  auto layout = row(owner, 8);
  stateLine_->setFont(Fonts::system(12, QFont::DemiBold));
  layout->addWidget(stateLine_, 0, Qt::AlignVCenter);
  layout->addWidget(context_, 0, Qt::AlignVCenter);
  // Takes the spare width, so that the badge stands right beside the state and not at the far
  // edge.
  layout->addStretch();
  return owner;
}

// The buttons wrap: a confirmation too long to stand beside "To Terminal" (as in German) goes below it.
QWidget* FlyoutCard::buildActionRow() {
  auto owner = new QWidget;
  auto layout = new FlowLayout(6, true, owner);
  layout->setContentsMargins(0, 4, 0, 0);
  // The row is as high as its buttons need at the card's width. Its minimum, each button on a row of its own, would
  // count towards the card's, and the flyout's scroll area would show a scroll bar where the card fits.
  owner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  // The session is read from look_ at the click and not when the button is made, so it is the one
  // shown at that moment. Both this button and the next act only if there is a session and aim_,
  // which setItem tells of each target, lets the click land.
  toTerminal_ = new CardButton([this] {
    if (look_.session && aim_.clickLands()) parts_.session.focus(*look_.session);
  });
  // What a tap does is up to endTapped. While the session's wrap-up is in the confirming phase,
  // setItem shows this button in red with the question as its title.
  end_ = new CardButton([this] {
    if (look_.session && aim_.clickLands()) parts_.wrapUps.endTapped(*look_.session, item_);
  });
  aim_.watch(*toTerminal_);
  aim_.watch(*end_);
  // Resuming needs only the project's path and no session, so this button is not watched by aim_.
  resume_ = new CardButton([this] { parts_.session.resume(item_.path); });
  offerProfileMenu(
      *resume_, parts_.settings, parts_.session, [this] { return item_.path; }, false);
  // All three stand in the layout for good; setItem shows either the first two or the last.
  for (CardButton* button : {toTerminal_, end_, resume_}) layout->addWidget(button);
  return owner;
}

// The hairline above the icons is as wide as their row.
QWidget* FlyoutCard::buildIconRow() {
  iconRow_ = new QWidget;
  auto icons = new QVBoxLayout(iconRow_);
  icons->setContentsMargins(0, 6, 0, 0);
  icons->setSpacing(0);
  auto buttons = new QHBoxLayout;
  buttons->setSpacing(2);
  // Kept in a member because setItem switches it off for server projects; the other two icons stay
  // enabled. All three read item_ when clicked and so follow the project on show.
  folder_ = iconButton("folder", 12, qtext("Ordner im Dateimanager öffnen", "Open folder in file manager"),
                       [this] { workspace_.open(item_.path); });
  buttons->addWidget(folder_);
  buttons->addWidget(iconButton("line.3.horizontal", 12, qtext("Geänderte Dateien", "Changed files"),
                                [this] { parts_.panel.openWide(item_.id, ExpansionTab::files); }));
  buttons->addWidget(iconButton("info.circle", 12.5, QStringLiteral("Details"),
                                [this] { parts_.panel.openWide(item_.id, ExpansionTab::info); }));
  icons->addWidget(new Hairline);
  icons->addSpacing(5);  // 6 above the buttons, the hairline's own pixel included
  icons->addLayout(buttons);
  return iconRow_;
}

// `picked` says that the user came to this content by another tile, as opposed to a change in the
// model under the same tile. The presenter's look is computed first, and the widgets are then set
// from it one by one.
void FlyoutCard::setItem(const ProjectItem& item, bool picked) {
  // The copy is needed: refresh() passes a part of a local value that is gone when it returns,
  // while the buttons read item_ at any later time.
  item_ = item;
  // Looks at the first session because cardLook puts the same one into the look; the confirmation
  // shown thus belongs to the session that the end button acts on.
  std::optional<WrapUp> wrapUp = item.sessions.empty() ? std::nullopt : parts_.wrapUps.find(item.sessions.front());
  bool confirming = wrapUp && wrapUp->phase.kind == WrapUp::Phase::Kind::confirming;
  auto now = parts_.view.now();
  // The flyout has no reply field: an approval is granted in the terminal that "To Terminal" brings forward.
  look_ = cardLook(item, parts_.projects.userHint(item, ReplyHere::absent), confirming, now);
  // Without a session the target is an empty string. It is announced before the widgets change,
  // and `picked` decides whether it counts as chosen by the user or as a mere update.
  std::string target = look_.session ? sessionKey(*look_.session) : std::string();
  if (picked) aim_.showPicked(target);
  else aim_.show(target);

  glyph_->setKind(look_.glyph);
  name_->setText(qtext(look_.name));
  machine_->setPath(item.path);
  stateLine_->setText(qtext(look_.stateLine));
  stateLine_->setColor(look_.stateColor);
  // Optional parts are hidden and also emptied, so that no text of the project shown before stays
  // in them.
  title_->setVisible(look_.title.has_value());
  title_->setText(qtext(look_.title.value_or("")));
  stepRow_->setVisible(look_.nextStep.has_value());
  step_->setText(look_.nextStep.value_or(""), look_.base);
  noStatus_->setVisible(look_.noStatusYet);
  approvalBox_->setVisible(look_.approval.has_value());
  approval_->setText(qtext(look_.approval.value_or("")));
  waitingRow_->setVisible(look_.waitingFor.has_value());
  waiting_->setText(look_.waitingFor.value_or(""), look_.base);
  hint_->setVisible(look_.hint.has_value());
  hint_->setHint(parts_.account.label(), look_.hint.value_or(""), look_.strongHint, std::nullopt);
  chips_->setLinks(look_.links, look_.base);
  todoLine_->setItem(item);
  jobLines_->setItem(item, now);
  reportLine_->setItem(item, now);
  // Unlike the three lines above, this one is shown and hidden from here. Without a wrap-up its
  // content is left as it was, since there is nothing to set.
  wrapUpLine_->setVisible(wrapUp.has_value());
  if (wrapUp) wrapUpLine_->setWrapUp(*wrapUp);
  showSessionLines(picked);

  // Either the terminal and end buttons or the resume button: one pair of actions for a running
  // session, one action for a project without any.
  bool session = look_.session.has_value();
  toTerminal_->setVisible(session);
  end_->setVisible(session);
  resume_->setVisible(!session);
  toTerminal_->setLook(qtext("Zum Terminal", "To Terminal"), &Theme::fg, &Theme::inv, true, QStringLiteral(">_"));
  end_->setLook(qtext(look_.endTitle), look_.confirmingEnd ? &Theme::red : &Theme::fill,
                look_.confirmingEnd ? &Theme::onRed : &Theme::fg, false);
  resume_->setLook(qtext("Fortsetzen", "Resume"), &Theme::fill, &Theme::fg, true);
  // A server project's path means nothing on this computer: its folder is not opened here.
  folder_->setEnabled(!item.isServerProject());
}

// The context badge and the advisor's line speak of the first session, while it has a value and a hint.
void FlyoutCard::showSessionLines(bool picked) {
  std::optional<double> percent = look_.session ? parts_.details.contextPercent(*look_.session) : std::nullopt;
  if (percent) context_->setPercent(*percent);
  else context_->hide();
  // With no session this is already the end of the map, so the single comparison below covers both
  // a missing session and a missing hint, and the access to the hint afterwards is valid.
  auto hint = look_.session ? parts_.advisor.hints().find(look_.session->id) : parts_.advisor.hints().end();
  bool advised = hint != parts_.advisor.hints().end();
  advisor_->setVisible(advised);
  if (advised) advisor_->setHint(*look_.session, hint->second, picked);
}

// The fixed frame of the group: header, count line, an empty layout for the rows and the button
// below it. setLook adds the rows when they are first needed.
PausedGroup::PausedGroup(const ModelParts& parts, QWidget* parent)
    : QWidget(parent), title_(new TextLabel({}, &Theme::fg3)), rows_(new QVBoxLayout) {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  auto header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(new StateGlyph(GlyphKind::paused, 8), 0, Qt::AlignVCenter);
  auto name = new TextLabel(qtext("Pausiert", "Paused"));
  name->setFont(Fonts::system(14, QFont::DemiBold));
  header->addWidget(name, 1, Qt::AlignVCenter);
  column->addLayout(header);

  auto body = new QVBoxLayout;
  body->setContentsMargins(bodyInset, 0, 0, 0);
  body->setSpacing(1);
  title_->setFont(Fonts::system(12, QFont::DemiBold));
  body->addWidget(title_);
  body->addSpacing(4);
  rows_->setSpacing(1);
  rows_->setContentsMargins(0, 0, 0, 0);
  body->addLayout(rows_);
  body->addSpacing(6);
  // The action holds a reference to `parts`, so the object passed to the constructor must outlive
  // this group.
  auto all = new PillButton(qtext("Alle im breiten Modus", "All in wide mode"), false,
                            [&parts] { parts.panel.openWide(std::nullopt, std::nullopt); });
  body->addWidget(all, 0, Qt::AlignLeft);
  column->addLayout(body);
}

void PausedGroup::setLook(const PausedGroupLook& look) {
  title_->setText(qtext(look.title));
  // Row widgets are only ever added, up to the longest list shown so far, and are then reused.
  // After four rows, a list of two fills the first two and hides the others.
  while (rowWidgets_.size() < look.rows.size()) {
    auto owner = new QWidget;
    owner->setMinimumHeight(22);
    auto layout = row(owner, 8);
    auto name = new TextLabel;
    name->setFont(Fonts::system(12));
    auto age = new TextLabel({}, &Theme::fg3);
    age->setFont(Fonts::system(11));
    layout->addWidget(name, 1, Qt::AlignVCenter);
    layout->addSpacing(4);
    layout->addWidget(age, 0, Qt::AlignVCenter);
    rows_->addWidget(owner);
    rowWidgets_.push_back(owner);
  }
  for (std::size_t i = 0; i < rowWidgets_.size(); ++i) {
    rowWidgets_[i]->setVisible(i < look.rows.size());
    if (i >= look.rows.size()) continue;
    // The labels come in the order in which they were added to the row: the name first, then the
    // age. Another order above would swap the texts here.
    auto labels = rowWidgets_[i]->findChildren<TextLabel*>(Qt::FindDirectChildrenOnly);
    QFontMetrics metrics(labels[0]->font());
    // A QLabel asks for the full width of its text, so the name is cut to 180 pixels, measured in
    // the label's own font, and leaves room for the age.
    labels[0]->setText(metrics.elidedText(qtext(look.rows[i].name), Qt::ElideRight, 180));
    labels[1]->setText(qtext(look.rows[i].age));
  }
}

int PausedGroup::rowCount() const {
  // isHidden tells whether a row itself was hidden, while isVisible would also be false for all
  // rows as long as the flyout is off screen.
  return static_cast<int>(
      std::count_if(rowWidgets_.begin(), rowWidgets_.end(), [](QWidget* w) { return !w->isHidden(); }));
}

FlyoutScroll::FlyoutScroll(QWidget* content, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // The content follows the width of the viewport, so its labels wrap there; with the horizontal
  // bar off, nothing could be reached by scrolling sideways.
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The controls inside take the focus; the area itself is no stop of its own.
  setFocusPolicy(Qt::NoFocus);
  setWidget(content);
  // The flyout's background shows through: the scroll area would fill its viewport and the content.
  viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
}

// The height at which nothing has to scroll. Content whose height does not depend on its width
// answers with its plain size hint.
int FlyoutScroll::heightForWidth(int width) const {
  const QWidget* content = widget();
  return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
}

// QScrollArea caps its own hint, which would leave a long card lower than it needs to be; this one
// passes on the content's full height.
QSize FlyoutScroll::sizeHint() const {
  int width = widget()->sizeHint().width();
  return {width, heightForWidth(width)};
}

FlyoutView::FlyoutView(const ModelParts& parts, QWidget* parent, Workspace& workspace)
    : QWidget(parent),
      parts_(parts),
      card_(new FlyoutCard(parts, nullptr, workspace)),
      paused_(new PausedGroup(parts)) {
  setFixedWidth(cardWidth);
  auto content = new QWidget;
  auto stacked = new QVBoxLayout(content);
  // Card and group share one column. A hidden widget takes no space in it, so the visible one
  // alone sets the height.
  stacked->setContentsMargins(0, 0, 0, 0);
  stacked->addWidget(card_);
  stacked->addWidget(paused_);
  scroll_ = new FlyoutScroll(content);
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(padding, padding, padding, padding);
  column->addWidget(scroll_);
  connect(&parts_.view.model, &ModelContext::changed, this, [this](ModelValue value) {
    using enum ModelValue;
    // A change of tile arrives as flyout; the other listed values change the content under the
    // same tile. The rest would only cause needless work.
    switch (value) {
      case flyout:
      case items:
      case wrapUps:
      case machineFilter:
      case config:
      case metrics:
      case modelHints:
        refresh();
        break;
      default:
        break;
    }
  });
  refresh();
}

// When the flyout names nothing, or its project or session is gone, both parts are hidden. The
// sizes are dropped last, because the new height depends on which part is visible and on its
// texts.
void FlyoutView::refresh() {
  FlyoutContent content = flyoutContent(parts_.panel.flyout(), parts_.panel.flyoutSession(), parts_.projects.items());
  auto tile = std::pair(parts_.panel.flyout(), parts_.panel.flyoutSession());
  // Project and session together identify the tile. Only another tile scrolls back to the top, so
  // an update of the card being read leaves its position alone. The comparison must come before
  // shownTile_ takes the new value.
  bool anotherTile = tile != shownTile_;
  if (anotherTile) scroll_->verticalScrollBar()->setValue(0);
  shownTile_ = std::move(tile);
  card_->setVisible(content.item.has_value());
  paused_->setVisible(content.paused);
  if (content.item) card_->setItem(*content.item, anotherTile);
  // Forgetting the rows whenever the group is not shown lets it open in the model's order the next
  // time.
  if (content.paused) showPausedRows();
  else shownPausedRows_.clear();
  dropCachedSizes(*this);
  updateGeometry();
}

// While the pointer rests on the flyout, its rows stay where they are; the model's order follows once it left.
void FlyoutView::showPausedRows() {
  const std::vector<ProjectItem>& shown = parts_.projects.shownItems();
  // The look in the model's own order is always computed: it is what shows without the pointer and
  // what the held one is compared with.
  PausedGroupLook look = pausedGroupLook(shown, parts_.view.now());
  rowOrderPending_ = false;
  if (pointerIsOver(*this)) {
    PausedGroupLook held = pausedGroupLook(shown, parts_.view.now(), shownPausedRows_);
    // With a, b, c on screen and c, a, b in the model, the rows stay a, b, c and the flag is set;
    // leaveEvent then brings the new order. Equal rows leave nothing to catch up on.
    rowOrderPending_ = held.rows != look.rows;
    look = std::move(held);
  }
  shownPausedRows_.clear();
  // Remembers what is really on screen, after the cut to the row limit; the next refresh under the
  // pointer holds these places.
  for (const PausedRowLook& row : look.rows) shownPausedRows_.push_back(row.id);
  paused_->setLook(look);
}

// Asks the flyout's own layout, so the padding around the scroll area is part of the result.
int FlyoutView::heightForWidth(int width) const {
  QLayout* column = layout();
  return column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height();
}

void FlyoutView::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(rect()), cardRadius, t.pop);
  // Drawn after the fill, which would otherwise cover it, and inside the bounds, where the widget
  // does not clip it.
  Shapes::strokeRoundedInside(painter, QRectF(rect()), cardRadius, t.edge, 0.5);
}

void FlyoutView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  // The flag marks the pointer's presence and the call stops a hide that is already scheduled, as
  // when the pointer comes over from the strip. leaveEvent reverses both.
  parts_.panel.flyoutHovered = true;
  parts_.panel.cancelFlyoutHide();
}

void FlyoutView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  parts_.panel.flyoutHovered = false;
  parts_.panel.scheduleFlyoutHide();
  // A leave event can arrive while the pointer is still above the flyout, so the position is asked
  // again before the rows take their new order.
  if (rowOrderPending_ && !pointerIsOver(*this)) refresh();
}

bool FlyoutView::focusNextPrevChild(bool next) {
  // Tab moves through the controls as they are read on screen; Qt's own focus chain takes over
  // when that finds no move to make.
  return moveFocusInReadingOrder(*this, next) || QWidget::focusNextPrevChild(next);
}

}  // namespace murvo
