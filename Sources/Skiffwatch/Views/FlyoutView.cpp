/*
 * Shows a small panel of fixed width that holds a card for one project, a group of paused
 * projects, or both. FlyoutView listens to the model, asks flyoutContent what to show, hands the
 * data to the card or the group and then fits its own height to them. The widgets are built once;
 * later updates change texts, colours and visibility, and the group adds rows when it has too few.
 * The card's buttons act on the item and look kept from the last setItem. Moving the pointer in or
 * out tells the model whether the panel may be hidden.
 */
#include "Skiffwatch/Views/FlyoutView.hpp"

#include <QBoxLayout>
#include <QDesktopServices>
#include <QPainter>
#include <QUrl>

#include "Skiffwatch/Views/Fonts.hpp"
#include "Skiffwatch/Views/Labels.hpp"
#include "Skiffwatch/Views/MachineViews.hpp"
#include "Skiffwatch/Views/Shapes.hpp"
#include "Skiffwatch/Views/StateGlyph.hpp"
#include "Skiffwatch/Views/Symbols.hpp"
#include "Skiffwatch/Views/ViewText.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

constexpr int padding = 14;
constexpr qreal cardRadius = 12;
constexpr int spacing = 7;
constexpr int bodyInset = 20;
constexpr int buttonHeight = 26;
constexpr int buttonPadding = 10;
constexpr qreal buttonRadius = 6;
constexpr int iconButtonWidth = 24;

// The label starts empty and gets its text later. Without a colour it is left to the label's own
// default.
TextLabel* wrapped(qreal size, std::optional<ThemeColor> color, QFont::Weight weight = QFont::Normal) {
  auto label = new WrappingLabel({}, color);
  label->setFont(Fonts::system(size, weight));
  return label;
}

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
    // fill_ points to a member of Theme, so the colour is looked up at each paint and follows the
    // theme in force at that moment.
    Shapes::fillRounded(painter, QRectF(rect()), radius_, Theme::of(this).*fill_);
  }

 private:
  ThemeColor fill_;
  qreal radius_;
};

IconButton* iconButton(const char* symbol, qreal size, const QString& help, Action action) {
  auto button = new IconButton(iconButtonWidth, new SymbolView(symbol, size, &Theme::fg2), std::move(action));
  button->setHelp(help);
  return button;
}

}  // namespace

CardButton::CardButton(Action action, QWidget* parent) : FlatButton(std::move(action), parent) {
  // Keeps the button at its size hint; the stretch after the card's buttons takes the spare width.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Can be called again at any time with a new look. The title, font and mark all change the width,
// so the layout has to ask for the size hint again; a change of colour alone needs the repaint.
void CardButton::setLook(const QString& title, ThemeColor fill, ThemeColor text, bool semibold, const QString& mark) {
  setText(title);
  mark_ = mark;
  fill_ = fill;
  text_ = text;
  setFont(Fonts::system(12, semibold ? QFont::DemiBold : QFont::Normal));
  updateGeometry();
  update();
}

// Adds up the same parts that paintEvent draws. A title 60.2 wide with a mark 12 wide gives 60.2 +
// 12 + 5 = 77.2, rounded up to 78, plus 20 of padding: 98 by 26. Without the mark it is 61 + 20 =
// 81. Rounding up keeps the last character from being cut.
QSize CardButton::sizeHint() const {
  qreal width = QFontMetricsF(font()).horizontalAdvance(text());
  if (!mark_.isEmpty()) width += QFontMetricsF(Fonts::monospaced(10, QFont::DemiBold)).horizontalAdvance(mark_) + 5;
  return {qCeil(width) + 2 * buttonPadding, buttonHeight};
}

void CardButton::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(rect()), buttonRadius, t.*fill_);
  painter.setPen(t.*text_);
  QRectF inner = QRectF(rect()).adjusted(buttonPadding, 0, -buttonPadding, 0);
  if (!mark_.isEmpty()) {
    // The mark's font and the gap of 5 must stay the same as in sizeHint, or the title no longer
    // fits the button.
    QFont markFont = Fonts::monospaced(10, QFont::DemiBold);
    painter.setFont(markFont);
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, mark_);
    inner.setLeft(inner.left() + QFontMetricsF(markFont).horizontalAdvance(mark_) + 5);
  }
  painter.setFont(font());
  painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Builds each row the card can have, still without an item; setItem fills them and decides which
// are visible. Widgets created without a parent get theirs when a layout of this card takes them
// in, and are then deleted with the card.
FlyoutCard::FlyoutCard(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), glyph_(new StateGlyph(GlyphKind::paused, 8)),
      name_(wrapped(14, std::nullopt, QFont::DemiBold)), machine_(new MachineBadge(model, {}, false)), stateLine_(wrapped(12, std::nullopt, QFont::DemiBold)),
      title_(wrapped(12, &Theme::fg2)), step_(wrapped(12.5, std::nullopt)), noStatus_(wrapped(12, &Theme::fg3)),
      approvalBox_(new Tinted(&Theme::redTint, 5)), approval_(new WrappingLabel), waiting_(wrapped(12, &Theme::indigo)),
      hintRow_(new QWidget), hintWho_(new TextLabel), hintWhat_(wrapped(12, std::nullopt)) {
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

  body->addWidget(stateLine_);
  body->addWidget(title_);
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
  waitingRow_ = markedRow(new SymbolView("hourglass", 12, &Theme::indigo), waiting_);
  body->addWidget(waitingRow_);

  auto hint = row(hintRow_, 6);
  hintWho_->setFont(Fonts::system(10.5, QFont::DemiBold));
  // Top alignment keeps the name beside the first line when the hint wraps onto several.
  hint->addWidget(hintWho_, 0, Qt::AlignTop);
  hint->addWidget(hintWhat_, 1, Qt::AlignTop);
  body->addWidget(hintRow_);

  auto actions = new QHBoxLayout;
  actions->setContentsMargins(0, 4, 0, 0);
  actions->setSpacing(6);
  // The actions read look_ and item_ when clicked, not when built, so the same buttons serve
  // whichever item is shown. The test guards against a look without a session, where there would
  // be nothing to dereference.
  toTerminal_ = new CardButton([this] {
    if (look_.session) model_.focus(*look_.session);
  });
  end_ = new CardButton([this] {
    if (look_.session) model_.endTapped(*look_.session, item_);
  });
  resume_ = new CardButton([this] { model_.resume(item_.path); });
  for (CardButton* button : {toTerminal_, end_, resume_}) actions->addWidget(button);
  actions->addStretch();
  body->addLayout(actions);

  // The hairline above the icons is as wide as their row.
  iconRow_ = new QWidget;
  auto icons = new QVBoxLayout(iconRow_);
  icons->setContentsMargins(0, 6, 0, 0);
  icons->setSpacing(0);
  auto buttons = new QHBoxLayout;
  buttons->setSpacing(2);
  // Opens the item's path as a local file, which is why setItem disables this button for server
  // projects.
  folder_ = iconButton("folder", 12, qtext("Ordner im Dateimanager öffnen", "Open folder in file manager"), [this] {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(item_.path)));
  });
  buttons->addWidget(folder_);
  buttons->addWidget(iconButton("line.3.horizontal", 12, qtext("Geänderte Dateien", "Changed files"),
                                [this] { model_.openWide(item_.id, ExpansionTab::files); }));
  buttons->addWidget(iconButton("info.circle", 12.5, QStringLiteral("Details"),
                                [this] { model_.openWide(item_.id, ExpansionTab::info); }));
  auto line = new Hairline;
  icons->addWidget(line);
  icons->addSpacing(5);  // 6 above the buttons, the hairline's own pixel included
  icons->addLayout(buttons);
  // Left alignment keeps the row at its natural width; stretched to the card, it would pull the
  // hairline along with it.
  body->addWidget(iconRow_, 0, Qt::AlignLeft);
}

// Replaces all that the card shows. The item is stored first, since the buttons use it, and the
// look is then derived from it and the model. Optional parts are hidden and emptied when absent,
// so nothing of the previous item stays behind.
void FlyoutCard::setItem(const ProjectItem& item) {
  item_ = item;
  // Only the project's first session is asked for a wrap-up; a project without sessions has none,
  // and front() must not be called on an empty list.
  std::optional<WrapUp> wrapUp = item.sessions.empty() ? std::nullopt : model_.wrapUp(item.sessions.front().id);
  bool confirming = wrapUp && wrapUp->phase.kind == WrapUp::Phase::Kind::confirming;
  look_ = cardLook(item, model_.userHint(item), confirming, std::chrono::system_clock::now());

  glyph_->setKind(look_.glyph);
  name_->setText(qtext(look_.name));
  machine_->setPath(item.path);
  stateLine_->setText(qtext(look_.stateLine));
  stateLine_->setColor(look_.stateColor);
  title_->setVisible(look_.title.has_value());
  title_->setText(qtext(look_.title.value_or("")));
  stepRow_->setVisible(look_.nextStep.has_value());
  step_->setText(qtext(look_.nextStep.value_or("")));
  noStatus_->setVisible(look_.noStatusYet);
  approvalBox_->setVisible(look_.approval.has_value());
  approval_->setText(qtext(look_.approval.value_or("")));
  waitingRow_->setVisible(look_.waitingFor.has_value());
  waiting_->setText(qtext(look_.waitingFor.value_or("")));
  hintRow_->setVisible(look_.hint.has_value());
  hintWho_->setText(qtext(model_.userLabel()));
  hintWho_->setColor(look_.strongHint ? &Theme::red : &Theme::urgLabel);
  hintWhat_->setText(qtext(look_.hint.value_or("")));

  // Terminal and end button appear together for a running session; without one, the resume button
  // takes their place.
  bool session = look_.session.has_value();
  toTerminal_->setVisible(session);
  end_->setVisible(session);
  resume_->setVisible(!session);
  toTerminal_->setLook(qtext("Zum Terminal", "To Terminal"), &Theme::fg, &Theme::inv, true, QStringLiteral(">_"));
  // While the end awaits confirmation, the button turns red and takes the title that the look
  // gives for that state.
  end_->setLook(qtext(look_.endTitle), look_.confirmingEnd ? &Theme::red : &Theme::fill,
                look_.confirmingEnd ? &Theme::onRed : &Theme::fg, false);
  resume_->setLook(qtext("Fortsetzen", "Resume"), &Theme::fill, &Theme::fg, true);
  // A server project's path means nothing on this computer: its folder is not opened here.
  folder_->setEnabled(!item.isServerProject());
}

// Builds the header, an empty list and the button below it; the rows come with setLook.
PausedGroup::PausedGroup(AppModel& model, QWidget* parent)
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
  // Opens the wide mode with neither a project nor a tab chosen. The action holds a reference, so
  // the model must outlive the button.
  auto all = new PillButton(qtext("Alle im breiten Modus", "All in wide mode"), false,
                            [&model] { model.openWide(std::nullopt, std::nullopt); });
  body->addWidget(all, 0, Qt::AlignLeft);
  column->addLayout(body);
}

// Rows are reused and never removed: after looks with 3, 5 and 2 projects there are five row
// widgets, of which two are visible.
void PausedGroup::setLook(const PausedGroupLook& look) {
  title_->setText(qtext(look.title));
  while (rowWidgets_.size() < look.rows.size()) {
    auto owner = new QWidget;
    owner->setMinimumHeight(22);
    auto layout = row(owner, 8);
    auto name = new TextLabel;
    name->setFont(Fonts::system(12));
    auto age = new TextLabel({}, &Theme::fg3);
    age->setFont(Fonts::system(11));
    // The name must go in before the age: the update below finds the two labels by their order
    // among the row's children.
    layout->addWidget(name, 1, Qt::AlignVCenter);
    layout->addSpacing(4);
    layout->addWidget(age, 0, Qt::AlignVCenter);
    rows_->addWidget(owner);
    rowWidgets_.push_back(owner);
  }
  for (std::size_t i = 0; i < rowWidgets_.size(); ++i) {
    // The loop runs over the widgets, not over the look's rows, so that left-over ones get hidden.
    rowWidgets_[i]->setVisible(i < look.rows.size());
    if (i >= look.rows.size()) continue;
    auto labels = rowWidgets_[i]->findChildren<TextLabel*>(Qt::FindDirectChildrenOnly);
    QFontMetrics metrics(labels[0]->font());
    // Shortens the name to 180 pixels, measured in the label's own font, so a long name cannot
    // widen the row without limit.
    labels[0]->setText(metrics.elidedText(qtext(look.rows[i].name), Qt::ElideRight, 180));
    labels[1]->setText(qtext(look.rows[i].age));
  }
}

// isHidden tests the row's own flag, so the count is also right while the flyout is not on screen,
// when isVisible would be false for every row.
int PausedGroup::rowCount() const {
  return static_cast<int>(std::count_if(rowWidgets_.begin(), rowWidgets_.end(), [](QWidget* w) { return !w->isHidden(); }));
}

// Ends with a first refresh, as the signal reports only later changes.
FlyoutView::FlyoutView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), card_(new FlyoutCard(model)), paused_(new PausedGroup(model)) {
  setFixedWidth(cardWidth);
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(padding, padding, padding, padding);
  // The content's height follows the width (wrapped texts); the flyout gives it exactly that.
  for (QWidget* content : {static_cast<QWidget*>(card_), static_cast<QWidget*>(paused_)}) {
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    column->addWidget(content);
  }
  connect(&model_, &AppModel::changed, this, [this](AppModel::Value value) {
    using enum AppModel::Value;
    // Other changes of the model do not touch what the flyout shows and are ignored.
    if (value == flyout || value == items || value == wrapUps || value == machineFilter || value == config) refresh();
  });
  refresh();
}

// The order matters: visibility and texts come first and the height last, because the size hint is
// computed from the layout, which leaves hidden widgets out.
void FlyoutView::refresh() {
  FlyoutContent content = flyoutContent(model_.flyout(), model_.items());
  card_->setVisible(content.item.has_value());
  paused_->setVisible(content.paused);
  if (content.item) card_->setItem(*content.item);
  if (content.paused) paused_->setLook(pausedGroupLook(model_.shownItems(), std::chrono::system_clock::now()));
  setFixedHeight(sizeHint().height());
}

QSize FlyoutView::sizeHint() const {
  QLayout* column = layout();
  // Wrapped labels make the height depend on the width, so the layout is asked for its height at
  // the fixed card width, its margins included.
  int height = column->hasHeightForWidth() ? column->totalHeightForWidth(cardWidth) : column->totalSizeHint().height();
  return {cardWidth, height};
}

// The edge is drawn after the fill, which would otherwise cover it.
void FlyoutView::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(rect()), cardRadius, t.pop);
  Shapes::strokeRoundedInside(painter, QRectF(rect()), cardRadius, t.edge, 0.5);
}

void FlyoutView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  // The flag is set before the model is told to drop a pending hide, so the panel stays while the
  // pointer is on it. leaveEvent does the reverse in the same order.
  model_.flyoutHovered = true;
  model_.cancelFlyoutHide();
}

void FlyoutView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  model_.flyoutHovered = false;
  model_.scheduleFlyoutHide();
}

}  // namespace murvo
