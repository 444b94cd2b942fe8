#pragma once
// The views' symbol images: each symbol name the views use maps, in one table, to a glyph of the Material
// Icons font, drawn through QFont in a palette colour. `SymbolView` shows one symbol as a widget.
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Skiffwatch/Views/Controls/Theme.hpp"

class QPainter;

namespace murvo {

namespace Symbols {

// How a glyph is turned to stand for its symbol when the font has no glyph facing that way.
enum class Turn { none, mirrored, quarter };

struct Glyph {
  std::string_view name;  // the symbol name the views use ("magnifyingglass")
  std::string_view icon;  // the Material Icons name ("search")
  char32_t codepoint;
  Turn turn = Turn::none;
};

// The whole map, in the order of the symbol names.
std::span<const Glyph> table();
std::optional<Glyph> glyph(std::string_view name);

// The Material Icons font for a symbol shown at the views' text size `size`. Its glyphs are drawn larger than
// the size itself because an icon fills less of its em square than a letter.
QFont font(qreal size);
// The square a symbol of text size `size` takes.
qreal extent(qreal size);
// Draws the symbol centred in `box`; an unknown name, or a glyph missing from the installed font, draws nothing.
void draw(QPainter& painter, const QRectF& box, std::string_view name, qreal size, const QColor& color);
// The symbol as a pixmap of its extent, for Qt widgets that take icons.
QPixmap pixmap(std::string_view name, qreal size, const QColor& color, qreal devicePixelRatio);

}  // namespace Symbols

// One symbol in a palette colour, centred in its extent (or in a larger size the layout gives it).
class SymbolView : public QWidget {
  Q_OBJECT
 public:
  SymbolView(std::string name, qreal size, ThemeColor color = &Theme::fg, QWidget* parent = nullptr);

  void setName(std::string name);
  void setColor(ThemeColor color);
  // Fades the symbol (1: as its colour is). Cheaper than an opacity effect, which renders its widget apart on
  // every paint.
  void setOpacity(qreal opacity);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string name_;
  qreal size_;
  ThemeColor color_;
  qreal opacity_ = 1;
};

}  // namespace murvo
