/*
 * Paints the monogram tile of a session and fills its detail card. The card creates its widgets
 * once, in header() and details(), and refresh() then writes new texts, colours and visibility
 * into those same widgets. For that, refresh() looks the model up under three keys: the session's
 * id, its local terminal device and the project's path. Clicks go out through
 * SessionControl::focus and the wrap-up engine's endTapped. A timer rewrites the uptime between
 * model changes, because it grows without any signal.
 */
#include "Skiffwatch/Views/Sheets/TerminalCards.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "Skiffwatch/Model/Arrangement.hpp"
#include "Skiffwatch/Model/ModelParts.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/ProjectDetails.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "Skiffwatch/Model/ViewContext.hpp"
#include "Skiffwatch/Model/WrapUpEngine.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "WayfellCore/Fmt.hpp"

namespace murvo {

namespace {

constexpr qreal smallRadius = 4;
constexpr qreal largeRadius = 10;
constexpr qreal ringWidth = 2;

constexpr qreal cardRadius = 9;
constexpr int detailsIndent = 20;
constexpr int terminalBarHeight = 4;

// A column of the card's details: a caption above its value.
QWidget* column(const std::string& caption, QWidget* value) {
  auto owner = new QWidget;
  auto layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);
  auto label = new TextLabel(qtext(caption), &Theme::fg3);
  label->setFont(Fonts::system(10, QFont::DemiBold, 0.5));
  layout->addWidget(label);
  layout->addWidget(value);
  layout->addStretch(1);
  return owner;
}

TextLabel* text(qreal size, std::optional<ThemeColor> color, const QString& value = {}) {
  auto label = new TextLabel(value, color);
  label->setFont(Fonts::system(size));
  return label;
}

// The value under `key`, when there is one.
template <class Map>
std::optional<typename Map::mapped_type> entry(const Map& map, const typename Map::key_type& key) {
  // The value is copied out, so the result stays usable when the map changes later. Wrapping it in
  // std::optional gives both branches of the conditional a common type.
  auto found = map.find(key);
  return found == map.end() ? std::nullopt : std::optional(found->second);
}

}  // namespace

// The click handler keeps its own copy of the session, since `running` is a reference to the
// caller's value. `control` is held by reference and must outlive the tile.
TerminalTile::TerminalTile(SessionControl& control, const RunningSession& running, bool small, bool outlined,
                           QWidget* parent)
    : FlatButton([&control, session = running.session] { control.focus(session); }, parent),
      running_(running),
      small_(small),
      outlined_(outlined) {
  setFont(Fonts::system(small ? 10 : 12, QFont::DemiBold, 0.2));
  setToolTip(qtext(running.item.name));
  // sizeHint() reads small_ and outlined_, so the size can be fixed once both are set.
  setFixedSize(sizeHint());
}

QSize TerminalTile::sizeHint() const {
  QSize tile = small_ ? smallSize : largeSize;
  // The ring needs its room on both sides: a small tile grows from 30 × 22 to 36 × 28.
  return outlined_ ? tile + QSize(2 * ringOutset, 2 * ringOutset) : tile;
}

QRectF TerminalTile::tileRect() const {
  // Takes off what sizeHint() added, so the face has the same size with and without a ring.
  int margin = outlined_ ? ringOutset : 0;
  return QRectF(rect()).adjusted(margin, margin, -margin, -margin);
}

void TerminalTile::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  TileLook look = tileLook(sessionGlyph(running_.session.state), false);
  qreal radius = small_ ? smallRadius : largeRadius;
  QRectF tile = tileRect();
  QPainter painter(this);
  if (look.background) Shapes::fillRounded(painter, tile, radius, t.*(*look.background));
  if (look.border) Shapes::strokeRoundedInside(painter, tile, radius, t.*(*look.border), look.borderWidth);
  // The ring follows the widget's outer rectangle, not the face. Its 2 px stroke sits in the 3 px
  // margin, which leaves 1 px free between the two.
  if (outlined_) Shapes::strokeRoundedInside(painter, QRectF(rect()), radius + 2, t.fg3, ringWidth);
  painter.setPen(t.*look.text);
  painter.setFont(font());
  painter.drawText(tile, Qt::AlignCenter, qtext(Fmt::monogram(running_.item.name)));
}

ContextBar::ContextBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(terminalBarHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ContextBar::setLook(double fraction, ThemeColor color) {
  // Keeps the filled part within the track whatever share the caller passes.
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  color_ = color;
  update();
}

void ContextBar::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  QRectF track(rect());
  // Half the height as radius turns both ends into half circles.
  qreal radius = track.height() / 2;
  Shapes::fillRounded(painter, track, radius, t.fill);
  if (fraction_ > 0)
    Shapes::fillRounded(painter, QRectF(0, 0, track.width() * fraction_, track.height()), radius, t.*color_);
}

// header() and details() create the widgets that refresh() writes to, so refresh() has to come
// last. `parts` is kept by reference and must outlive the card.
TerminalCard::TerminalCard(const ModelParts& parts, const RunningSession& running, QWidget* parent)
    : QWidget(parent), parts_(parts), running_(running), uptimeTimer_(new QTimer(this)) {
  auto layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(8);
  layout->addWidget(header());
  layout->addWidget(details());
  // The timer redoes just the uptime text; the other values are rewritten when refresh() is
  // called.
  uptimeTimer_->setInterval(uptimePeriod);
  connect(uptimeTimer_, &QTimer::timeout, this, [this] { showUptime(); });
  uptimeTimer_->start();
  refresh();
}

QWidget* TerminalCard::header() {
  auto owner = new QWidget;
  auto layout = row(owner, 8);
  glyph_ = new StateGlyph(GlyphKind::waiting, 8);
  name_ = new ElidedText(Qt::ElideMiddle, 13, std::nullopt);
  name_->setFont(Fonts::system(13, QFont::DemiBold));
  auto label = new QWidget;
  auto labelRow = row(label, 5);
  labelRow->setContentsMargins(8, 0, 8, 0);
  auto prompt = text(10, std::nullopt, ">_");
  prompt->setFont(Fonts::monospaced(10, QFont::DemiBold));
  labelRow->addWidget(prompt);
  labelRow->addWidget(text(11.5, std::nullopt, "Terminal"));
  // The handler reads running_ at the time of the click, so it follows the latest setRunning(),
  // unlike the copy a tile keeps.
  terminal_ = new IconButton(0, label, [this] { parts_.session.focus(running_.session); });
  terminal_->setBackground(&Theme::fill);
  layout->addWidget(glyph_);
  // The stretch gives the name the spare width and pushes the button to the right edge.
  layout->addWidget(name_, 1);
  layout->addSpacing(4);
  layout->addWidget(terminal_);
  return owner;
}

QWidget* TerminalCard::details() {
  auto owner = new QWidget;
  auto layout = new QVBoxLayout(owner);
  layout->setContentsMargins(detailsIndent, 0, 0, 0);
  layout->setSpacing(8);
  where_ = text(11.5, &Theme::fg3);
  layout->addWidget(where_);

  auto columns = new QWidget;
  auto columnRow = row(columns, 8);
  uptime_ = new ElidedText(Qt::ElideRight, 12.5, std::nullopt);
  uptime_->setSmallestScale(0.75);
  auto context = new QWidget;
  auto contextRow = row(context, 6);
  bar_ = new ContextBar;
  percent_ = text(11.5, std::nullopt);
  contextRow->addWidget(bar_, 1);
  contextRow->addWidget(percent_);
  git_ = new ElidedText(Qt::ElideRight, 12, std::nullopt);
  // Equal stretch factors share the width evenly among the three columns, and top alignment keeps
  // their captions on one line.
  columnRow->addWidget(column(uptimeCaption(), uptime_), 1, Qt::AlignTop);
  columnRow->addWidget(column(contextCaption(), context), 1, Qt::AlignTop);
  columnRow->addWidget(column(gitCaption(), git_), 1, Qt::AlignTop);
  layout->addWidget(columns);

  auto offer = new WrappingLabel(qtext(wrapUpOfferText()), &Theme::orange);
  offer->setFont(Fonts::system(11.5));
  wrapUp_ = new PlainButton(offer, [this] { parts_.wrapUps.endTapped(running_.session, running_.item); }, nullptr, {});
  // The button takes over the size policy of the wrapping label it contains, so the layout
  // stretches and shrinks it as it would the text itself.
  wrapUp_->setSizePolicy(offer->sizePolicy());
  wrapUp_->setCursor(Qt::PointingHandCursor);
  nameForReaders(wrapUp_, offer->text());
  layout->addWidget(wrapUp_);

  lastRow_ = new QWidget;
  auto lastLayout = row(lastRow_, 8);
  lastLayout->addWidget(text(11.5, &Theme::fg3, qtext(lastActionCaption())));
  last_ = new ElidedText(Qt::ElideRight, 11.5, std::nullopt);
  last_->setFont(Fonts::monospaced(11.5));
  lastLayout->addWidget(last_, 1);
  layout->addWidget(lastRow_);

  auto footer = new QWidget;
  auto footerRow = row(footer, 12);
  // Three labels match the most that cardFooter() returns: branch, model and tokens. refresh()
  // fills them by index, so a fourth text would need a fourth label here.
  for (int i = 0; i < 3; ++i) {
    footer_.push_back(text(11, &Theme::fg3));
    footerRow->addWidget(footer_.back());
  }
  footerRow->addStretch(1);
  layout->addWidget(footer);
  return owner;
}

void TerminalCard::setRunning(const RunningSession& running) {
  // refresh() reads running_, so the new value has to be stored first.
  running_ = running;
  refresh();
}

void TerminalCard::refresh() {
  const SessionItem& session = running_.session;
  auto metrics = entry(parts_.details.metrics(), session.id);
  auto tty = parts_.session.localTTY(session);
  // The windows are keyed by the local device. Without one there is no window to look up, and the
  // where line leaves out tab and display.
  auto window = tty ? entry(parts_.session.windows(), *tty) : std::nullopt;
  // Git state is stored by project path, so the cards of sessions in one project show the same
  // value.
  auto git = entry(parts_.details.git(), running_.item.path);
  auto last = entry(parts_.session.lastActions(), session.id);

  glyph_->setKind(sessionGlyph(session.state));
  name_->setFullText(qtext(running_.item.name));
  // The sessions of one project show the same name: a screen reader tells their jumps apart by the state the glyph
  // shows, "Jump to Terminal, project alpha, needs approval".
  nameForReaders(terminal_,
                 ofItem(qtext("Zum Terminal springen", "Jump to Terminal"), qtext("Projekt", "project"),
                        name_->fullText() + QStringLiteral(", ") + qtext(label(displayState(session.state)))));
  where_->setText(qtext(terminalWhereText(window, parts_.arrangement.screens(), session.tty)));
  showUptime();
  // A session without metrics and one whose metrics lack a percentage look the same: an empty bar
  // and a dash.
  ContextLook context = contextLook(metrics ? metrics->contextPercent : std::nullopt);
  bar_->setLook(context.fraction, context.barColor);
  percent_->setText(qtext(context.percent));
  percent_->setColor(context.textColor);
  git_->setFullText(qtext(gitText(git)));
  wrapUp_->setVisible(context.offersWrapUp);
  lastRow_->setVisible(last.has_value());
  // The text is emptied along with hiding the row, so lastAction() holds no stale action.
  last_->setFullText(qtext(last.value_or("")));
  std::vector<std::string> texts = cardFooter(git, metrics);
  // Texts move up to the first free label: with no branch, the model stands in label 0 and the
  // tokens in label 1, while label 2 is hidden and emptied.
  for (std::size_t i = 0; i < footer_.size(); ++i) {
    footer_[i]->setVisible(i < texts.size());
    footer_[i]->setText(i < texts.size() ? qtext(texts[i]) : QString());
  }
}

void TerminalCard::showUptime() {
  // A session without a start time leaves `started` empty, and Fmt::duration receives that empty
  // value.
  std::optional<Fmt::Time> started;
  if (running_.session.started) started = *running_.session.started;
  uptime_->setFullText(qtext(Fmt::duration(started, parts_.view.now())));
}

std::vector<QString> TerminalCard::footer() const {
  std::vector<QString> shown;
  // isHidden() reports the label's own flag, set by refresh(). isVisible() would be false for
  // every label while the card itself is not on screen.
  for (TextLabel* label : footer_)
    if (!label->isHidden()) shown.push_back(label->text());
  return shown;
}

void TerminalCard::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(rect()), cardRadius, t.card);
  Shapes::strokeRoundedInside(painter, QRectF(rect()), cardRadius, t.line, 0.5);
}

}  // namespace murvo
