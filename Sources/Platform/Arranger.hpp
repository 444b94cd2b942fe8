#pragma once
// Where terminal windows go when they are spread over chosen displays: each display takes a share of the windows
// in proportion to its usable area, keeps clear of the application's panel and lays its share out as a grid.
// Pure geometry in desktop coordinates (origin top left, y downward).
#include <QRectF>
#include <array>
#include <optional>
#include <vector>

namespace murvo::Arranger {

// Space between cells, rows and the display's edges.
inline constexpr double gap = 6;
// Cells beside the panel never get narrower than this in all, even when they must reach under the panel.
inline constexpr double minimumWidth = 300;

// n cells filling `area`: 1 row below 4 cells, 2 rows up to 8, 3 from 9 on; rows fill from the top, and a last
// row with fewer cells has wider ones. Row by row, each from left to right.
std::vector<QRectF> grid(int n, const QRectF& area);

// `count` window frames over displays given by their usable areas (left to right): the first display's cells
// first, so the first window takes the top-left cell of the first display that gets any. Empty when there is
// nothing to place or the displays have no area.
std::vector<QRectF> frames(int count, const std::vector<QRectF>& visibleFrames, const std::optional<QRectF>& panel);

// Left, top, right, bottom of a frame as whole desktop coordinates, halves rounded away from zero.
std::array<int, 4> bounds(const QRectF& frame);

}  // namespace murvo::Arranger
