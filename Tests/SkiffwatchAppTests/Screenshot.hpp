#pragma once
// A picture of part of an X display's screen as the user sees it there, to look at and to read colours from.
#include <array>
#include <string>

#include <QImage>

namespace murvo::test {

// The screen of `display` (such as ":5") between left, top, right and bottom; a null image when it cannot be read.
QImage screenshot(const std::string& display, const std::array<int, 4>& bounds);
// The mean grey of a picture, 0 black to 255 white, read from every third pixel of every third row: a window in
// the dark scheme lies far below the middle, one in the light scheme far above. -1 for a null picture.
int meanGrey(const QImage& picture);

}  // namespace murvo::test
