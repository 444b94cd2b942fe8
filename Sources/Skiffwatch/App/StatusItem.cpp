/*
 * Paints the tray icon, words its tooltip and fills its menu. `update` reads the attention count,
 * the configuration and the usage from the model, turns them into a title for the tooltip and
 * gives the same count to the drawing as a badge. The menu is emptied and filled again on
 * `aboutToShow`, so its texts and ticks are read anew at each opening. Its items call either the
 * functions handed in as `Actions` or the model's arrangement.
 */
#include "Skiffwatch/App/StatusItem.hpp"

#include <cmath>
#include <string_view>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

// Side of the square in which all shapes are placed; the painter's scale alone turns these points
// into pixels.
constexpr double iconPoints = 18;
const char* const separator = " \u00b7 ";

// The lighthouse's shapes are given with the origin at the bottom left, as drawn on paper; one flip puts
// them into the image's top-left coordinates.
QPointF up(double x, double y) { return {x, iconPoints - y}; }
QPolygonF shape(std::initializer_list<QPointF> points) { return QPolygonF(points); }
// `x` and `y` name the lower left corner, so the upper edge is flipped to get the rectangle's
// origin: box(6.2, 10, 5.6, 1) starts at (6.2, 7), as 18 - 11 = 7.
QRectF box(double x, double y, double width, double height) { return QRectF(up(x, y + height), QSizeF(width, height)); }

void drawLighthouse(QPainter& painter, const QColor& color) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPolygon(shape({up(5.6, 1), up(12.4, 1), up(11, 10), up(7, 10)}));  // tower
  // Clear erases whatever lies under the shape, whatever the brush. The band runs from x 5 to 13,
  // past the tower's edges, so the tower comes first and the normal mode must be back before the
  // gallery.
  painter.setCompositionMode(QPainter::CompositionMode_Clear);                   // the band cut out of it
  painter.drawPolygon(shape({up(5, 4.2), up(13, 6.4), up(13, 7.6), up(5, 5.4)}));
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.drawRect(box(6.2, 10, 5.6, 1));  // gallery
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, 1));
  painter.drawRect(box(7.4, 11.5, 3.2, 2.4));  // lantern room
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPolygon(shape({up(6.8, 14.2), up(11.2, 14.2), up(9, 16.8)}));  // roof
  QColor beam = color;
  // Multiplied with the ink's own opacity, so a half transparent ink gives beams of 0.275.
  beam.setAlphaF(0.55 * color.alphaF());
  painter.setBrush(beam);
  painter.drawPolygon(shape({up(7, 12.7), up(1, 14.6), up(1, 11.4)}));
  painter.drawPolygon(shape({up(11, 12.7), up(17, 14.6), up(17, 11.4)}));
}

void drawBadge(QPainter& painter, int count) {
  QString label = count > 99 ? QStringLiteral("99+") : QString::number(count);
  QFont font = QApplication::font();
  font.setPointSizeF(6.5);
  font.setBold(true);
  painter.setFont(font);
  // At least as wide as high, which makes a short label's badge a circle. Longer labels widen it
  // to the left, as the right edge stays at 18: a text 10 wide gives a badge from 4 to 18.
  double width = std::max(9.0, QFontMetricsF(font).horizontalAdvance(label) + 4);
  QRectF dot(iconPoints - width, 0, width, 9);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xff, 0x3b, 0x30));
  painter.drawRoundedRect(dot, 4.5, 4.5);
  painter.setPen(Qt::white);
  painter.drawText(dot, Qt::AlignCenter, label);
}

}  // namespace

std::string statusTitle(int attentionCount, bool menuBarUsage, const std::optional<UsageSnapshot>& usage) {
  std::vector<std::string> parts;
  if (attentionCount >= 1) parts.push_back(std::to_string(attentionCount));
  if (menuBarUsage && usage) {
    // A usage snapshot may lack a primary limit; it then adds nothing to the title.
    if (auto primary = usage->primary()) parts.push_back(primary->label + " " + Fmt::percent(primary->usedPercent));
  }
  if (parts.empty()) return "";
  std::string title = " " + parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) title += separator + parts[i];
  return title;
}

// Relies on the space that `statusTitle` puts in front: the dash is added without one behind it.
QString statusToolTip(const std::string& title) {
  QString name = qtext(std::string(Brand::name));
  return title.empty() ? name : name + QStringLiteral(" \u2013") + qtext(title);
}

QImage lighthouseImage(const QColor& color, double scale, std::optional<int> badge) {
  // Rounded up so that a fractional scale cuts nothing off: 1.25 gives 22.5, thus 23 pixels.
  int pixels = static_cast<int>(std::ceil(iconPoints * scale));
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  drawLighthouse(painter, color);
  if (badge) drawBadge(painter, *badge);
  return image;
}

QString ShortcutKeyNames::translate(const char* context, const char* sourceText, const char*, int) const {
  // A null string tells Qt that this translator has no answer, so it goes on to the others and at
  // last to the source text.
  if (L10n::isEnglish() || std::string_view(context) != "QShortcut") return {};
  std::string_view key(sourceText);
  if (key == "Ctrl") return QStringLiteral("Strg");
  if (key == "Shift") return QStringLiteral("Umschalt");
  return {};
}

StatusItem::StatusItem(AppModel& model, Actions actions, QObject* parent)
    : QObject(parent), model_(model), actions_(std::move(actions)) {
  QCoreApplication::installTranslator(&keyNames_);
  tray_.setContextMenu(&menu_);
  connect(&menu_, &QMenu::aboutToShow, this, &StatusItem::rebuildMenu);
  // A click shows the menu too, as the menu bar's item does.
  connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) menu_.popup(QCursor::pos());
  });
  // Menu and icon are filled before the tray shows, without waiting for the first `aboutToShow`.
  rebuildMenu();
  update();
  tray_.show();
}

StatusItem::~StatusItem() { QCoreApplication::removeTranslator(&keyNames_); }

// The ink is taken from the palette at each call, so a changed colour scheme reaches the icon only
// with the next one. The two scales give pixmaps of 18 and 36 pixels.
void StatusItem::update() {
  int attention = model_.projects().attentionCount();
  std::string title = statusTitle(attention, model_.settings().config().menuBarUsage, model_.history().usage());
  QColor ink = QApplication::palette().color(QPalette::WindowText);
  std::optional<int> badge = attention >= 1 ? std::optional<int>(attention) : std::nullopt;
  QIcon icon;
  for (double scale : {1.0, 2.0}) icon.addPixmap(QPixmap::fromImage(lighthouseImage(ink, scale, badge)));
  tray_.setIcon(icon);
  tray_.setToolTip(statusToolTip(title));
}

// The text is fixed in the language of the moment until the next rebuild. `action` is copied into
// the connection and must not be empty, since calling an empty std::function throws.
QAction* StatusItem::addItem(const std::string& de, const std::string& en, const std::function<void()>& action) {
  QAction* item = menu_.addAction(qtext(L(de, en)));
  connect(item, &QAction::triggered, this, [action] { action(); });
  return item;
}

void StatusItem::rebuildMenu() {
  menu_.clear();
  addItem("Über dunmerrow Murvo", "About dunmerrow Murvo", actions_.showAbout);
  addItem("Nach Updates suchen \u2026", "Check for updates \u2026", actions_.checkForUpdates);
  addItem("Feedback senden \u2026", "Send feedback \u2026", actions_.sendFeedback);
  addItem("Einrichtungsassistent \u2026", "Setup assistant \u2026", actions_.showOnboarding);
  menu_.addSeparator();
  addItem("Murvo zeigen/verbergen", "Show/hide Murvo", actions_.togglePanel);
  menu_.addSeparator();
  addItem("Terminals anordnen", "Arrange terminals", [this] { model_.arrangement().arrange(false); });
  addDisplaysMenu();
  menu_.addSeparator();
  addItem("Einstellungen \u2026", "Settings \u2026", actions_.showSettings)
      ->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
  menu_.addSeparator();
  addItem("dunmerrow Murvo beenden", "Quit dunmerrow Murvo", actions_.quit)
      ->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
}

void StatusItem::addDisplaysMenu() {
  QMenu* displays = menu_.addMenu(qtext(L("Monitore für Terminals", "Displays for terminals")));
  // Must come before the loop, which reads the list this call brings up to date.
  model_.arrangement().refreshScreens();
  for (const ScreenInfo& screen : model_.arrangement().screens()) {
    std::string title = screen.position + separator + screen.name;
    if (screen.isMain) title += L(" (Hauptmonitor)", " (main display)");
    QAction* item = displays->addAction(qtext(title));
    item->setCheckable(true);
    item->setChecked(model_.arrangement().selection().count(screen.id) > 0);
    // The id is captured by value because `screen` ends with its loop pass. The click changes the
    // model's selection, from which the next rebuild sets the ticks.
    connect(item, &QAction::triggered, this, [this, key = screen.id] { model_.arrangement().toggleScreen(key); });
  }
}

}  // namespace murvo
