/*
 * Shows the calendar tab: a self-painted month grid, the selected day's projects and a ranking for
 * the week or month. Clicks and keys do not change the widgets directly; they set the day or month
 * in PanelState, whose change signal leads back to CalendarSheet::refresh. That reads the
 * history's index, has the presenter functions compute the looks and hands them to the widgets.
 * Only the week or month switch is kept in the sheet itself and redraws the overview alone. Until
 * an index exists, the sections stay hidden and refresh stops early.
 */
#include "Skiffwatch/Views/Sheets/CalendarSheet.hpp"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Platform/Workspace.hpp"
#include "Skiffwatch/Model/HistoryState.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Views/Controls/Buttons.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/FormControls.hpp"
#include "Skiffwatch/Views/Controls/KeyboardFocus.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"

namespace murvo {

namespace {

constexpr qreal gridGap = 4;
constexpr qreal labelRowHeight = 14;
constexpr qreal cellHeight = 32;
constexpr qreal cellRadius = 5;
constexpr int weekColumns = 7;

Dates::Milliseconds instant(CalendarMath::Date date) { return Dates::Milliseconds(date); }

// The grid reads as a slider: one control whose arrows choose among its days, named by the chosen one.
QAccessibleInterface* monthGridFactory(const QString& className, QObject* object) {
  // Qt asks its factories about objects of many classes; a null answer leaves the others to the
  // remaining factories. The name must match the class's full name, namespace included.
  if (className != QLatin1String("murvo::MonthGrid")) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Slider);
}

// Days the arrows move the selection by.
std::optional<int> arrowStep(int key) {
  // Up and Down move by a whole week because the days lie in rows of seven.
  switch (key) {
    case Qt::Key_Left:
      return -1;
    case Qt::Key_Right:
      return 1;
    case Qt::Key_Up:
      return -weekColumns;
    case Qt::Key_Down:
      return weekColumns;
    default:
      return std::nullopt;
  }
}

}  // namespace

// ---- MonthGrid ----

MonthGrid::MonthGrid(PanelState& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
  // With the first grid made, before any reader can ask for its interface.
  static const bool readable = (QAccessible::installFactory(monthGridFactory), true);
  // The variable matters only for its initialiser, which runs once however many grids are made.
  Q_UNUSED(readable);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Tab reaches the grid, but a click on a day does not take the keyboard focus from another
  // control.
  setFocusPolicy(Qt::TabFocus);
}

void MonthGrid::setLook(MonthLook look) {
  look_ = std::move(look);
  nameForReaders(this, qtext(look_.spokenName));
  // Months need different numbers of rows, so the height hint may have changed and the surrounding
  // layout has to ask again.
  updateGeometry();
  update();
}

// Finds the first cell with the given outline. A selected today carries only the selected outline,
// so a search for today finds nothing then.
std::optional<std::size_t> MonthGrid::cellWith(DayOutline outline) const {
  const auto found = std::find_if(look_.cells.begin(), look_.cells.end(),
                                  [outline](const DayCellLook& cell) { return cell.outline == outline; });
  if (found == look_.cells.end()) return std::nullopt;
  return static_cast<std::size_t>(found - look_.cells.begin());
}

std::optional<std::size_t> MonthGrid::cellForKey(int key) const {
  if (look_.cells.empty()) return std::nullopt;
  const std::size_t last = look_.cells.size() - 1;
  if (key == Qt::Key_Home) return 0;
  if (key == Qt::Key_End) return last;
  const std::optional<int> step = arrowStep(key);
  if (!step) return std::nullopt;
  // The result is held inside the month, so arrows never turn the page: Up from index 3 gives 3 -
  // 7 = -4 and lands on the first day, Down from index 28 of 31 days gives 35 and lands on index
  // 30.
  if (const auto selected = cellWith(DayOutline::selected))
    return static_cast<std::size_t>(std::clamp<int>(static_cast<int>(*selected) + *step, 0, static_cast<int>(last)));
  // With no selected day in this month there is nothing to step from, so any arrow picks today, or
  // the first day if today is not in the month either.
  return cellWith(DayOutline::today).value_or(0);
}

int MonthGrid::rowCount() const {
  const std::size_t places = static_cast<std::size_t>(look_.blanks) + look_.cells.size();
  // Rounds up to whole weeks: 2 blanks and 31 days fill 33 places, and (33 + 6) / 7 gives 5 rows.
  return static_cast<int>((places + weekColumns - 1) / weekColumns);
}

int MonthGrid::heightForWidth(int) const {
  const int rows = rowCount();
  // Each row is counted with the gap above it, as cellRect places them. Five rows need 14 + 5 * 36
  // = 194, which is where the last row ends. The width plays no part, so the size hints can pass
  // 0.
  return static_cast<int>(std::ceil(labelRowHeight + rows * (cellHeight + gridGap)));
}

QSize MonthGrid::sizeHint() const { return {7 * 40, heightForWidth(0)}; }

// Seven columns at the smallest width columnWidth() allows, plus the six gaps between them.
QSize MonthGrid::minimumSizeHint() const { return {7 * 10 + 6 * 4, heightForWidth(0)}; }

qreal MonthGrid::columnWidth() const {
  // Only the gaps between columns are taken off: a width of 304 leaves 280, or 40 for each column.
  // Below the minimum the columns stay at 10 and run past the right edge.
  return std::max<qreal>((width() - gridGap * (weekColumns - 1)) / weekColumns, 10);
}

QRectF MonthGrid::cellRect(std::size_t day) const {
  // The blanks shift each day to its weekday column. With 2 blanks, index 5 is place 7, so it
  // starts the second row at x = 0 and y = 14 + 4 + 36 = 54.
  const std::size_t place = static_cast<std::size_t>(look_.blanks) + day;
  const qreal x = static_cast<qreal>(place % weekColumns) * (columnWidth() + gridGap);
  const qreal y = labelRowHeight + gridGap + static_cast<qreal>(place / weekColumns) * (cellHeight + gridGap);
  return {x, y, columnWidth(), cellHeight};
}

// Uses the same rectangles as the painting, so hits match what is seen. A point in a gap, a blank
// place or the weekday labels belongs to no day.
std::optional<std::size_t> MonthGrid::cellAt(const QPointF& point) const {
  for (std::size_t day = 0; day < look_.cells.size(); ++day)
    if (cellRect(day).contains(point)) return day;
  return std::nullopt;
}

bool MonthGrid::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  auto help = static_cast<QHelpEvent*>(event);
  const auto day = cellAt(help->pos());
  if (!day || look_.cells[*day].tooltip.empty()) {
    // Takes away a tip still showing for another day; ignoring the event lets the parent widget
    // answer it.
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), qtext(look_.cells[*day].tooltip), this);
  }
  return true;
}

void MonthGrid::focusInEvent(QFocusEvent* event) {
  // The reason is noted before the base class handles the event, because that schedules a repaint.
  noteFocusReason(*this, event->reason());
  QWidget::focusInEvent(event);
}

void MonthGrid::focusOutEvent(QFocusEvent* event) {
  noteFocusReason(*this, event->reason());
  QWidget::focusOutEvent(event);
}

void MonthGrid::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is masked out since arrow keys carry it on macOS and on a numeric keypad. With
  // Shift, Control or another modifier held, the key goes to the base class.
  const auto day =
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier ? cellForKey(event->key()) : std::nullopt;
  if (!day) return QWidget::keyPressEvent(event);
  // The grid does not mark the day itself: the sheet hears of the new calendar day and passes in a
  // fresh look.
  panel_.setCalendarDay(look_.cells[*day].key);
  event->accept();
}

void MonthGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The place where the button is released decides; a release outside the cells leaves the
  // selection alone.
  if (const auto day = cellAt(event->position())) panel_.setCalendarDay(look_.cells[*day].key);
}

void MonthGrid::paintCell(QPainter& painter, const DayCellLook& cell, const QRectF& box) const {
  const Theme& t = Theme::of(this);
  // The look holds a pointer to a Theme member, so the colour is resolved at each painting and
  // follows the theme in force.
  QColor fill = t.*cell.fill.color;
  // Multiplied rather than set, so a theme colour that is already translucent keeps its own share.
  fill.setAlphaF(static_cast<float>(fill.alphaF() * cell.fill.opacity));
  Shapes::fillRounded(painter, box, cellRadius, fill);
  if (cell.outline == DayOutline::selected) Shapes::strokeRoundedInside(painter, box, cellRadius, t.fg, 1.5);
  if (cell.outline == DayOutline::today) Shapes::strokeRoundedInside(painter, box, cellRadius, t.fg3, 1);
  const QColor ink = cell.whiteText ? QColor(Qt::white) : t.fg;
  const QFont number = Fonts::system(10.5, cell.bold ? QFont::Bold : QFont::Normal);
  const QFont time = Fonts::system(8.5);
  const qreal numberHeight = QFontMetricsF(number).height();
  const qreal timeHeight = QFontMetricsF(time).height();
  // Number, a gap of 1 and time are centred as one block. The time line's height counts even when
  // its text is blank, which keeps the numbers of idle and active days on one line.
  const qreal top = box.center().y() - (numberHeight + 1 + timeHeight) / 2;
  painter.setPen(ink);
  painter.setFont(number);
  painter.drawText(QRectF(box.left(), top, box.width(), numberHeight), Qt::AlignCenter, qtext(cell.number));
  QColor faded = ink;
  faded.setAlphaF(0.85f * faded.alphaF());
  painter.setPen(faded);
  painter.setFont(time);
  painter.drawText(QRectF(box.left(), top + numberHeight + 1, box.width(), timeHeight), Qt::AlignCenter,
                   qtext(cell.time));
}

void MonthGrid::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(Fonts::system(9.5, QFont::DemiBold));
  painter.setPen(t.fg3);
  for (std::size_t i = 0; i < look_.weekdayLabels.size(); ++i)
    painter.drawText(QRectF(static_cast<qreal>(i) * (columnWidth() + gridGap), 0, columnWidth(), labelRowHeight),
                     Qt::AlignCenter, qtext(look_.weekdayLabels[i]));
  for (std::size_t day = 0; day < look_.cells.size(); ++day) paintCell(painter, look_.cells[day], cellRect(day));
  // The ring comes last so that no cell paints over it. It surrounds the selected day, or the
  // whole grid when this month has none.
  if (!showsFocusRing(*this)) return;
  const auto selected = cellWith(DayOutline::selected);
  drawFocusRing(painter, *this, selected ? cellRect(*selected) : QRectF(rect()), cellRadius);
}

// ---- CalendarSheet ----

CalendarSheet::CalendarSheet(PanelState& panel, HistoryState& history, Workspace& workspace, QWidget* parent)
    : ScrollingColumn(12, parent),
      panel_(panel),
      history_(history),
      workspace_(workspace),
      empty_(sizedText(noIndexText(), 12, &Theme::fg3)),
      sections_(new QWidget),
      grid_(new MonthGrid(panel)),
      detail_(new QWidget) {
  // makeHeader and makeOverview also create the labels, the picker and the row container that the
  // refresh methods write to, so both have to run before the first refresh.
  auto sectionColumn = new QVBoxLayout(sections_);
  sectionColumn->setContentsMargins(0, 0, 0, 0);
  sectionColumn->setSpacing(12);
  sectionColumn->addWidget(makeHeader());
  sectionColumn->addWidget(grid_);
  auto detailColumn = new QVBoxLayout(detail_);
  detailColumn->setContentsMargins(0, 0, 0, 0);
  detailColumn->setSpacing(8);
  sectionColumn->addWidget(detail_);
  sectionColumn->addWidget(makeOverview());
  column()->addWidget(new IndexProgressLine(history));
  column()->addWidget(empty_);
  column()->addWidget(sections_);
  column()->addStretch(1);
  connect(&panel_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    using enum ModelValue;
    // today_ is the day of the last refresh. Comparing it whenever the items change moves the
    // today mark after midnight, and since refresh() updates it, this happens once per new day.
    const bool newDay = value == items && TranscriptIndex::dayKey(wholeSeconds(panel_.context().now())) != today_;
    // A run's progress changes only what shows while there is no index yet: the day a screen reader may be
    // reading stays as it is until the run's new index is in.
    if (value == indexProgress) showIndexState();
    if (value == index || value == calendarMonth || value == calendarDay || newDay) refresh();
  });
  refresh();
}

void CalendarSheet::showEvent(QShowEvent* event) {
  ScrollingColumn::showEvent(event);
  // Asks for an index run each time the tab is shown; the result arrives later through the change
  // signal.
  history_.runIndex();
}

QWidget* CalendarSheet::makeHeader() {
  auto header = new QWidget;
  auto layout = row(header, 6);
  previous_ = new IconButton(24, new SymbolView("chevron.left", 13), [this] { shiftMonth(-1); });
  next_ = new IconButton(24, new SymbolView("chevron.right", 13), [this] { shiftMonth(1); });
  previous_->setAccessibleName(qtext("Vorheriger Monat", "Previous month"));
  next_->setAccessibleName(qtext("Nächster Monat", "Next month"));
  monthTitle_ = sizedText("", 13, std::nullopt, QFont::DemiBold);
  // Shorter month names leave the width unchanged, which keeps the next button in place while
  // paging.
  monthTitle_->setMinimumWidth(110);
  monthTitle_->setAlignment(Qt::AlignCenter);
  monthTotal_ = elidedText("", 11, Qt::ElideRight, &Theme::fg3);
  monthTotal_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(previous_);
  layout->addWidget(monthTitle_);
  layout->addWidget(next_);
  // The total takes the remaining width and is the part that gets elided when the panel is narrow.
  layout->addWidget(monthTotal_, 1);
  return header;
}

QWidget* CalendarSheet::makeOverview() {
  auto overview = new QWidget;
  auto layout = new QVBoxLayout(overview);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->setSpacing(6);
  auto heading = new QWidget;
  auto headingRow = row(heading, 6);
  headingRow->addWidget(new SectionLabel(qtext("ÜBERSICHT", "OVERVIEW")), 0, Qt::AlignVCenter);
  headingRow->addStretch(1);
  picker_ = new SegmentedPicker({}, {{"week", L("Woche", "Week")}, {"month", L("Monat", "Month")}},
                                [this](const std::string& value) { setShowMonth(value == "month"); });
  picker_->setFixedWidth(140);
  picker_->setValue("week");
  headingRow->addWidget(picker_, 0, Qt::AlignVCenter);
  layout->addWidget(heading);
  overviewActive_ = sizedText("", 11.5, &Theme::fg3);
  layout->addWidget(overviewActive_);
  overviewRows_ = new QWidget;
  auto rows = new QVBoxLayout(overviewRows_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(6);
  layout->addWidget(overviewRows_);
  return overview;
}

void CalendarSheet::setShowMonth(bool month) {
  showMonth_ = month;
  picker_->setValue(month ? "month" : "week");
  // Only the overview depends on this choice, so the grid and the day's details stay untouched.
  // Without an index the choice is just stored, and the next refresh uses it.
  if (history_.index()) refreshOverview(*history_.index());
}

void CalendarSheet::shiftMonth(int months) {
  // Only the shown month moves. The selected day stays, so the grid may show no selection while
  // the details still describe that day.
  panel_.setCalendarMonth(instant(CalendarMath::addMonths(wholeSeconds(panel_.calendarMonth()), months)));
}

void CalendarSheet::refresh() {
  const CalendarMath::Date now = wholeSeconds(panel_.context().now());
  // Set before the early return below, so the check for a new day also works while there is no
  // index.
  today_ = TranscriptIndex::dayKey(now);
  showIndexState();
  // The shared pointer keeps this index alive until all parts are drawn, even if the history takes
  // up a newer one.
  const std::shared_ptr<const TranscriptIndexData> index = history_.index();
  if (!index) return;
  MonthLook look = monthLook(*index, wholeSeconds(panel_.calendarMonth()), panel_.calendarDay(), now);
  monthTitle_->setText(qtext(look.title));
  monthTotal_->setFullText(qtext(look.total));
  // Moved only after the title and total have been read from it.
  grid_->setLook(std::move(look));
  refreshDetail(*index);
  refreshOverview(*index);
}

void CalendarSheet::showIndexState() {
  const bool indexed = history_.index() != nullptr;
  // The hint that nothing is analysed yet gives way as soon as a run reports progress. During a
  // later run the sections remain visible with the existing index.
  empty_->setVisible(!indexed && !history_.indexProgress());
  sections_->setVisible(indexed);
}

void CalendarSheet::refreshDetail(const TranscriptIndexData& index) {
  const DayDetailLook look = dayDetailLook(
      index, panel_.calendarDay(),
      [this](const std::string& path, const std::string& day) { return history_.doneEntries(path, day); });
  auto layout = detail_->layout();
  // The details are rebuilt from nothing each time, because the number and kind of lines differ
  // from day to day.
  clearLayout(layout);
  auto header = new QWidget;
  auto headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(0, 0, 0, 0);
  headerColumn->setSpacing(2);
  headerColumn->addWidget(sizedText(look.title, 13, std::nullopt, QFont::DemiBold));
  if (look.summary) headerColumn->addWidget(sizedText(*look.summary, 11.5, &Theme::fg3));
  layout->addWidget(header);
  if (look.noActivity)
    layout->addWidget(
        sizedText(L("An diesem Tag keine Claude-Aktivität.", "No Claude activity on this day."), 12, &Theme::fg3));
  for (const ProjectBlockLook& block : look.blocks) layout->addWidget(projectBlock(block));
}

QWidget* CalendarSheet::projectBlock(const ProjectBlockLook& look) {
  // The path is copied into the action because the look is gone once refreshDetail returns, long
  // before a click.
  auto block = new BlockButton(8, QMargins(10, 8, 10, 8), 3, [this, path = look.path] { workspace_.open(path); });
  block->setObjectName(qtext(look.path));
  auto title = new QWidget;
  auto titleRow = row(title, 4);
  // The name takes the spare width and loses its middle when too long, so the start and end that
  // tell similar names apart stay readable.
  titleRow->addWidget(elidedText(look.name, 12.5, Qt::ElideMiddle, std::nullopt, QFont::DemiBold), 1);
  titleRow->addWidget(sizedText(look.minutes, 11.5, std::nullopt));
  block->add(title);
  auto bar = new ShareBar(4, &Theme::green, 0.7, true);
  bar->setFraction(look.fraction);
  block->add(bar);
  block->add(sizedText(look.counts, 10.5, &Theme::fg3));
  for (const std::string& title : look.titles) block->add(elidedText(title, 11, Qt::ElideRight, &Theme::fg2));
  for (const std::string& entry : look.done) {
    auto mark = new SymbolView("checkmark", 8.5, &Theme::green);
    auto entryText = new LimitedText(&Theme::fg2);
    entryText->setFont(Fonts::system(11));
    // A done entry may wrap once, unlike the titles above, which stay on one line.
    entryText->setLineLimit(2);
    entryText->setFullText(qtext(entry));
    auto line = new QWidget;
    auto lineRow = row(line, 4);
    // Aligned to the top so that the mark stands beside the first line of an entry that wraps.
    lineRow->addWidget(mark, 0, Qt::AlignTop);
    lineRow->addWidget(entryText, 1, Qt::AlignTop);
    block->add(line);
  }
  return block;
}

void CalendarSheet::refreshOverview(const TranscriptIndexData& index) {
  // Read here rather than passed in, since setShowMonth also calls this without a full refresh. It
  // matters only in the week view, when the selected key is no valid day.
  const CalendarMath::Date now = wholeSeconds(panel_.context().now());
  const OverviewLook look =
      overviewLook(index, overviewDays(showMonth_, panel_.calendarDay(), wholeSeconds(panel_.calendarMonth()), now));
  overviewActive_->setText(qtext(look.active));
  // The old rows go before the new ones are added; otherwise each change of day or period would
  // lengthen the list.
  clearLayout(overviewRows_->layout());
  for (const OverviewRow& entry : look.rows)
    overviewRows_->layout()->addWidget(rankedRow(entry.path, entry.name, entry.fraction, entry.time, 44));
}

}  // namespace murvo
