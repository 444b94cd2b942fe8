#include "Skiffwatch/Views/Strip/NarrowView.hpp"

#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/ProjectLookup.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/HeldOrder.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Controls/WindowHandles.hpp"
#include "Skiffwatch/Views/Toolbar/Toolbar.hpp"
#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

constexpr int elementGap = 8;
constexpr int toolbarGap = 10;
constexpr int headerHeight = 40;
constexpr int dividerWidth = 28;

constexpr qreal tileRadius = 10;
constexpr qreal ringRadius = 12;
constexpr qreal ringWidth = 2;
constexpr int ringOutset = 3;
constexpr int badgeSide = 14;
constexpr int badgeShift = 4;
constexpr qreal badgeGlyphSize = 7;

constexpr qreal pausedRadius = 8;
constexpr int markWidth = 22;
constexpr int markHeight = 12;
constexpr qreal markRadius = 6;
constexpr qreal markGlyphSize = 12;

QString userText(std::string_view de, std::string_view en) { return QString::fromStdString(L(de, en)); }

bool sameOrder(const std::vector<StripTileEntry>& a, const std::vector<StripTileEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const StripTileEntry& x, const StripTileEntry& y) {
    return x.running.session.id == y.running.session.id && x.dividerBefore == y.dividerBefore;
  });
}

// The tile's rectangle in the strip's coordinates, y down from the strip's top.
Rect stripFrame(const QWidget* tile, const QRect& inTile) {
  QPoint topLeft = tile->mapTo(tile->window(), inTile.topLeft());
  return {double(topLeft.x()), double(topLeft.y()), double(inTile.width()), double(inTile.height())};
}

// The flyout shows this tile's session, or the project of an entry without a session of its own.
bool showsFlyoutOf(const PanelState& panel, const RunningSession& running) {
  if (panel.flyout() != running.item.id) return false;
  return running.isOthers() || panel.flyoutSession() == running.session.id;
}

}  // namespace

void FlyoutSource::entered(const std::string& flyout, const std::optional<std::string>& session) {
  panel_.cancelFlyoutHide();
  QRect tile = tile_->rect();
  if (qobject_cast<NarrowTile*>(tile_)) {
    tile = tile.adjusted(NarrowTile::margin, NarrowTile::margin, -NarrowTile::margin, -NarrowTile::margin);
  }
  panel_.flyoutAnchor = stripFrame(tile_, tile);
  panel_.setFlyout(flyout, session);
}

void FlyoutSource::left() { panel_.scheduleFlyoutHide(); }

NarrowTile::NarrowTile(PanelState& panel, SessionControl& session, QWidget* parent)
    : FlatButton([this] { tapped(); }, parent),
      panel_(panel),
      session_(session),
      flyout_(panel, this),
      badge_(new StateGlyph(GlyphKind::waiting, badgeGlyphSize, this)) {
  int outer = side + 2 * margin;
  setFixedSize(outer, outer);
  setFont(Fonts::system(12, QFont::DemiBold, 0.2));
  // The badge's 14 px circle sits on the tile's top-right corner, moved 4 right and 4 up.
  QPoint badgeCorner(margin + side - badgeSide + badgeShift, margin - badgeShift);
  int inset = (badgeSide - StateGlyph::frame) / 2;
  badge_->move(badgeCorner + QPoint(inset, inset));
}

void NarrowTile::setEntry(const StripTileEntry& entry) {
  running_ = entry.running;
  kind_ = entry.kind;
  badge_->setKind(kind_);
  setToolTip(qtext(running_.item.name));
  update();
}

void NarrowTile::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

void NarrowTile::tapped() {
  if (running_.isOthers()) {
    panel_.openWide(running_.item.id, ExpansionTab::info);
  } else {
    session_.focus(running_.session);
  }
}

void NarrowTile::enterEvent(QEnterEvent* event) {
  FlatButton::enterEvent(event);
  // A session's tile stands for that session; an entry of a project waiting on others has none.
  flyout_.entered(running_.item.id, running_.isOthers() ? std::nullopt : std::optional(running_.session.id));
}

void NarrowTile::leaveEvent(QEvent* event) {
  FlatButton::leaveEvent(event);
  flyout_.left();
}

void NarrowTile::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  TileLook look = tileLook(kind_, running_.isOthers());
  QPainter painter(this);
  QRectF tile(margin, margin, side, side);
  if (look.background) Shapes::fillRounded(painter, tile, tileRadius, t.*(*look.background));
  if (look.border) Shapes::strokeRoundedInside(painter, tile, tileRadius, t.*(*look.border), look.borderWidth);
  if (selected_) {
    QRectF ring = tile.adjusted(-ringOutset, -ringOutset, ringOutset, ringOutset);
    Shapes::strokeRoundedInside(painter, ring, ringRadius, t.fg3, ringWidth);
  }
  painter.setPen(t.*look.text);
  painter.setFont(font());
  painter.drawText(tile, Qt::AlignCenter, qtext(Fmt::monogram(running_.item.name)));
  QRectF badge(QPointF(margin + side - badgeSide + badgeShift, margin - badgeShift), QSizeF(badgeSide, badgeSide));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(t.bgSolid);
  painter.drawEllipse(badge);
}

PausedTile::PausedTile(PanelState& panel, QWidget* parent)
    : FlatButton([&panel] { panel.openWide(std::nullopt, std::nullopt); }, parent), flyout_(panel, this) {
  setFixedSize(sizeHint());
  setFont(Fonts::system(11.5));
  setHelp(userText("Pausiert", "Paused"));
}

void PausedTile::setCount(int count) {
  if (count == count_) return;
  count_ = count;
  update();
}

void PausedTile::enterEvent(QEnterEvent* event) {
  FlatButton::enterEvent(event);
  flyout_.entered(std::string(pausedFlyout));
}

void PausedTile::leaveEvent(QEvent* event) {
  FlatButton::leaveEvent(event);
  flyout_.left();
}

// A 7 × 2 gray bar, 4 px, the number: the row centred in the tile.
void PausedTile::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  if (hovered()) Shapes::fillRounded(painter, QRectF(rect()), pausedRadius, t.fill);
  QString number = QString::number(count_);
  QFontMetricsF metrics(font());
  qreal numberWidth = metrics.horizontalAdvance(number);
  qreal rowWidth = 7 + 4 + numberWidth;
  qreal left = (width() - rowWidth) / 2;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(QRectF(left, height() / 2.0 - 1, 7, 2), t.gray);
  painter.setPen(t.fg3);
  painter.setFont(font());
  painter.drawText(QRectF(left + 11, 0, numberWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, number);
}

// The mark under the last tile the strip shows while more lie below: a small chevron on the strip's background.
class MoreBelowMark : public QLabel {
 public:
  explicit MoreBelowMark(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(markWidth, markHeight);
    nameForReaders(this, qtext("Weitere Kacheln darunter", "More tiles below"));
    auto glyph = new SymbolView("chevron.down", markGlyphSize, &Theme::fg3, this);
    glyph->setGeometry(rect());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Shapes::fillRounded(painter, QRectF(rect()), markRadius, Theme::of(this).bg);
  }
};

TileColumn::TileColumn(QWidget* tiles, int width, QWidget* parent) : QScrollArea(parent), width_(width) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setWidget(tiles);
  // The tiles are the stops; a click beside them leaves the focus where it was, as the wheel scrolls without it.
  setFocusPolicy(Qt::NoFocus);
  // The strip's background shows through: the scroll area would fill its viewport and the tiles' host.
  viewport()->setAutoFillBackground(false);
  tiles->setAutoFillBackground(false);
}

// The whole column, unlike a scroll area's usual hint of a few lines.
QSize TileColumn::sizeHint() const { return {width_, widget()->sizeHint().height()}; }

NarrowView::NarrowView(const ModelParts& parts, QWidget* parent)
    : QWidget(parent),
      parts_(parts),
      header_(new DragHandle),
      counter_(new TextLabel),
      caption_(new TextLabel({}, &Theme::fg3)),
      toolbar_(new Toolbar(parts, true)) {
  new SignalEdge(parts, this);
  setFixedWidth(stripWidth);
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, 10, 0, 8);
  column->setSpacing(0);

  header_->setFixedSize(stripWidth, headerHeight);
  auto texts = new QVBoxLayout(header_);
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(1);
  texts->addStretch();
  for (TextLabel* label : {counter_, caption_}) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setAlignment(Qt::AlignHCenter);
    texts->addWidget(label);
  }
  texts->addStretch();
  counter_->setFont(Fonts::system(19, QFont::Bold));
  caption_->setFont(Fonts::system(8.5, QFont::DemiBold, 0.4));
  caption_->setText(userText("WARTEN", "WAITING"));

  tileHost_ = new QWidget;
  tileLayout_ = new QVBoxLayout(tileHost_);
  tileLayout_->setContentsMargins(0, 0, 0, 0);
  tileLayout_->setSpacing(0);
  paused_ = new PausedTile(parts.panel, tileHost_);
  tileColumn_ = new TileColumn(tileHost_, stripWidth);

  column->addWidget(header_, 0, Qt::AlignHCenter);
  column->addSpacing(elementGap);
  column->addWidget(new Hairline(dividerWidth), 0, Qt::AlignHCenter);
  column->addWidget(tileColumn_, 1);
  column->addWidget(toolbar_, 0, Qt::AlignHCenter);
  moreBelow_ = new MoreBelowMark(this);
  // Once the column's layout has placed the tiles for the new height or scroll position.
  auto later = [this] { QTimer::singleShot(0, this, [this] { updateMoreBelow(); }); };
  QScrollBar* scrolled = tileColumn_->verticalScrollBar();
  connect(scrolled, &QScrollBar::rangeChanged, this, later);
  connect(scrolled, &QScrollBar::valueChanged, this, later);
  updateMoreBelow();

  connect(&parts_.view.model, &ModelContext::changed, this, [this](ModelValue value) {
    using enum ModelValue;
    if (value == items || value == onlyActive || value == machineFilter || value == flyout || value == config)
      refresh();
  });
  refresh();
}

std::vector<NarrowTile*> NarrowView::tiles() const { return order_; }

// The divider under the header and those shown among the tiles.
int NarrowView::dividerCount() const { return 1 + static_cast<int>(dividersUsed_); }

void NarrowView::refresh() {
  std::vector<ProjectItem> shown = parts_.projects.shownItems();
  ProjectCounts counts = projectCounts(shown);
  StripCounter number = stripCounter(counts);
  counter_->setText(QString::number(number.number));
  counter_->setColor(number.color);
  header_->setToolTip(qtext(parts_.projects.summary()));
  paused_->setCount(counts.paused);

  std::vector<StripTileEntry> entries = stripTiles(shown, parts_.panel.onlyActive());
  orderPending_ = false;
  if (inUse()) {
    std::vector<StripTileEntry> held = stripTilesInShownOrder(entries, shownEntries_);
    orderPending_ = !sameOrder(held, entries);
    entries = std::move(held);
  }
  shownEntries_ = entries;
  std::map<std::string, NarrowTile*> kept;
  for (const StripTileEntry& entry : entries) {
    const std::string& id = entry.running.session.id;
    auto found = tiles_.find(id);
    NarrowTile* tile = found != tiles_.end() ? found->second : new NarrowTile(parts_.panel, parts_.session, tileHost_);
    if (found != tiles_.end()) tiles_.erase(found);
    tile->setEntry(entry);
    // A tile stands for its session: a project's two tiles are heard each with its own state. The project is
    // copied for that only where it has several sessions.
    const ProjectItem& item = entry.running.item;
    const auto now = parts_.view.now();
    nameForReaders(tile, qtext(item.sessions.size() > 1 ? spokenName(withOnlySession(item, entry.running.session), now)
                                                        : spokenName(item, now)));
    tile->setSelected(showsFlyoutOf(parts_.panel, entry.running));
    kept[id] = tile;
  }
  for (auto& [id, gone] : tiles_) gone->deleteLater();
  tiles_ = std::move(kept);
  relayout(entries, showsPausedTile(counts, parts_.panel.onlyActive()));
}

bool NarrowView::inUse() const { return pointerIsOver(*this) || parts_.panel.flyout().has_value(); }

void NarrowView::updateMoreBelow() {
  QRect column = tileColumn_->geometry();
  moreBelow_->move((width() - markWidth) / 2, column.bottom() + 1 - markHeight);
  // The tile's own bottom, without the room its widget keeps for the ring, in the scrolled column's coordinates.
  bool below = lastInColumn_ && lastInColumn_->geometry().bottom() + 1 - NarrowTile::margin + tileHost_->y() >
                                    tileColumn_->viewport()->height();
  moreBelow_->setVisible(below);
  moreBelow_->raise();
}

void NarrowView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateMoreBelow();
}

QWidget* NarrowView::divider() {
  if (dividersUsed_ == dividers_.size()) dividers_.push_back(new Hairline(dividerWidth, tileHost_));
  QWidget* line = dividers_[dividersUsed_++];
  line->show();
  return line;
}

// The stack keeps 8 px between its elements; a tile's widget reaches 4 px beyond the tile on each side for its
// ring and badge, so the gaps next to it are that much smaller. The column continues the stack below the
// header's divider and ends with the gap above the toolbar.
void NarrowView::relayout(const std::vector<StripTileEntry>& entries, bool pausedShown) {
  while (tileLayout_->count() > 0) delete tileLayout_->takeAt(0);  // items only; the widgets stay
  dividersUsed_ = 0;
  order_.clear();
  int overhang = 0;
  auto add = [&](QWidget* widget, int reach) {
    tileLayout_->addSpacing(elementGap - overhang - reach);
    tileLayout_->addWidget(widget, 0, Qt::AlignHCenter);
    overhang = reach;
  };
  for (const StripTileEntry& entry : entries) {
    if (entry.dividerBefore) add(divider(), 0);
    NarrowTile* tile = tiles_.at(entry.running.session.id);
    order_.push_back(tile);
    tile->show();
    add(tile, NarrowTile::margin);
  }
  lastInColumn_ = order_.empty() ? nullptr : order_.back();
  paused_->setVisible(pausedShown);
  if (pausedShown) {
    lastInColumn_ = paused_;
    add(divider(), 0);
    add(paused_, 0);
  }
  for (std::size_t i = dividersUsed_; i < dividers_.size(); ++i) dividers_[i]->hide();
  tileLayout_->addSpacing(elementGap + toolbarGap + elementGap - overhang);
  tileLayout_->addStretch();
  // The scroll area learns of its content's new height only when asked: the strip's height follows it.
  tileColumn_->updateGeometry();
  QTimer::singleShot(0, this, [this] { updateMoreBelow(); });
}

void NarrowView::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  painter.fillRect(rect(), t.bg);
}

void NarrowView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  parts_.panel.scheduleFlyoutHide();
  if (orderPending_ && !inUse()) refresh();
}

}  // namespace murvo
