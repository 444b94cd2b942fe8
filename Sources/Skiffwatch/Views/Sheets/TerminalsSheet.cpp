/*
 * Builds the terminals tab and keeps it in step with the model: header counts, display map,
 * idle-window button and session cards. ModelContext::changed drives it, and the kind of value
 * decides how much is redone: a full rebuild, a refresh of the existing cards, or the idle button
 * alone. The map replaces its tiles on each refresh, while the sheet reuses cards by session id.
 * Widgets that drop out are hidden at once and deleted later, since a click on one of them may
 * have started the update.
 */
#include "Skiffwatch/Views/Sheets/TerminalsSheet.hpp"

#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "Skiffwatch/Model/Arrangement.hpp"
#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/ProjectDetails.hpp"
#include "Skiffwatch/Model/ProjectLookup.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/DisplayPickers.hpp"
#include "Skiffwatch/Views/Controls/FlowLayout.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Sheets/TerminalCards.hpp"
#include "Skiffwatch/Views/Sheets/TerminalsPresenter.hpp"
#include "Skiffwatch/Views/Toolbar/Toolbar.hpp"

namespace murvo {

namespace {

constexpr qreal buttonTextSize = 11.5;
constexpr qreal captionSize = 10.5;
constexpr int captionGap = 4;
constexpr qreal displayRadius = 5;
constexpr int menuBarHeight = 4;
// Used for the tiles on a display and for the row below; unknownTextAt() counts with it too, so
// the two agree on where that row ends.
constexpr int tileSpacing = 4;
// Where the tiles go inside a display: below its menu bar and clear of its rounded edges.
constexpr QMargins tileInsets{6, 10, 6, 6};
// The row of tiles whose window position is unknown, below the displays.
constexpr int unplacedRowHeight = 26;
constexpr qreal unknownTextGap = 6;

// One display of the map: its face, the menu bar on the main display, and the tiles it holds as children, so that
// tiles that do not fit are cut at its edge.
class MonitorFace : public QWidget {
 public:
  MonitorFace(bool isMain, QWidget* parent) : QWidget(parent), isMain_(isMain) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = Theme::of(this);
    QPainter painter(this);
    QRectF face(rect());
    Shapes::fillRounded(painter, face, displayRadius, t.well);
    Shapes::strokeRoundedInside(painter, face, displayRadius, t.edge, 1);
    if (!isMain_) return;
    // The menu bar: round top corners (the face's own) and a square bottom edge.
    painter.setClipRect(QRectF(0, 0, face.width(), menuBarHeight));
    QColor bar = t.fg3;
    // Halves the alpha the theme colour already has instead of setting a fixed one, so a
    // translucent colour stays lighter in proportion.
    bar.setAlphaF(bar.alphaF() * 0.5);
    Shapes::fillRounded(painter, face, displayRadius, bar);
  }

 private:
  bool isMain_;
};

}  // namespace

// Closing takes two taps: the first turns the label into a question, and a second within
// `confirmation` closes the windows. Without a second tap the timer puts the normal label back.
// `arrangement` is held by reference and must outlive the button.
IdleWindowsButton::IdleWindowsButton(Arrangement& arrangement, std::chrono::milliseconds confirmation, QWidget* parent)
    : IconButton(
          0, new QWidget, [this] { tapped(); }, parent),
      arrangement_(arrangement),
      symbol_(new SymbolView("xmark.rectangle", buttonTextSize)),
      text_(new TextLabel),
      sessions_(new LimitedText),
      reset_(new QTimer(this)) {
  auto layout = row(label(), 5);
  layout->setContentsMargins(8, 3, 8, 3);
  text_->setFont(Fonts::system(buttonTextSize));
  sessions_->setFont(Fonts::system(captionSize));
  auto texts = new QVBoxLayout;
  texts->setSpacing(1);
  texts->addWidget(text_);
  texts->addWidget(sessions_);
  // Where the sessions line wraps, its lines take the room left beside the symbol.
  symbol_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout->addWidget(symbol_);
  layout->addLayout(texts);
  letLabelWrap();
  reset_->setSingleShot(true);
  reset_->setInterval(confirmation);
  connect(reset_, &QTimer::timeout, this, [this] { setConfirming(false); });
  refresh();
}

void IdleWindowsButton::refresh() {
  // While the question stands, count and names come from the list taken at the first tap, so a
  // change in the model does not alter what the user is agreeing to.
  const auto& windows = confirming_ ? asked_ : arrangement_.idleWindows();
  IdleButtonLook look = idleButtonLook(windows.size(), confirming_);
  text_->setText(qtext(look.text));
  nameForReaders(this, qtext(look.text));
  text_->setColor(look.textColor);
  symbol_->setColor(look.textColor);
  setBackground(look.fill);
  std::vector<std::string> names;
  for (const auto& window : windows) names.push_back(window.name);
  const QString sessions = qtext(idleButtonToolTip(names));
  setToolTip(sessions);
  // The question names what it closes.
  sessions_->setFullText(sessions);
  sessions_->setColor(look.textColor);
  // The tooltip carries the names in both states; the line inside the button shows them just for
  // the question.
  sessions_->setVisible(confirming_);
  // Text and visible lines have changed, so the layout has to ask for the size again.
  updateGeometry();
}

void IdleWindowsButton::tapped() {
  if (!confirming_) {
    setConfirming(true);
    reset_->start();
    return;
  }
  // Closes the windows that were asked about, not the current list: a window that became idle
  // after the first tap is not included. setConfirming(false) empties asked_, so it has to follow.
  arrangement_.closeIdleWindows(asked_);
  setConfirming(false);
}

void IdleWindowsButton::setConfirming(bool confirming) {
  confirming_ = confirming;
  asked_ = confirming ? arrangement_.idleWindows() : std::vector<TerminalController::IdleWindow>{};
  // Stopping the timer keeps an old timeout from ending a later question early.
  if (!confirming) reset_->stop();
  refresh();
}

// A button that is shown again starts without a pending confirmation.
void IdleWindowsButton::hideEvent(QHideEvent* event) {
  IconButton::hideEvent(event);
  // Hiding a parent sends this event as well, so leaving the tab also withdraws the question.
  if (confirming_) setConfirming(false);
}

// The three model objects are kept by reference and must outlive the map. Tiles are first placed
// when refresh() runs, from the sheet or from a change of width.
MonitorMap::MonitorMap(const ProjectLookup& projects, const Arrangement& arrangement, SessionControl& session,
                       QWidget* parent)
    : QWidget(parent), projects_(projects), arrangement_(arrangement), session_(session) {
  setFixedHeight(static_cast<int>(monitorMapHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // captionHeight() and unknownTextAt() measure with this font and paintEvent() draws with it, so
  // measured and painted text match.
  setFont(Fonts::system(captionSize));
}

// The width is just a starting wish, as the policy is Expanding. The height is the fixed one,
// which placeUnplaced() may have raised.
QSize MonitorMap::sizeHint() const { return {300, height()}; }

qreal MonitorMap::captionHeight() const { return QFontMetricsF(font()).height(); }

// The keys' focus on a tile goes to the new tile of its session before the old one hides, which would pass it on to
// another control.
void MonitorMap::refresh() {
  std::optional<std::string> focused = focusedSession();
  std::vector<QWidget*> former = forgetShown();
  std::vector<RunningSession> running = runningSessions(projects_.shownItems());
  placeDisplays(running);
  placeUnplaced(running);
  if (focused) focusTileOf(*focused);
  // A click on a tile may lead here: the old tiles go once that event is done.
  for (QWidget* gone : former) {
    gone->hide();
    gone->deleteLater();
  }
  // Captions and the text of the lower row are painted by the map itself, so new child widgets
  // alone would not renew them.
  update();
}

// Empties the lists and returns the widgets to remove. Tiles on a display are not among them: they
// are children of their face and go with it. Tiles of the lower row are children of the map and
// have to be listed.
std::vector<QWidget*> MonitorMap::forgetShown() {
  std::vector<QWidget*> former = std::exchange(faces_, {});
  former.insert(former.end(), unplaced_.begin(), unplaced_.end());
  tiles_.clear();
  unplaced_.clear();
  return former;
}

std::optional<std::string> MonitorMap::focusedSession() const {
  // The window's focus widget is remembered even while the window is inactive, so the tile is
  // found then too. Focus that came from a click is not carried over.
  auto* tile = qobject_cast<TerminalTile*>(window()->focusWidget());
  if (!tile || !isAncestorOf(tile) || !focusCameFromKeys(*tile)) return std::nullopt;
  return tile->running().session.id;
}

// A session that no longer has a tile changes nothing here; the focus then moves on when the old
// tile hides.
void MonitorMap::focusTileOf(const std::string& session) {
  std::vector<TerminalTile*> all = unplaced_;
  for (const std::vector<TerminalTile*>& onDisplay : tiles_) all.insert(all.end(), onDisplay.begin(), onDisplay.end());
  for (TerminalTile* tile : all)
    if (tile->running().session.id == session) return focusByKeyboard(*tile);
}

// rects_, faces_ and tiles_ share the index of their display in `screens`, so each pass of the
// loop has to add one face and one list of tiles, even an empty one.
void MonitorMap::placeDisplays(const std::vector<RunningSession>& running) {
  const std::vector<ScreenInfo>& screens = arrangement_.screens();
  rects_ = monitorRects(screens, width());
  qreal tallest = 0;
  for (const QRectF& r : rects_) tallest = std::max(tallest, r.bottom());
  // The row of displays and captions stands in the middle of the map's height.
  qreal top = (monitorMapHeight - (tallest + captionGap + captionHeight())) / 2;
  // The shifted rectangles are stored because paintEvent() hangs the captions on them.
  for (QRectF& r : rects_) r.translate(0, top);
  for (std::size_t i = 0; i < screens.size(); ++i) {
    auto face = new MonitorFace(screens[i].isMain, this);
    // Rounds outwards to whole pixels, so the face covers its scaled rectangle completely.
    face->setGeometry(rects_[i].toAlignedRect());
    std::vector<TerminalTile*> tiles;
    std::vector<QSize> sizes;
    for (const RunningSession& entry : running) {
      auto screen = sessionScreen(session_.localTTY(entry.session), session_.windows(), screens);
      // An empty result differs from any id, so sessions without a known display are skipped on
      // each pass.
      if (screen != screens[i].id) continue;
      tiles.push_back(new TerminalTile(session_, entry, true, false, face));
      sizes.push_back(tiles.back()->sizeHint());
    }
    // `sizes` and `tiles` are filled in step, so places[t] belongs to tiles[t].
    std::vector<QPoint> places = FlowLayout::place(sizes, tileSpacing, false, face->rect().marginsRemoved(tileInsets));
    for (std::size_t t = 0; t < tiles.size(); ++t) tiles[t]->move(places[t]);
    // A child added to a parent that is already visible stays hidden until it is shown; showing
    // the face brings up its tiles too.
    face->show();
    faces_.push_back(face);
    tiles_.push_back(std::move(tiles));
  }
}

void MonitorMap::placeUnplaced(const std::vector<RunningSession>& running) {
  for (const RunningSession& entry : running) {
    if (positionUnknown(session_.localTTY(entry.session), session_.windows())) {
      unplaced_.push_back(new TerminalTile(session_, entry, true, false, this));
    }
  }
  // The extra height exists just while the lower row has tiles. This changes the height alone,
  // which resizeEvent() ignores, so refresh() does not call itself again.
  setFixedHeight(static_cast<int>(monitorMapHeight) + (unplaced_.empty() ? 0 : unplacedRowHeight));
  // The position depends on the number of tiles, so unplaced_ has to be complete by now.
  QPointF at = unknownTextAt();
  qreal x = at.x() - unknownTextGap;
  // Runs backwards from the text to the left, so the tiles still read in session order. With two
  // tiles in a block starting at `left`, the second lands at left + 34 and the first at left.
  for (auto tile = unplaced_.rbegin(); tile != unplaced_.rend(); ++tile) {
    x -= TerminalTile::smallSize.width();
    (*tile)->move(qRound(x), qRound(monitorMapHeight));
    (*tile)->show();
    x -= tileSpacing;
  }
}

QPointF MonitorMap::unknownTextAt() const {
  qreal tiles = unplaced_.size() * (TerminalTile::smallSize.width() + tileSpacing) - tileSpacing;
  qreal text = QFontMetricsF(font()).horizontalAdvance(qtext(unknownPositionText()));
  // Centres tiles, gap and text as one block. Two tiles take 2 × 34 − 4 = 64; with a text of 150
  // in a width of 400, left is (400 − 64 − 6 − 150) / 2 = 90 and the text starts at 160. In too
  // narrow a map the block starts at the left edge.
  qreal left = std::max<qreal>(0, (width() - tiles - unknownTextGap - text) / 2);
  return {left + tiles + unknownTextGap, monitorMapHeight};
}

void MonitorMap::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Scale and centring depend on the width alone.
  if (event->size().width() != event->oldSize().width()) refresh();
}

void MonitorMap::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  painter.setPen(t.fg3);
  painter.setFont(font());
  const std::vector<ScreenInfo>& screens = arrangement_.screens();
  // The displays are read live while rects_ dates from the last refresh(), so the loop stops at
  // the shorter of the two.
  for (std::size_t i = 0; i < screens.size() && i < rects_.size(); ++i) {
    const QRectF& r = rects_[i];
    // The box is twice the map's width and centred on the display, so a caption wider than a small
    // display is not cut at that display's sides.
    QRectF caption(r.center().x() - width(), r.bottom() + captionGap, 2 * width(), captionHeight());
    painter.drawText(caption, Qt::AlignHCenter | Qt::AlignTop, qtext(monitorCaption(screens[i])));
  }
  if (unplaced_.empty()) return;
  QRectF text(unknownTextAt(), QSizeF(width(), TerminalTile::smallSize.height()));
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, qtext(unknownPositionText()));
}

TerminalsSheet::TerminalsSheet(const ModelParts& parts, QWidget* parent)
    : ScrollingColumn(10, parent),
      parts_(parts),
      header_(new SectionLabel({})),
      map_(new MonitorMap(parts.projects, parts.arrangement, parts.session)),
      idle_(new IdleWindowsButton(parts.arrangement)),
      empty_(new TextLabel(qtext(noRunningSessionsText()), &Theme::fg3)),
      hint_(new WrappingLabel(qtext(statusLineHintText()), &Theme::fg3)) {
  column()->setContentsMargins(14, 10, 10, 48);

  auto arrangeLabel = new QWidget;
  auto arrangeRow = row(arrangeLabel, 4);
  arrangeRow->setContentsMargins(6, 3, 6, 3);
  arrangeRow->addWidget(new SymbolView("rectangle.split.3x1", buttonTextSize, &Theme::fg2));
  auto arrangeText = new TextLabel(qtext(arrangeTitle()), &Theme::fg2);
  arrangeText->setFont(Fonts::system(buttonTextSize));
  arrangeRow->addWidget(arrangeText);
  arrange_ = new PlainButton(arrangeLabel, [this] { toggleArrange(); });
  // The visible text sits in a label inside the button, so the button needs the name itself for
  // screen readers.
  arrange_->setAccessibleName(arrangeText->text());

  auto headerBlock = new QWidget;
  auto block = new QVBoxLayout(headerBlock);
  block->setContentsMargins(0, 0, 0, 0);
  block->setSpacing(6);
  auto headerRow = new QHBoxLayout;
  headerRow->addWidget(header_);
  headerRow->addStretch(1);
  headerRow->addWidget(arrange_);
  block->addLayout(headerRow);
  block->addWidget(map_);
  block->addWidget(idle_, 0, Qt::AlignLeft);
  column()->addWidget(headerBlock);

  empty_->setFont(Fonts::system(12));
  empty_->setContentsMargins(0, 20, 0, 0);
  column()->addWidget(empty_);
  hint_->setFont(Fonts::system(11));
  // rebuild() inserts the cards between empty_ and hint_, so these two have to stay neighbours in
  // the column.
  column()->addWidget(hint_);
  column()->addStretch(1);

  connect(&parts_.view.model, &ModelContext::changed, this, [this](ModelValue value) {
    using enum ModelValue;
    // These values decide which sessions are shown and where their tiles stand, so map and cards
    // are both redone.
    if (value == items || value == machineFilter || value == screens || value == windows) {
      rebuild();
    } else if (value == metrics || value == git || value == lastActions) {
      refreshCards();
    } else if (value == idleWindowIds) {
      idle_->refresh();
      showIdleButton();
    }
  });
  // The signal reports changes, so the state at construction has to be read here once.
  showIdleButton();
  rebuild();
}

// Keys that rest on the button as it goes stay in the tab, on the control above it: left to Qt, they would go on to
// whatever follows in the window, which is the panel's first control when no card follows.
void TerminalsSheet::showIdleButton() {
  bool shown = !parts_.arrangement.idleWindows().empty();
  if (!shown && idle_->hasFocus()) arrange_->setFocus(Qt::TabFocusReason);
  idle_->setVisible(shown);
}

void TerminalsSheet::rebuild() {
  std::vector<RunningSession> running = runningSessions(parts_.projects.shownItems());
  header_->setText(qtext(terminalsHeader(running.size(), parts_.arrangement.screens().size())));
  map_->refresh();

  // Cards still in use move from cards_ to `kept`; whatever is left in cards_ afterwards belongs
  // to sessions that are gone. `order` is needed as well, since the map sorts by id.
  std::map<std::string, TerminalCard*> kept;
  std::vector<std::string> order;
  for (const RunningSession& entry : running) {
    auto found = cards_.find(entry.session.id);
    TerminalCard* card;
    if (found != cards_.end()) {
      card = found->second;
      cards_.erase(found);
      card->setRunning(entry);
    } else {
      card = new TerminalCard(parts_, entry);
    }
    kept[entry.session.id] = card;
    order.push_back(entry.session.id);
  }
  for (auto& [id, gone] : cards_) {
    gone->hide();
    gone->deleteLater();  // a click on the card may have led here
  }
  // Inserting a card that is already in the column moves it. Going from front to back, the places
  // before i are final, so the index stays right, and removed cards are pushed behind until they
  // are deleted.
  int first = column()->indexOf(empty_) + 1;
  for (std::size_t i = 0; i < order.size(); ++i) column()->insertWidget(first + static_cast<int>(i), kept[order[i]]);
  cards_ = std::move(kept);
  order_ = std::move(order);
  empty_->setVisible(order_.empty());
  hint_->setVisible(showsStatusLineHint(!order_.empty(), parts_.details.metrics().empty()));
}

void TerminalsSheet::refreshCards() {
  for (auto& [id, card] : cards_) card->refresh();
  // The first metrics to arrive make the hint disappear, so it is checked here as well as in
  // rebuild().
  hint_->setVisible(showsStatusLineHint(!order_.empty(), parts_.details.metrics().empty()));
}

std::vector<TerminalCard*> TerminalsSheet::cards() const {
  std::vector<TerminalCard*> shown;
  // at() relies on rebuild() replacing cards_ and order_ together, with the same ids in both.
  for (const std::string& id : order_) shown.push_back(cards_.at(id));
  return shown;
}

bool TerminalsSheet::arrangeOpen() const { return arrangePopover_ && arrangePopover_->isVisible(); }

void TerminalsSheet::toggleArrange() {
  if (arrangeOpen()) {
    arrangePopover_->close();
    return;
  }
  // The popover is created on first use and kept, so later clicks show the same ArrangeView again.
  if (!arrangePopover_) {
    auto view = new ArrangeView(parts_.arrangement);
    arrangePopover_ = new ToolPopover(view, this);
    connect(view, &ArrangeView::finished, arrangePopover_, &QWidget::close);
  }
  arrangePopover_->showBelow(arrange_);
}

void TerminalsSheet::showEvent(QShowEvent* event) {
  ScrollingColumn::showEvent(event);
  // Runs each time the tab is shown, not just when it is built.
  parts_.session.refreshTerminalDetails();
}

}  // namespace murvo
