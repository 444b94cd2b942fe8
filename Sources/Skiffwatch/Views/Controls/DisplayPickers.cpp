/*
 * Lets the user choose displays, on a scaled map or by check boxes, and spread the terminals over
 * them. Both ways of choosing only ask the `Arrangement` to toggle a display; its context then
 * reports the change, and the views redraw from the model, so map, boxes and button agree.
 * `ArrangeView` puts the selection, the terminal count and the button together. The geometry and
 * texts are free functions that depend on no widget.
 */
#include "Skiffwatch/Views/Controls/DisplayPickers.hpp"

#include <QCheckBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

#include "Skiffwatch/Model/Arrangement.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

constexpr qreal tileInset = 2;
constexpr qreal tileRadius = 4;
constexpr qreal mapHeight = 96;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The system colours the pickers draw in, as the palette in force gives them.
struct SystemColors {
  QColor primary, secondary, accent;
  static constexpr Qt::GlobalColor white = Qt::white;

  explicit SystemColors(const QWidget* widget) {
    const Theme& theme = Theme::of(widget);
    primary = theme.fg;
    secondary = theme.fg2;
    accent = theme.link;
  }
};

QColor withOpacity(QColor color, qreal opacity) {
  // The factor multiplies the alpha the colour already has: 0.5 at opacity 0.5 becomes 0.25.
  color.setAlphaF(color.alphaF() * opacity);
  return color;
}

// A hairline across the whole width, in the palette's line colour.
class Divider : public QWidget {
 public:
  Divider() { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::of(this).line); }
};

}  // namespace

namespace DisplayPickers {

// Fits the rectangle around all displays into the available space at one scale and centres it. Two
// displays of 1920 x 1080 side by side span 3840 x 1080; in 316 x 96 the width limits the scale to
// 0.082, so each tile is 158 x 88.9 before the inset, with 3.6 left free above and below. The
// result has one tile per display in the same order, and callers use its index for `screens`. The
// frames together need a width and a height above zero, as the scale divides by them.
std::vector<QRectF> tiles(const std::vector<ScreenInfo>& screens, QSizeF available) {
  if (screens.empty()) return {};
  QRectF all = screens.front().frame;
  for (const ScreenInfo& screen : screens) all = all.united(screen.frame);
  qreal scale = std::min(available.width() / all.width(), available.height() / all.height());
  qreal left = (available.width() - scale * all.width()) / 2;
  qreal top = (available.height() - scale * all.height()) / 2;
  std::vector<QRectF> result;
  for (const ScreenInfo& screen : screens) {
    // The frames are desktop coordinates with y downward, so a higher display has a smaller top edge.
    QRectF tile(left + scale * (screen.frame.left() - all.left()), top + scale * (screen.frame.top() - all.top()),
                scale * screen.frame.width(), scale * screen.frame.height());
    // Two pixels off each side leave a gap of four between displays that touch.
    result.push_back(tile.adjusted(tileInset, tileInset, -tileInset, -tileInset));
  }
  return result;
}

std::string checkboxLabel(const ScreenInfo& screen) {
  return screen.position + " · " + screen.name + (screen.isMain ? L(" (Hauptmonitor)", " (main display)") : "");
}

std::string terminalCountText(int count) {
  return L(count, {"{} Claude-Terminal", "{} Claude-Terminals"}, {"{} Claude terminal", "{} Claude terminals"});
}

bool canArrange(const std::set<std::string>& selection, int terminalCount) {
  return !selection.empty() && terminalCount > 0;
}

}  // namespace DisplayPickers

ScreenMap::ScreenMap(Toggle toggle, QWidget* parent) : QWidget(parent), toggle_(std::move(toggle)) {}

void ScreenMap::setDisplays(std::vector<ScreenInfo> screens, std::set<std::string> selection) {
  screens_ = std::move(screens);
  // The selection may name displays that are not in `screens`; they are simply not drawn.
  selection_ = std::move(selection);
  update();
}

std::optional<std::size_t> ScreenMap::displayAt(QPointF point) const {
  // Computed from the same size as in `paintEvent`, so the hit areas are the tiles as drawn. A
  // point in a gap hits none.
  auto tiles = DisplayPickers::tiles(screens_, size());
  for (std::size_t i = 0; i < tiles.size(); ++i)
    if (tiles[i].contains(point)) return i;
  return std::nullopt;
}

void ScreenMap::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  auto tiles = DisplayPickers::tiles(screens_, size());
  for (std::size_t i = 0; i < tiles.size(); ++i)
    paintTile(painter, tiles[i], screens_[i], selection_.count(screens_[i].id) > 0);
}

void ScreenMap::paintTile(QPainter& painter, const QRectF& tile, const ScreenInfo& screen, bool selected) const {
  SystemColors colors(this);
  painter.setPen(Qt::NoPen);
  painter.setBrush(selected ? withOpacity(colors.accent, 0.85) : withOpacity(colors.primary, 0.07));
  painter.drawRoundedRect(tile, tileRadius, tileRadius);
  // The border lies inside the tile's edge.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(selected ? colors.accent : withOpacity(colors.primary, 0.25), 1));
  // A line one pixel wide is centred on its path, so the path moves in by half a pixel; the radius
  // shrinks with it to keep the corners parallel.
  painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), tileRadius - 0.5, tileRadius - 0.5);
  if (screen.isMain) {
    // The main display's menu bar.
    painter.setPen(Qt::NoPen);
    painter.setBrush(selected ? withOpacity(SystemColors::white, 0.7) : withOpacity(colors.primary, 0.25));
    painter.drawRoundedRect(QRectF(tile.left() + 4, tile.top() + 3, tile.width() - 8, 3), 1.5, 1.5);
  }
  QColor content = selected ? QColor(SystemColors::white) : colors.secondary;
  qreal symbol = Symbols::extent(13);
  QFont font = Fonts::system(9, QFont::Medium);
  qreal line = QFontMetricsF(font).height();
  qreal top = tile.center().y() - (symbol + 2 + line) / 2;
  Symbols::draw(painter, QRectF(tile.left(), top, tile.width(), symbol), selected ? "checkmark.circle.fill" : "circle",
                13, content);
  painter.setFont(font);
  painter.setPen(content);
  QRectF label(tile.left() + 2, top + symbol + 2, tile.width() - 4, line);
  // A position too long for a narrow tile is cut with an ellipsis rather than running into the
  // next one.
  painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetricsF(font).elidedText(text(screen.position), Qt::ElideRight, label.width()));
}

void ScreenMap::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // The tile under the pointer at the release is the one toggled; a release between the tiles does
  // nothing. The map keeps its old look until `setDisplays` brings the new selection.
  if (auto index = displayAt(event->position())) toggle_(screens_[*index].id);
}

bool ScreenMap::event(QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    event->accept();  // the release that follows comes here
    return true;
  }
  // The map is a single widget, so the tooltip is chosen by tile here, and it is hidden over the
  // gaps.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (auto index = displayAt(help->pos())) QToolTip::showText(help->globalPos(), text(screens_[*index].name), this);
    else QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}

ScreenSelectionView::ScreenSelectionView(Arrangement& arrangement, QWidget* parent)
    : QWidget(parent), arrangement_(arrangement) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  map_ = new ScreenMap([this](const std::string& key) { arrangement_.toggleScreen(key); });
  map_->setFixedHeight(int(mapHeight));
  // Widgets created without a parent get one from the layout, which also settles who deletes them.
  layout->addWidget(map_);
  checkboxLayout_ = new QVBoxLayout;
  checkboxLayout_->setContentsMargins(0, 0, 0, 0);
  checkboxLayout_->setSpacing(8);
  layout->addLayout(checkboxLayout_);
  // Changed displays need new boxes; a changed selection only needs new check marks. With `this`
  // as the receiver the connection ends with the view.
  connect(&arrangement_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    if (value == ModelValue::screens) showDisplays();
    if (value == ModelValue::arrangeSelection) showSelection();
  });
  showDisplays();
}

// A box that had the focus passes it to the new box at its place.
void ScreenSelectionView::showDisplays() {
  // Has to come before the boxes are deleted, while the focused one still exists; `restore` comes
  // after the new ones are in place.
  FocusPlace focus(*this, nullptr, KeptFocus::any);
  // Deleting a box also removes it from the layout and drops its connection.
  for (auto& [key, checkbox] : checkboxes_) delete checkbox;
  checkboxes_.clear();
  for (const ScreenInfo& screen : arrangement_.screens()) {
    auto* checkbox = new QCheckBox(text(DisplayPickers::checkboxLabel(screen)));
    checkbox->setFont(Fonts::system(11.5));
    // A click toggles the display whatever the box showed; the box then follows the model.
    connect(checkbox, &QCheckBox::clicked, this, [this, key = screen.id] { arrangement_.toggleScreen(key); });
    checkboxLayout_->addWidget(checkbox);
    checkbox->show();  // at once, not once the layout comes round to it: the focus may pass to it now
    checkboxes_.emplace_back(screen.id, checkbox);
  }
  focus.restore();
  // New boxes start unchecked and the map still has the old displays, so both are brought up to
  // date here.
  showSelection();
}

void ScreenSelectionView::showSelection() {
  const auto& selection = arrangement_.selection();
  map_->setDisplays(arrangement_.screens(), selection);
  // `setChecked` does not emit `clicked`, so showing the model's state does not toggle the display
  // again.
  for (auto& [key, checkbox] : checkboxes_) checkbox->setChecked(selection.count(key) > 0);
}

ArrangeView::ArrangeView(Arrangement& arrangement, QWidget* parent) : QWidget(parent), arrangement_(arrangement) {
  // Less the margins of 12 on each side, this leaves the map a width of 316.
  setFixedWidth(340);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(10);

  auto* title = new TextLabel(text(L("Terminals anordnen", "Arrange terminals")));
  title->setFont(Fonts::system(13, QFont::DemiBold));
  layout->addWidget(title);
  auto* explanation = new TextLabel(
      text(L("Monitore anklicken, auf die die Claude-Terminals gleichmäßig verteilt werden. Die Auswahl wird "
             "gespeichert.",
             "Click the displays the Claude terminals are spread across evenly. The selection is saved.")),
      &Theme::fg2);
  explanation->setFont(Fonts::system(11));
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  layout->addWidget(new ScreenSelectionView(arrangement_));
  layout->addWidget(new Divider);

  auto* row = new QHBoxLayout;
  // Stays empty until `showCount` at the end of the constructor, which also needs `arrange_` to
  // exist.
  count_ = new TextLabel({}, &Theme::fg2);
  count_->setFont(Fonts::system(11));
  row->addWidget(count_, 0, Qt::AlignVCenter);
  row->addStretch();
  arrange_ = new QPushButton(text(L("Anordnen", "Arrange")));
  arrange_->setDefault(true);
  connect(arrange_, &QPushButton::clicked, this, [this] {
    arrangement_.arrange(false);
    emit finished();
  });
  row->addWidget(arrange_, 0, Qt::AlignVCenter);
  layout->addLayout(row);

  connect(&arrangement_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    // The count follows the items, and whether the button is enabled depends on the count and the
    // selection.
    if (value == ModelValue::items || value == ModelValue::arrangeSelection) showCount();
  });
  showCount();
}

void ArrangeView::showCount() {
  int count = arrangement_.terminalCount();
  count_->setText(text(DisplayPickers::terminalCountText(count)));
  // With two displays chosen and no terminal, or with terminals and no display chosen, there is
  // nothing to arrange and the button is disabled.
  arrange_->setEnabled(DisplayPickers::canArrange(arrangement_.selection(), count));
}

void ArrangeView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  arrangement_.refreshScreens();  // the displays connected now
  // The popover opens with the default button focused, so that Return arranges at once (a disabled button takes
  // no focus, and Return then does nothing).
  arrange_->setFocus(Qt::PopupFocusReason);
}

// Gets the keys that the focused child leaves unhandled, so that Return can arrange while the
// focus is elsewhere in the view. Return is used up here even when the button is disabled; other
// keys go on to the base class.
void ArrangeView::keyPressEvent(QKeyEvent* event) {
  bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter) return QWidget::keyPressEvent(event);
  if (arrange_->isEnabled()) arrange_->click();
}

}  // namespace murvo
