#pragma once
// A picture of part of an X display's screen as the user sees it there, to look at and to read colours from.
#include <array>
#include <string>

#include <QImage>

namespace murvo::test {

// The screen of `display` (such as ":5") between left, top, right and bottom; a null image when it cannot be read.
QImage screenshot(const std::string& display, const std::array<int, 4>& bounds);

}  // namespace murvo::test
