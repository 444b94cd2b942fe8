#include "Skiffwatch/Views/Controls/FlowLayout.hpp"

#include <QWidget>

#include <algorithm>

namespace murvo {

namespace {

struct Row {
  std::size_t first = 0;
  std::size_t end = 0;  // one past the last item
  int height = 0;
  int extent = 0;  // the running extent after the row's last item, its spacing included
};

// Breaks the items into rows: a new row starts when a row holds something and the next item would reach past
// `width`. An item wider than `width` therefore gets a row of its own, and the first item never breaks.
std::vector<Row> rows(const std::vector<QSize>& sizes, int spacing, int width) {
  std::vector<Row> result;
  Row row;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    int w = sizes[i].width();
    if (row.extent > 0 && width < row.extent + w) {
      result.push_back(row);
      row = Row{i, i, 0, 0};
    }
    row.end = i + 1;
    row.height = std::max(row.height, sizes[i].height());
    row.extent += w + spacing;
  }
  if (row.end > row.first) result.push_back(row);
  return result;
}

int blockHeight(const std::vector<Row>& rows, int spacing) {
  int height = 0;
  for (const Row& row : rows) height += row.height;
  if (!rows.empty()) height += spacing * static_cast<int>(rows.size() - 1);
  return height;
}

}  // namespace

FlowLayout::FlowLayout(int spacing, bool leading, QWidget* parent)
    : QLayout(parent), spacing_(spacing), leading_(leading) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

QSize FlowLayout::measure(const std::vector<QSize>& sizes, int spacing, std::optional<int> width) {
  int available = width.value_or(defaultWidth);
  auto broken = rows(sizes, spacing, available);
  int widest = 0;
  for (const Row& row : broken) widest = std::max(widest, row.extent);
  return {std::min(widest, available), blockHeight(broken, spacing)};
}

std::vector<QPoint> FlowLayout::place(const std::vector<QSize>& sizes, int spacing, bool leading, const QRect& bounds) {
  auto broken = rows(sizes, spacing, bounds.width());
  std::vector<QPoint> corners(sizes.size());
  int y = leading ? bounds.top() : bounds.top() + (bounds.height() - blockHeight(broken, spacing)) / 2;
  for (const Row& row : broken) {
    int rowWidth = row.extent - spacing;  // the items and the spacing between them
    int x = leading ? bounds.left() : bounds.left() + (bounds.width() - rowWidth) / 2;
    for (std::size_t i = row.first; i < row.end; ++i) {
      corners[i] = {x, y};
      x += sizes[i].width() + spacing;
    }
    y += row.height + spacing;
  }
  return corners;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

int FlowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const { return items_.value(index); }

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

std::vector<QLayoutItem*> FlowLayout::visibleItems() const {
  std::vector<QLayoutItem*> visible;
  for (QLayoutItem* item : items_) {
    if (!item->isEmpty()) visible.push_back(item);
  }
  return visible;
}

std::vector<QSize> FlowLayout::idealSizes() const {
  std::vector<QSize> sizes;
  for (QLayoutItem* item : visibleItems()) sizes.push_back(item->sizeHint());
  return sizes;
}

QSize FlowLayout::withMargins(QSize inner) const { return inner.grownBy(contentsMargins()); }

int FlowLayout::heightForWidth(int width) const {
  QMargins margins = contentsMargins();
  return withMargins(measure(idealSizes(), spacing_, width - margins.left() - margins.right())).height();
}

QSize FlowLayout::sizeHint() const { return withMargins(measure(idealSizes(), spacing_, std::nullopt)); }

// The layout can shrink to its widest item, each item then on a row of its own.
QSize FlowLayout::minimumSize() const {
  auto sizes = idealSizes();
  int widest = 0;
  for (const QSize& size : sizes) widest = std::max(widest, size.width());
  return withMargins({widest, measure(sizes, spacing_, widest).height()});
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  auto items = visibleItems();
  std::vector<QSize> sizes;
  for (QLayoutItem* item : items) sizes.push_back(item->sizeHint());
  auto corners = place(sizes, spacing_, leading_, rect.marginsRemoved(contentsMargins()));
  for (std::size_t i = 0; i < items.size(); ++i) items[i]->setGeometry(QRect(corners[i], sizes[i]));
}

}  // namespace murvo
