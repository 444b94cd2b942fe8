/*
 * Spreads windows over displays in three steps: the count is split by area, each display's area is
 * shrunk by the gap and moved clear of the panel, and a grid fills what is left. The cells come
 * out display by display in the order of the input, although the leftover windows are handed out
 * by size.
 */
#include "Platform/Arranger.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace murvo::Arranger {

namespace {

int rowsFor(int cells) {
  if (cells < 4) return 1;
  if (cells <= 8) return 2;
  return 3;
}

// How many windows each display takes: its share of the area rounded down, then the rest one by one to the
// largest displays (the later display first among equal ones), round and round.
std::vector<int> shares(int count, const std::vector<QRectF>& visibleFrames, double totalArea) {
  std::vector<int> result;
  int given = 0;
  for (const auto& frame : visibleFrames) {
    double area = frame.width() * frame.height();
    // Five windows on areas of 200 and 100 give 3 and 1 here; the one left over goes to the larger
    // display, so the result is 4 and 1.
    result.push_back(static_cast<int>(std::floor(area / totalArea * count)));
    given += result.back();
  }
  std::vector<std::size_t> largestFirst(visibleFrames.size());
  std::iota(largestFirst.begin(), largestFirst.end(), 0);
  std::stable_sort(largestFirst.begin(), largestFirst.end(), [&](std::size_t a, std::size_t b) {
    double areaA = visibleFrames[a].width() * visibleFrames[a].height();
    double areaB = visibleFrames[b].width() * visibleFrames[b].height();
    return areaA != areaB ? areaA > areaB : a > b;
  });
  for (int j = 0; j < count - given; ++j) ++result[largestFirst[j % largestFirst.size()]];
  return result;
}

// The part of `area` beside the panel: on the side of the display that the panel leaves more of.
QRectF besidePanel(QRectF area, const QRectF& panel) {
  if (!panel.intersects(area)) return area;
  // The centres decide the side: a panel right of the middle, or exactly on it, leaves the left
  // part. With an area from 6 and a panel from 1500, the width is 1500 - 6 - 6 = 1488.
  if (area.center().x() <= panel.center().x()) {
    area.setWidth(std::max(panel.left() - gap - area.left(), minimumWidth));
  } else {
    // Read before moveLeft, which shifts the right edge along with the left one.
    double right = area.right();
    area.moveLeft(panel.right() + gap);
    area.setWidth(std::max(right - area.left(), minimumWidth));
  }
  return area;
}

}  // namespace

std::vector<QRectF> grid(int n, const QRectF& area) {
  std::vector<QRectF> cells;
  if (n <= 0) return cells;
  int rows = rowsFor(n);
  // Rounded up, so the last row takes the shortage: 5 cells in 2 rows make 3 and 2, and 10 in 3
  // rows make 4, 4 and 2.
  int perRow = (n + rows - 1) / rows;
  double rowHeight = (area.height() - (rows - 1) * gap) / rows;
  for (int row = 0; row < rows; ++row) {
    int inRow = std::min(perRow, n - static_cast<int>(cells.size()));
    if (inRow <= 0) break;
    double width = (area.width() - (inRow - 1) * gap) / inRow;
    double top = area.top() + row * (rowHeight + gap);
    for (int column = 0; column < inRow; ++column) {
      cells.emplace_back(area.left() + column * (width + gap), top, width, rowHeight);
    }
  }
  return cells;
}

std::vector<QRectF> frames(int count, const std::vector<QRectF>& visibleFrames, const std::optional<QRectF>& panel) {
  std::vector<QRectF> result;
  if (count < 1 || visibleFrames.empty()) return result;
  double totalArea = 0;
  for (const auto& frame : visibleFrames) totalArea += frame.width() * frame.height();
  // Written as a negation so that a NaN area ends here too; the shares divide by this total.
  if (!(totalArea > 0)) return result;
  auto perDisplay = shares(count, visibleFrames, totalArea);
  for (std::size_t i = 0; i < visibleFrames.size(); ++i) {
    if (perDisplay[i] <= 0) continue;
    QRectF area = visibleFrames[i].adjusted(gap, gap, -gap, -gap);
    if (panel) area = besidePanel(area, *panel);
    auto cells = grid(perDisplay[i], area);
    result.insert(result.end(), cells.begin(), cells.end());
  }
  return result;
}

std::array<int, 4> bounds(const QRectF& frame) {
  auto whole = [](double value) { return static_cast<int>(std::lround(value)); };
  // Each edge is rounded by itself, not the width: left 6.5 and width 100.5 give 7 and 107.
  return {whole(frame.left()), whole(frame.top()), whole(frame.right()), whole(frame.bottom())};
}

}  // namespace murvo::Arranger
