#include "Skiffwatch/Views/Sheets/ProjectsSheet.hpp"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "Platform/Workspace.hpp"
#include "Skiffwatch/Model/Automation.hpp"
#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Model/ProjectLookup.hpp"
#include "Skiffwatch/Model/SettingsState.hpp"
#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Views/Card/ProjectCard.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/HeldOrder.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "Skiffwatch/Views/Sheets/PausedRow.hpp"
#include "Skiffwatch/Views/Sheets/SearchResults.hpp"

namespace murvo {

namespace {

constexpr int sheetCaptionInset = 8;
constexpr QMargins listMargins(11, 8, 8, 48);
constexpr int emptyStateTop = 60;
std::optional<QSize> holdBackNext;  // set by holdBackRowsOfNextSheet, taken by the next sheet made

// Counts the layout requests the application delivers while it lives.
class LayoutRequests : public QObject {
 public:
  LayoutRequests() { QCoreApplication::instance()->installEventFilter(this); }
  ~LayoutRequests() override { QCoreApplication::instance()->removeEventFilter(this); }
  int delivered = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) ++delivered;
    return false;
  }
};

// Lays out every widget whose layout waits, at once. A change deep in a card (a text that got shorter) reaches the
// list's layout one level for each round of layout requests, as each laid-out widget asks its parent again. The
// rounds are bounded by how deep widgets nest, so that a layout that never settles cannot hold the application.
void layOutNow() {
  constexpr int deepestNesting = 32;
  LayoutRequests requests;
  for (int level = 0; level < deepestNesting; ++level) {
    requests.delivered = 0;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (requests.delivered == 0) return;
  }
}

// Holds a layout back during a pass over its rows; a change in the pass asked for a layout, which comes once, when
// the events come to it. Showing a widget lays out every layout above it at once, so each row or caption shown in a
// pass (and each part of a card that appears) would lay the whole list out again: with hundreds of cards, tens of
// milliseconds each.
class LayoutHeldBack {
 public:
  explicit LayoutHeldBack(QLayout& layout) : layout_(layout), enabled_(layout.isEnabled()) {
    layout_.setEnabled(false);
  }
  ~LayoutHeldBack() { layout_.setEnabled(enabled_); }
  LayoutHeldBack(const LayoutHeldBack&) = delete;
  LayoutHeldBack& operator=(const LayoutHeldBack&) = delete;

 private:
  QLayout& layout_;
  bool enabled_;
};

// Brings the layout's items to `order` and a stretch below them, in one go: from the first item out of its place
// on, the items are taken out and put back in the new order, each the same item with the sizes it keeps for its
// widget (taking a widget out and putting it in again one by one walks the whole list for each). A widget new to
// the layout gets an item; one that is no longer in `order` leaves the layout hidden.
void placeInOrder(QBoxLayout& layout, const std::vector<QWidget*>& order) {
  const int count = static_cast<int>(order.size());
  int first = 0;
  while (first < count && first < layout.count() && layout.itemAt(first)->widget() == order[first]) ++first;
  bool stretchBelow = layout.count() == count + 1 && layout.itemAt(count)->spacerItem();
  if (first == count && stretchBelow) return;
  std::unordered_map<QWidget*, QLayoutItem*> taken;
  while (layout.count() > first) {
    QLayoutItem* item = layout.takeAt(layout.count() - 1);
    if (QWidget* widget = item->widget()) taken.emplace(widget, item);
    else delete item;
  }
  for (int place = first; place < count; ++place) {
    auto kept = taken.find(order[place]);
    if (kept == taken.end()) {
      layout.addWidget(order[place]);
    } else {
      layout.addItem(kept->second);
      taken.erase(kept);
    }
  }
  for (auto [widget, item] : taken) {
    delete item;
    widget->hide();
  }
  layout.addStretch(1);
}

// The list's rows, high as they need at the list's width. Qt's size hint of a widget whose height follows its width
// asks for the height at the width the rows would like, and the scroll area asks for the size hint at each layout:
// every card, which keeps its height for one width only, would work it out twice anew (its texts laid out again),
// once for that width and once for the width it has.
class ListContent : public QWidget {
 public:
  QSize sizeHint() const override {
    if (width() <= 0 || !layout() || !layout()->hasHeightForWidth()) return QWidget::sizeHint();
    QMargins margins = contentsMargins();
    QSize hint = layout()->sizeHint().grownBy(margins);
    hint.setHeight(layout()->totalHeightForWidth(width()));
    return hint;
  }
};

// A short text at 11 px in `fg2` on a rounded `fill`, padded 6 by 2.
class FilledTextButton : public FlatButton {
 public:
  FilledTextButton(const QString& title, Action action) : FlatButton(std::move(action)) {
    setText(title);
    setFont(Fonts::system(11));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 12, metrics.height() + 4};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = Theme::of(this);
    QPainter painter(this);
    Shapes::fillRounded(painter, QRectF(rect()), 5, t.fill);
    painter.setFont(font());
    painter.setPen(t.fg2);
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
};

}  // namespace

EmptyProjects::EmptyProjects(const ModelParts& parts, QWidget* parent)
    : QWidget(parent), look_(emptyProjectsLook(parts.settings.integrationInstalled())) {
  auto column = new QVBoxLayout(this);
  column->setContentsMargins(0, emptyStateTop, 0, 0);
  column->setSpacing(8);
  column->addWidget(new SymbolView("tray", 24, &Theme::fg3), 0, Qt::AlignHCenter);
  auto title = new TextLabel(qtext(look_.title));
  title->setFont(Fonts::system(13, QFont::DemiBold));
  column->addWidget(title, 0, Qt::AlignHCenter);
  auto explanation = new WrappingLabel(qtext(look_.explanation), &Theme::fg3);
  explanation->setFont(Fonts::system(11.5));
  explanation->setAlignment(Qt::AlignHCenter);
  column->addWidget(explanation);
  if (look_.integrationMissing) {
    column->addSpacing(4);
    auto missing = new WrappingLabel(qtext(*look_.integrationMissing), &Theme::orange);
    missing->setFont(Fonts::system(11.5));
    missing->setAlignment(Qt::AlignHCenter);
    column->addWidget(missing);
    settings_ = new PillButton(qtext(look_.openSettings), false, [&parts] { parts.view.hooks.onOpenSettings(); });
    column->addWidget(settings_, 0, Qt::AlignHCenter);
  }
}

ProjectsSheet::ProjectsSheet(const ModelParts& parts, Workspace* workspace, QWidget* parent)
    : QScrollArea(parent),
      parts_(parts),
      workspace_(workspace ? *workspace : Workspace::desktop()),
      content_(new ListContent),
      column_(new QVBoxLayout(content_)),
      search_(new SearchResults(parts, workspace_)) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAutoFillBackground(false);
  column_->setContentsMargins(listMargins);
  column_->setSpacing(6);
  search_->setParent(content_);
  setWidget(content_);
  content_->setAutoFillBackground(false);  // setWidget turned it on: the panel's background shows through
  // The rows cover the viewport, so the first frame is seen by the content's first paint.
  firstFrameDrawn_ = !holdBackNext;
  firstFrame_ = std::exchange(holdBackNext, std::nullopt).value_or(QSize());
  if (!firstFrameDrawn_) content_->installEventFilter(this);
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, &ProjectsSheet::releaseOrder);
  connect(&parts_.view.model, &ModelContext::changed, this, [this](ModelValue value) {
    using enum ModelValue;
    switch (value) {
      // What the model finds by itself waits while the user is at the list.
      case items:
      case config:
        projectsChanged();
        return;
      // The folders come with each slow refresh, mostly the same: only the search shows them, and the rows' ages
      // move on with them.
      case allFolders:
        if (showsSearch()) projectsChanged();
        else refreshAges();
        return;
      // What the user changes shows at once.
      case machineFilter:
      case onlyActive:
      case pausedOpen:
      case searchVisible:
      case searchQuery:
      case integrationInstalled:
        rebuild();
        return;
      // Any other news looks again whether the user has left the list.
      default:
        releaseOrder();
        return;
    }
  });
  rebuild();
}

// The focus moves while the widgets go: the sheet is no longer there to follow it.
ProjectsSheet::~ProjectsSheet() { disconnect(focusWatch_); }

bool ProjectsSheet::showsSearch() const {
  return showsSearchResults(parts_.panel.searchVisible(), parts_.panel.searchQuery());
}

std::vector<std::string> ProjectsSheet::captions() const { return captions_; }

void ProjectsSheet::clear() {
  placing_.clear();
  for (QWidget* gone : transient_) {
    gone->hide();
    gone->deleteLater();
  }
  transient_.clear();
  captions_.clear();
  empty_ = nullptr;
  requestStatus_ = nullptr;
  pausedHeader_ = nullptr;
}

void ProjectsSheet::add(QWidget* widget) {
  placing_.push_back(widget);
  if (!firstFrameDrawn_) filledHeight_ += firstFrameHeightOf(*widget) + column_->spacing();
}

// A row held back for the first frame makes the list longer than the window: the list shows its scroll bar then.
int ProjectsSheet::firstFrameHeightOf(const QWidget& widget) const {
  int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
  int width = firstFrame_.width() - scrollBar - listMargins.left() - listMargins.right();
  int height = widget.hasHeightForWidth() ? widget.heightForWidth(width) : -1;
  return height >= 0 ? height : widget.sizeHint().height();
}

// The rows take their places, below them a stretch that keeps them at the list's top.
void ProjectsSheet::endPass() {
  placeInOrder(*column_, placing_);
  for (QWidget* widget : placing_) widget->show();
}

void ProjectsSheet::holdBackRowsOfNextSheet(QSize window) { holdBackNext = window; }

// Before the first frame of a sheet that holds rows back: the rows made so far fill its window.
bool ProjectsSheet::beyondFirstFrame() const { return !firstFrameDrawn_ && filledHeight_ > firstFrame_.height(); }

bool ProjectsSheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_ && event->type() == QEvent::Paint && !firstFrameDrawn_) {
    firstFrameDrawn_ = true;
    content_->removeEventFilter(this);
    if (rowsHeldBack_) QTimer::singleShot(0, this, &ProjectsSheet::refill);
  }
  return QScrollArea::eventFilter(watched, event);
}

void ProjectsSheet::leaveEvent(QEvent* event) {
  QScrollArea::leaveEvent(event);
  releaseOrder();
}

bool ProjectsSheet::inUse() const { return pointerIsOver(*this) || fieldFocused(); }

// A click gives the list itself the focus; only a field being typed into holds the order.
bool ProjectsSheet::fieldFocused() const {
  const QWidget* focused = QApplication::focusWidget();
  return focused && focused->testAttribute(Qt::WA_InputMethodEnabled) && isAncestorOf(focused);
}

// A new list of projects while the user is at the list: the rows stay where they are and show their new state,
// and the row under the pointer stays where it is on the screen when rows come or go above it.
void ProjectsSheet::projectsChanged() {
  if (!inUse()) return rebuild();
  orderPending_ = true;
  if (showsSearch()) return;
  QWidget* pointed = rowUnderPointer();
  int formerTop = pointed ? pointed->y() : 0;
  refill();
  if (pointed && pointed->isVisible()) keepInPlace(*pointed, formerTop);
}

// The card, paused row or caption under the pointer.
QWidget* ProjectsSheet::rowUnderPointer() const {
  for (QWidget* under = QApplication::widgetAt(QCursor::pos()); under && under != content_;
       under = under->parentWidget())
    if (under->parentWidget() == content_) return under;
  return nullptr;
}

// Lays the rows out at once and scrolls the list so that `row`, which stood `formerTop` below the list's top, is
// where it was on the screen. Where that would scroll above the list's top (rows above it shrank or went while
// the list was at its top), the list keeps the height they freed as room above its first row instead.
void ProjectsSheet::keepInPlace(const QWidget& row, int formerTop) {
  int formerScroll = verticalScrollBar()->value();
  layOutNow();
  int scrollWithoutRoom = formerScroll + row.y() - formerTop - roomAbove_;
  setRoomAbove(std::max(0, -scrollWithoutRoom));
  verticalScrollBar()->setValue(std::max(0, scrollWithoutRoom));
}

void ProjectsSheet::setRoomAbove(int room) {
  if (room == roomAbove_) return;
  roomAbove_ = room;
  column_->setContentsMargins(listMargins + QMargins(0, room, 0, 0));
  layOutNow();
}

// The rows work out their ages again where they stand; the list is not laid out anew.
void ProjectsSheet::refreshAges() {
  for (ProjectRow* card : cards_.shown()) card->refreshChanged();
  for (PausedRow* row : paused_.shown()) row->refresh();
  releaseOrder();
}

// A held order gives way once the pointer has left the list and the focus has gone.
void ProjectsSheet::releaseOrder() {
  if (orderPending_ && !inUse()) rebuild();
}

void ProjectsSheet::rebuild() {
  orderPending_ = false;
  setRoomAbove(0);
  refill();
}

// The project a card or paused row shows.
std::string ProjectsSheet::projectOf(const QWidget& row) {
  if (auto* card = qobject_cast<const ProjectRow*>(&row)) return card->item().id;
  if (auto* paused = qobject_cast<const PausedRow*>(&row)) return paused->item().id;
  return {};
}

// The control that had the keys' focus keeps it; when it went with its row, the focus goes to the row its project
// has now (a card that became a paused row, or the other way round), else to its place (a project that left).
void ProjectsSheet::refill() {
  FocusPlace focus(*content_, content_, KeptFocus::keys, projectOf);
  LayoutHeldBack onePass(*column_);
  clear();
  filledHeight_ = 0;
  rowsHeldBack_ = false;
  bool searching = showsSearch();
  search_->setVisible(searching);
  if (searching) search_->showResults(parts_.panel.searchQuery());
  else search_->clear();
  if (searching) {
    add(search_);
  } else {
    const std::vector<ProjectItem>& shown = parts_.projects.shownItems();
    if (shown.empty()) {
      empty_ = new EmptyProjects(parts_);
      transient_.push_back(empty_);
      add(empty_);
    }
    ProjectGroups groups = groupProjects(shown);
    if (orderPending_) groups = inShownOrder(groups, shownOrder_);
    shownOrder_.clear();
    for (const SectionLook& section : projectSections(std::move(groups), parts_.panel.onlyActive())) {
      rowsHeldBack_ = beyondFirstFrame();
      if (rowsHeldBack_) break;
      addSection(section);
    }
  }
  endPass();
  cards_.sweep();
  paused_.sweep();
  focus.restore();
}

void ProjectsSheet::addSection(const SectionLook& section) {
  Caption& shown = caption(section);
  add(shown.widget);
  if (section.kind == SectionKind::paused) {
    pausedHeader_ = static_cast<QAbstractButton*>(shown.widget);
    if (!parts_.panel.pausedOpen()) return;
    for (const ProjectItem& item : section.items) {
      PausedRow* row = paused_.take(item.id, [&] { return new PausedRow(parts_, item, workspace_); });
      row->setItem(item);
      add(row);
      shownOrder_[section.kind].push_back(item.id);
    }
    return;
  }
  if (section.kind == SectionKind::needsYou) showRequestStatus(shown);
  for (const ProjectItem& item : section.items) {
    rowsHeldBack_ = beyondFirstFrame();
    if (rowsHeldBack_) return;
    ProjectRow* card = cards_.take(item.id, [&] { return new ProjectRow(parts_, item, false, &workspace_, content_); });
    card->setItem(item);
    add(card);
    shownOrder_[section.kind].push_back(item.id);
  }
}

// The section's caption with its texts and space above as the section has them now.
ProjectsSheet::Caption& ProjectsSheet::caption(const SectionLook& section) {
  Caption& caption = sectionCaptions_[section.kind];
  if (!caption.widget) caption = makeCaption(section);
  caption.row->setContentsMargins(sheetCaptionInset, section.spaceAbove, sheetCaptionInset, 2);
  caption.text->setText(qtext(section.caption));
  if (!caption.foldMark) {
    captions_.push_back(section.caption);
    return caption;
  }
  std::string mark = pausedFoldMark(parts_.panel.pausedOpen());
  caption.foldMark->setText(qtext(mark));
  if (caption.widget->accessibleName() != caption.text->text()) caption.widget->setAccessibleName(caption.text->text());
  captions_.push_back(mark + " " + section.caption);
  return caption;
}

ProjectsSheet::Caption ProjectsSheet::makeCaption(const SectionLook& section) {
  Caption caption;
  caption.text = new SectionLabel(QString(), section.color);
  if (section.kind == SectionKind::paused) {
    caption.foldMark = new SectionLabel(QString(), section.color);
    auto button = rowButton({caption.foldMark, caption.text}, 6, QMargins(),
                            [this] { parts_.panel.setPausedOpen(!parts_.panel.pausedOpen()); });
    caption.widget = button;
    caption.row = button->row();
  } else if (section.kind == SectionKind::needsYou) {
    caption.widget = new QWidget;
    caption.row = row(caption.widget, 0);
    caption.row->addWidget(caption.text, 0, Qt::AlignBottom);
    caption.row->addStretch(1);
  } else {
    caption.widget = inset(caption.text, QMargins());
    caption.row = static_cast<QBoxLayout*>(caption.widget->layout());
  }
  return caption;
}

// "Request status · n" beside the caption while sessions wait without a status.
void ProjectsSheet::showRequestStatus(Caption& caption) {
  std::size_t waiting = parts_.automation.sessionsWithoutStatus().size();
  if (waiting > 0 && !caption.requestStatus) {
    auto button = new FilledTextButton(QString(), [this] { parts_.automation.requestStatusFromAll(); });
    caption.row->addWidget(button, 0, Qt::AlignBottom);
    caption.requestStatus = button;
  }
  if (!caption.requestStatus) return;
  if (waiting > 0) {
    caption.requestStatus->setText(qtext(requestStatusTitle(waiting)));
    if (QString help = qtext(requestStatusHelp()); caption.requestStatus->toolTip() != help)
      caption.requestStatus->setToolTip(help);
  }
  caption.requestStatus->setVisible(waiting > 0);
  requestStatus_ = waiting > 0 ? caption.requestStatus : nullptr;
}

}  // namespace murvo
