/*
 * Paints the machine badge and the machine filter bar, and keeps both in step with the model. A
 * change signal from the model or the hub leads to the widget's refresh, which asks the presenter
 * for a fresh look, compares it with the stored one and stops if they are equal. A click on a chip
 * or menu entry only hands an id to the panel state; the bar itself changes when the next refresh
 * finds another look. The widgets hold references to the model objects, so these must outlive
 * them.
 */
#include "Skiffwatch/Views/Shared/MachineViews.hpp"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

#include "Skiffwatch/Model/MachineList.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"

namespace murvo {

namespace {

constexpr qreal badgeSymbol = 8.5, badgeText = 10.5, badgeSpacing = 3, badgePadX = 5, badgePadY = 1;
constexpr qreal chipText = 11.5, chipPadX = 9, chipHeight = 22, chipSpacing = 4, dotSize = 5;

// Lets three kinds of model change through; any other kind leaves the views alone without even
// building a look to compare.
bool redrawsMachines(ModelValue value) {
  using Value = ModelValue;
  return value == Value::config || value == Value::machineFilter || value == Value::items;
}

// Redraws `view` whenever what the machine views show may have changed.
template <class View>
void followMachines(const MachineList& machines, const RemoteHub& remote, View* view, void (View::*refresh)()) {
  // `view` is also the context object of both connections, so Qt drops them when the view is
  // destroyed and the captured pointer is not used after that.
  QObject::connect(&machines.context(), &ModelContext::changed, view, [view, refresh](ModelValue value) {
    if (redrawsMachines(value)) (view->*refresh)();
  });
  // A link change is passed on unfiltered; refresh drops it when the look comes out the same.
  QObject::connect(&remote, &RemoteHub::linksChanged, view, [view, refresh] { (view->*refresh)(); });
}

// One chip of the filter bar: a capsule, filled when selected, outlined otherwise, with an orange dot before a
// machine that is not connected.
class MachineChipButton : public FlatButton {
 public:
  MachineChipButton(const MachineChip& chip, Action action, QWidget* parent)
      : FlatButton(std::move(action), parent), chip_(chip) {
    setHelp(qtext(chip.label));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // Adds up the same parts that paintEvent lays out, so the two must change together or the label
  // is cut off. A label 40 wide gives 40 + 2 * 9 = 58; the dot of a machine that is not connected
  // adds 5 + 4, which makes 67.
  QSize sizeHint() const override {
    qreal width = QFontMetricsF(font()).horizontalAdvance(qtext(chip_.label)) + 2 * chipPadX;
    if (!chip_.connected) width += dotSize + chipSpacing;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(chipHeight)};
  }

 protected:
  // Hides QWidget::font(), so a selected chip is measured in the same semibold it is drawn with.
  QFont font() const { return Fonts::system(chipText, chip_.selected ? QFont::DemiBold : QFont::Normal); }
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With a quarter of a pixel off each side, a chip 22 high gets a box of 21.5 and a radius of
    // 10.75, which makes each end a half circle.
    QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    qreal radius = box.height() / 2;
    if (chip_.selected) Shapes::fillRounded(painter, box, radius, theme.fill);
    else Shapes::strokeRoundedInside(painter, box, radius, theme.line, 0.5);
    qreal x = chipPadX;
    if (!chip_.connected) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(theme.orange);
      painter.drawEllipse(QRectF(x, (height() - dotSize) / 2, dotSize, dotSize));
      x += dotSize + chipSpacing;
    }
    painter.setFont(font());
    painter.setPen(chip_.selected ? theme.fg : theme.fg2);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, qtext(chip_.label));
  }

 private:
  MachineChip chip_;
};

// The menu form of the filter bar: the computer symbol and the chosen machine's name, a menu on click.
class MachineMenuButton : public FlatButton {
 public:
  // The look is read only during construction: the label and each id are copied. `panel` is
  // captured by reference and must live as long as the menu's actions.
  MachineMenuButton(PanelState& panel, const MachineFilterLook& look, QWidget* parent)
      : FlatButton({}, parent), label_(qtext(look.menuLabel)), menu_(new QMenu(this)) {
    for (const MachineChip& item : look.menuItems) {
      menu_->addAction(qtext(item.label), [&panel, id = item.id] { panel.setMachineFilter(id); });
      if (!item.id) menu_->addSeparator();
    }
    // Opens the menu at the button's lower left corner. popup returns at once, where exec would
    // run a nested event loop inside the click handler.
    connect(this, &QAbstractButton::clicked, this, [this] { menu_->popup(mapToGlobal(QPoint(0, height()))); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QMenu* menu() const { return menu_; }
  QSize sizeHint() const override {
    qreal width = Symbols::extent(chipText) + chipSpacing +
                  QFontMetricsF(Fonts::system(chipText)).horizontalAdvance(label_) + 2 * 4;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(chipHeight)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovered()) Shapes::fillRounded(painter, QRectF(rect()), 5, theme.fill);
    qreal symbol = Symbols::extent(chipText);
    Symbols::draw(painter, QRectF(4, (height() - symbol) / 2, symbol, symbol), "desktopcomputer", chipText, theme.fg);
    painter.setFont(Fonts::system(chipText));
    painter.setPen(theme.fg);
    painter.drawText(QRectF(4 + symbol + chipSpacing, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
  }

 private:
  QString label_;
  // A child of this button, so Qt deletes it together with the button.
  QMenu* menu_;
};

}  // namespace

MachineBadge::MachineBadge(const MachineList& machines, const RemoteHub& remote, std::string path, bool compact,
                           QWidget* parent)
    : QWidget(parent), machines_(machines), remote_(remote), path_(std::move(path)), compact_(compact) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  followMachines(machines_, remote_, this, &MachineBadge::refresh);
  refresh();
  // refresh returns early when the first look is empty, as look_ still is then. This call hides
  // such a badge, which would otherwise appear together with its parent.
  showLook();
}

void MachineBadge::setPath(std::string path) {
  if (path == path_) return;
  path_ = std::move(path);
  refresh();
}

// Touches the visibility alone: refresh does not ask for mayShow_, so a badge held back still
// keeps its look current.
void MachineBadge::setMayShow(bool may) {
  mayShow_ = may;
  showLook();
}

// Only a changed look touches the badge: a row around it is laid out anew for each change.
void MachineBadge::refresh() {
  auto look = machineBadge(machines_, remote_, path_);
  if (look == look_) return;
  look_ = std::move(look);
  setToolTip(look_ ? qtext(look_->tooltip) : QString());
  // The size policy is fixed, so the width comes from sizeHint; the layout asks for it again only
  // after updateGeometry. update merely schedules the repaint.
  updateGeometry();
  update();
  showLook();
}

// Qt shows a widget without a parent as a window of its own, and the constructor already gets
// here, so a badge that may have a look needs a parent.
void MachineBadge::showLook() { setVisible(look_.has_value() && mayShow_); }

QSize MachineBadge::sizeHint() const {
  if (!look_) return {0, 0};
  qreal width = Symbols::extent(badgeSymbol) + 2 * badgePadX;
  QFontMetricsF metrics(Fonts::system(badgeText));
  if (!compact_) width += badgeSpacing + metrics.horizontalAdvance(qtext(look_->name));
  // The text's height counts even for a compact badge, so badges with and without a name are
  // equally high in one row.
  qreal height = std::max(metrics.height(), Symbols::extent(badgeSymbol)) + 2 * badgePadY;
  return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void MachineBadge::paintEvent(QPaintEvent*) {
  if (!look_) return;
  const Theme& theme = Theme::of(this);
  QColor color = look_->connected ? theme.fg3 : theme.orange;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF box(rect());
  Shapes::fillRounded(painter, box, box.height() / 2, theme.fill);
  qreal symbol = Symbols::extent(badgeSymbol);
  Symbols::draw(painter, QRectF(badgePadX, (height() - symbol) / 2, symbol, symbol), look_->symbol, badgeSymbol, color);
  if (compact_) return;
  painter.setFont(Fonts::system(badgeText));
  painter.setPen(color);
  qreal x = badgePadX + symbol + badgeSpacing;
  painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, qtext(look_->name));
}

MachineFilterBar::MachineFilterBar(const MachineList& machines, PanelState& panel, const RemoteHub& remote,
                                   QWidget* parent)
    : QWidget(parent), machines_(machines), panel_(panel), row_(new QHBoxLayout(this)) {
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(static_cast<int>(chipSpacing));
  followMachines(machines_, remote, this, &MachineFilterBar::refresh);
  refresh();
}

void MachineFilterBar::refresh() {
  auto look = machineFilterBar(machines_, panel_);
  // The first look may equal the default one in look_; without built_ the row would then stay
  // empty.
  if (built_ && look == look_) return;
  look_ = std::move(look);
  built_ = true;
  // takeAt gives up the layout item but not its widget, so the two are freed separately; the
  // stretch at the end has no widget. deleteLater is needed because a click on one of these
  // buttons may lead here while its handler is still running.
  while (auto item = row_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  if (look_.menu) {
    row_->addWidget(new MachineMenuButton(panel_, look_, this));
  } else {
    // The id is captured by copy: `chip` refers into look_, which a later refresh overwrites.
    for (const MachineChip& chip : look_.chips)
      row_->addWidget(new MachineChipButton(
          chip, [this, id = chip.id] { panel_.setMachineFilter(id); }, this));
  }
  // Takes up the spare width, so the buttons stay together at the start of the row.
  row_->addStretch(1);
}

}  // namespace murvo
