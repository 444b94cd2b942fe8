#include "Skiffwatch/Views/Controls/Symbols.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace murvo {

namespace Symbols {

namespace {

// An icon's drawing fills about 20 of the 24 units of its em square, a letter's height about 0.7 em; at this
// scale a symbol stands as tall as the capitals of text of the same size, as the views expect.
constexpr qreal glyphScale = 1.3;

using enum Turn;

// Symbol names of the views → Material Icons glyphs. Where the font has no glyph of that shape, the nearest one
// of the same meaning stands in (noted beside it).
constexpr Glyph glyphs[] = {
    {"arrow.down.right.and.arrow.up.left", "close_fullscreen", 0xf1cf},
    {"arrow.left.to.line", "keyboard_tab", 0xe31c, mirrored},
    {"arrow.right.to.line", "keyboard_tab", 0xe31c},
    {"arrow.triangle.2.circlepath", "sync", 0xe627},
    {"arrow.up.circle.fill", "arrow_circle_up", 0xf182},
    {"arrow.up.right", "north_east", 0xf1e1},
    {"bolt.horizontal", "bolt", 0xea0b, quarter},
    {"checklist", "checklist", 0xe6b1},
    {"checkmark", "check", 0xe5ca},
    {"checkmark.circle", "check_circle_outline", 0xe92d},
    {"checkmark.circle.fill", "check_circle", 0xe86c},
    {"chevron.down", "expand_more", 0xe5cf},
    {"chevron.left", "chevron_left", 0xe5cb},
    {"chevron.right", "chevron_right", 0xe5cc},
    {"chevron.up", "expand_less", 0xe5ce},
    {"circle", "radio_button_unchecked", 0xe836},
    {"circle.lefthalf.filled", "contrast", 0xeb37},
    {"desktopcomputer", "desktop_windows", 0xe30c},
    {"doc", "insert_drive_file", 0xe24d},
    {"doc.on.doc", "content_copy", 0xe14d},
    {"doc.richtext", "article", 0xef42},
    {"ellipsis.circle", "pending", 0xef64},
    {"envelope", "mail_outline", 0xe0e1},
    {"exclamationmark.bubble", "feedback", 0xe87f},
    {"exclamationmark.circle", "error_outline", 0xe001},
    {"exclamationmark.triangle.fill", "warning", 0xe002},
    {"eye", "visibility", 0xe8f4},
    {"folder", "folder", 0xe2c7},  // the font draws folders filled only
    {"folder.badge.plus", "create_new_folder", 0xe2cc},
    {"folder.fill", "folder", 0xe2c7},
    {"gauge.with.dots.needle.67percent", "speed", 0xe9e4},
    {"gearshape", "settings", 0xe8b8},
    {"hourglass", "hourglass_empty", 0xe88b},
    {"info.circle", "info_outline", 0xe88f},
    {"iphone.gen3", "smartphone", 0xe32c},
    {"iphone.gen3.radiowaves.left.and.right", "vibration", 0xe62d},
    {"lightbulb", "lightbulb_outline", 0xe90f},
    {"line.3.horizontal", "menu", 0xe5d2},
    {"lock.shield", "security", 0xe32a},
    {"macwindow.on.rectangle", "open_in_new", 0xe89e},  // no window-on-window glyph: "open in a window of its own"
    {"magnifyingglass", "search", 0xe8b6},
    {"minus.circle", "remove_circle_outline", 0xe15d},
    {"minus.rectangle", "indeterminate_check_box", 0xe909},
    {"pin", "push_pin", 0xf10d},  // no outlined pin: the colour tells pinned from not pinned
    {"pin.fill", "push_pin", 0xf10d},
    {"play.circle", "play_circle_outline", 0xe039},
    {"play.fill", "play_arrow", 0xe037},
    {"plus", "add", 0xe145},
    {"power", "power_settings_new", 0xe8ac},
    {"questionmark.folder", "folder_off", 0xeb83},  // no folder with a question mark: "folder not there"
    {"rectangle.grid.1x2", "view_agenda", 0xe8e9},
    {"rectangle.split.3x1", "view_column", 0xe8ec},
    {"rectangle.stack", "dynamic_feed", 0xea14},
    {"server.rack", "dns", 0xe875},
    {"stop.fill", "stop", 0xe047},
    {"terminal", "terminal", 0xeb8e},
    {"text.badge.checkmark", "fact_check", 0xf0c5},
    {"text.bubble", "chat", 0xe0b7},
    {"tray", "inbox", 0xe156},
    {"tray.and.arrow.down", "move_to_inbox", 0xe168},
    {"xmark", "close", 0xe5cd},
    {"xmark.circle.fill", "cancel", 0xe5c9},
    {"xmark.octagon.fill", "dangerous", 0xe99a},
    {"xmark.rectangle", "cancel_presentation", 0xe0e9},
};

}  // namespace

std::span<const Glyph> table() { return glyphs; }

std::optional<Glyph> glyph(std::string_view name) {
  auto found = std::find_if(std::begin(glyphs), std::end(glyphs), [&](const Glyph& g) { return g.name == name; });
  if (found == std::end(glyphs)) return std::nullopt;
  return *found;
}

QFont font(qreal size) {
  QFont font(QStringLiteral("Material Icons"));
  font.setPixelSize(qMax(1, qRound(extent(size))));
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

qreal extent(qreal size) { return size * glyphScale; }

void draw(QPainter& painter, const QRectF& box, std::string_view name, qreal size, const QColor& color) {
  auto found = glyph(name);
  if (!found) return;
  QFont iconFont = font(size);
  if (!QFontMetricsF(iconFont).inFontUcs4(found->codepoint)) return;
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.translate(box.center());
  if (found->turn == mirrored) painter.scale(-1, 1);
  if (found->turn == quarter) painter.rotate(90);
  painter.setFont(iconFont);
  painter.setPen(color);
  qreal side = extent(size);
  painter.drawText(QRectF(-side, -side, 2 * side, 2 * side), Qt::AlignCenter, QString::fromUcs4(&found->codepoint, 1));
  painter.restore();
}

QPixmap pixmap(std::string_view name, qreal size, const QColor& color, qreal devicePixelRatio) {
  int side = qCeil(extent(size));
  QPixmap image(QSize(side, side) * devicePixelRatio);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  draw(painter, QRectF(0, 0, side, side), name, size, color);
  return image;
}

}  // namespace Symbols

SymbolView::SymbolView(std::string name, qreal size, ThemeColor color, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), size_(size), color_(color) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setName(std::string name) {
  if (name == name_) return;
  name_ = std::move(name);
  update();
}

void SymbolView::setColor(ThemeColor color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void SymbolView::setOpacity(qreal opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

QSize SymbolView::sizeHint() const {
  int side = qCeil(Symbols::extent(size_));
  return {side, side};
}

void SymbolView::paintEvent(QPaintEvent*) {
  QColor color = Theme::of(this).*color_;
  if (!isEnabled()) color.setAlphaF(color.alphaF() * disabledOpacity);  // the symbol of a button that cannot be used
  color.setAlphaF(color.alphaF() * opacity_);
  QPainter painter(this);
  Symbols::draw(painter, QRectF(rect()), name_, size_, color);
}

}  // namespace murvo
