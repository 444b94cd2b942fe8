#include "Skiffwatch/Views/Controls/Fonts.hpp"

#include <QFontDatabase>
#include <QStringList>

namespace murvo {

namespace Fonts {

namespace {

// Qt 6 keeps 96 logical dots per inch per device-independent pixel grid, so a point is 4/3 of such a pixel.
constexpr qreal pointsPerPixel = 72.0 / 96.0;

QFont sized(QFont font, const QString& fallback, qreal pixels, QFont::Weight weight) {
  font.setFamilies({font.family(), fallback});
  font.setPointSizeF(pixels * pointsPerPixel);
  font.setWeight(weight);
  return font;
}

}  // namespace

QFont system(qreal pixels, QFont::Weight weight, qreal tracking) {
  QFont font =
      sized(QFontDatabase::systemFont(QFontDatabase::GeneralFont), QStringLiteral("DejaVu Sans"), pixels, weight);
  if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
  return font;
}

QFont monospaced(qreal pixels, QFont::Weight weight) {
  return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), QStringLiteral("DejaVu Sans Mono"), pixels, weight);
}

}  // namespace Fonts

}  // namespace murvo
