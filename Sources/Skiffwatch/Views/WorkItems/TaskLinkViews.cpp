#include "Skiffwatch/Views/WorkItems/TaskLinkViews.hpp"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include "Base/Text.hpp"

#include "Skiffwatch/Views/Controls/FlowLayout.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/ItemControls.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

constexpr qreal chipSymbolSize = 9.5;
constexpr qreal chipTextSize = 11;
constexpr int chipPadding = 7;
constexpr int chipGap = 4;
constexpr qreal chipRadius = 5;
constexpr int chipSpacing = 4;
constexpr std::size_t keptWidths = 16;

int heightOf(const QTextDocument& document) { return qCeil(document.size().height()); }

// The characters (as the user sees them) from the start to the end of line `line` (from 1) of a laid-out document.
std::size_t charactersThroughLine(const QTextDocument& document, int line) {
  QString plain = document.toPlainText();
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    if (line <= layout->lineCount()) {
      QTextLine last = layout->lineAt(line - 1);
      plain.truncate(block.position() + last.textStart() + last.textLength());
      break;
    }
    line -= layout->lineCount();
  }
  return Text::length(plain.toStdString());
}

// The most characters below `tooMany` for which `fits` holds, none when it holds for none (a longer text fits
// less). The answer lies near `guess`, so the search goes out from there in growing steps, then halves what is left.
std::size_t mostFitting(std::size_t guess, std::size_t tooMany, const std::function<bool(std::size_t)>& fits) {
  std::size_t fitting = 0;
  auto probe = [&](std::size_t count) {
    bool fit = fits(count);
    (fit ? fitting : tooMany) = count;
    return fit;
  };
  if (tooMany > 1) {
    std::size_t start = std::clamp<std::size_t>(guess, 1, tooMany - 1);
    bool upward = probe(start);
    for (std::size_t step = 1; upward ? start + step < tooMany : step < start; step *= 2)
      if (probe(upward ? start + step : start - step) != upward) break;
  }
  while (tooMany - fitting > 1) probe(fitting + (tooMany - fitting) / 2);
  return fitting;
}

}  // namespace

std::unique_ptr<QTextDocument> laidOutRichText(const QString& html, const QFont& font, int width) {
  auto document = std::make_unique<QTextDocument>();
  document->setDocumentMargin(0);
  document->setDefaultFont(font);
  document->setHtml(html);
  document->setTextWidth(width);
  document->size();  // lays it out
  return document;
}

int lineCount(const QTextDocument& document) {
  int lines = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) lines += block.layout()->lineCount();
  return lines;
}

void TaskLinkActions::run(const Outcome& outcome, Workspace& workspace) {
  switch (outcome.kind) {
    case Outcome::Kind::open:
      workspace.open(outcome.value);
      break;
    case Outcome::Kind::copy:
      workspace.copyText(outcome.value);
      break;
    case Outcome::Kind::nothing:
      break;
  }
}

LinkedTextView::LinkedTextView(const std::string& text, std::optional<std::string> base, qreal size, QWidget* parent,
                               Workspace& workspace)
    : WrappingLabel({}, std::nullopt, parent), size_(size), workspace_(workspace) {
  setOpenExternalLinks(false);
  setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  setFont(Fonts::system(size));
  connect(this, &QLabel::linkActivated, this, &LinkedTextView::activate);
  setText(text, std::move(base));
}

void LinkedTextView::setText(const std::string& text, std::optional<std::string> base) {
  if (text == text_ && base == base_ && !QLabel::text().isEmpty()) return;
  text_ = text;
  base_ = std::move(base);
  render();
}

void LinkedTextView::setLineLimit(std::optional<int> limit) {
  if (limit == limit_) return;
  limit_ = limit;
  render();
}

void LinkedTextView::setLook(std::optional<ThemeColor> color, QFont::Weight weight, bool struckThrough) {
  setColor(color);
  QFont look = Fonts::system(size_, weight);
  look.setStrikeOut(struckThrough);
  setFont(look);
}

void LinkedTextView::activate(const QString& url) {
  TaskLinkActions::run(TaskLinkActions::forUrl(url.toStdString(), base_), workspace_);
}

QString LinkedTextView::shownText() const {
  return laidOutRichText(QLabel::text(), font(), contentsRect().width())->toPlainText();
}

// The colours of links and code are part of the rich text, so a scheme change renders it again; a new font
// changes where the lines break.
void LinkedTextView::changeEvent(QEvent* event) {
  WrappingLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) fontLine_.reset();
  if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) && !rendering_) render();
}

void LinkedTextView::resizeEvent(QResizeEvent* event) {
  WrappingLabel::resizeEvent(event);
  if (limit_ && !text_.empty()) {
    rendering_ = true;
    QLabel::setText(shownAt(contentsRect().width()).html);
    rendering_ = false;
  }
}

// Rich text keeps a text document in the label; cards hold several lines that are empty most of the time, and an
// empty line is plain text, which keeps none. A view that has not had its size yet shows the whole text: what fits
// into its lines is worked out once its size comes, with the resize that every widget has before it is first shown.
void LinkedTextView::render() {
  shownAt_.clear();
  heightAt_.clear();
  wholeHtml_.reset();
  rendering_ = true;
  setTextFormat(text_.empty() ? Qt::PlainText : Qt::RichText);
  if (text_.empty()) QLabel::setText(QString());
  else if (limit_ && testAttribute(Qt::WA_PendingResizeEvent)) QLabel::setText(wholeHtml());
  else QLabel::setText(shownAt(contentsRect().width()).html);
  rendering_ = false;
  updateGeometry();
}

const LinkedTextView::Shown& LinkedTextView::shownAt(int width) const {
  if (auto known = shownAt_.find(width); known != shownAt_.end()) return known->second;
  if (shownAt_.size() >= keptWidths) shownAt_.clear();
  return shownAt_[width] = shownFor(width);
}

const QString& LinkedTextView::wholeHtml() const {
  if (!wholeHtml_)
    wholeHtml_ = QString::fromStdString(linkedTextHtml(TaskLinkParser::parse(text_, base_), size_, Theme::of(this)));
  return *wholeHtml_;
}

// The height comes from the layout that found the text fitting, so the chosen text is not laid out again.
LinkedTextView::Shown LinkedTextView::shownFor(int width) const {
  Shown whole{wholeHtml()};
  if (!limit_) return whole;
  auto document = laidOutRichText(whole.html, font(), width);
  whole.height = heightOf(*document);
  if (width <= 0 || lineCount(*document) <= *limit_) return whole;

  const Theme& theme = Theme::of(this);
  const LinkedText parsed = TaskLinkParser::parse(text_, base_);
  auto html = [&](const LinkedText& text) { return QString::fromStdString(linkedTextHtml(text, size_, theme)); };
  std::optional<int> fittingHeight;
  auto fits = [&](std::size_t count) {
    auto trial = laidOutRichText(html(shownPrefix(parsed, count, "\u2026")), font(), width);
    if (lineCount(*trial) > *limit_) return false;
    fittingHeight = heightOf(*trial);
    return true;
  };
  std::size_t count = mostFitting(charactersThroughLine(*document, *limit_), Text::length(parsed.plain()), fits);
  Shown cut{html(shownPrefix(parsed, count, "\u2026"))};
  cut.height = fittingHeight ? *fittingHeight : heightOf(*laidOutRichText(cut.html, font(), width));
  return cut;
}

int LinkedTextView::heightForWidth(int width) const {
  if (!limit_) return WrappingLabel::heightForWidth(width);
  QMargins margins = contentsMargins();
  return heightAt(width - margins.left() - margins.right()) + margins.top() + margins.bottom();
}

// Layouts ask for the height at many widths that the view never gets; only the width it shows at needs the cut.
int LinkedTextView::heightAt(int width) const {
  if (auto shown = shownAt_.find(width); shown != shownAt_.end()) return shown->second.height;
  if (auto known = heightAt_.find(width); known != heightAt_.end()) return known->second;
  std::optional<int> height = heightFromWholeText(width);
  if (!height) return shownAt(width).height;
  if (heightAt_.size() >= keptWidths) heightAt_.clear();
  return heightAt_[width] = *height;
}

// The height found from the whole text's layout alone: the whole text's where it fits into the line limit. Where
// it does not, the text cut to fit has just as many lines (one character more would take one line more). Its
// lines but the last are the whole text's, and its last line holds characters of the whole text's next two lines
// and the "…". When each of the whole text's lines up to the one after the limit is as high as a line of the view's
// font alone, and the font has the "…", the cut's lines are too, and the cut ends where the whole text's line at
// the limit ends. None otherwise.
std::optional<int> LinkedTextView::heightFromWholeText(int width) const {
  auto document = laidOutRichText(wholeHtml(), font(), width);
  if (width <= 0 || lineCount(*document) <= *limit_) return heightOf(*document);
  if (!fontLine_) {
    bool ellipsis = QFontMetricsF(font()).inFont(QChar(0x2026));
    fontLine_ =
        ellipsis ? laidOutRichText(QStringLiteral("\u2026"), font(), -1)->begin().layout()->lineAt(0).height() : 0;
  }
  if (*fontLine_ == 0) return std::nullopt;
  const qreal fontLine = *fontLine_;
  std::optional<qreal> cutEnd;
  int lines = 0;
  for (QTextBlock block = document->begin(); block.isValid() && lines <= *limit_; block = block.next()) {
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount() && lines <= *limit_; ++i) {
      QTextLine line = layout->lineAt(i);
      if (line.height() != fontLine) return std::nullopt;
      if (++lines == *limit_) cutEnd = layout->position().y() + line.y() + line.height();
    }
  }
  if (!cutEnd) return std::nullopt;
  return qCeil(*cutEnd);
}

bool LinkedTextView::linkAt(const QPoint& point) const {
  QRect inner = contentsRect();
  auto document = laidOutRichText(QLabel::text(), font(), inner.width());
  return !document->documentLayout()->anchorAt(point - inner.topLeft()).isEmpty();
}

// A press or release beside the links is left to the widget below (a card folds its texts on a click).
void LinkedTextView::mousePressEvent(QMouseEvent* event) {
  if (!linkAt(event->position().toPoint())) return event->ignore();
  WrappingLabel::mousePressEvent(event);
}

void LinkedTextView::mouseReleaseEvent(QMouseEvent* event) {
  if (!linkAt(event->position().toPoint())) return event->ignore();
  WrappingLabel::mouseReleaseEvent(event);
}

LinkChip::LinkChip(TaskLink link, std::optional<std::string> base, QWidget* parent, Workspace& workspace)
    : FlatButton([this] { perform(); }, parent), link_(std::move(link)), base_(std::move(base)), workspace_(workspace) {
  ChipLook look = chipLook(link_);
  setToolTip(qtext(look.help));
  setText(qtext(look.label));
  setFont(look.monospaced ? Fonts::monospaced(chipTextSize) : Fonts::system(chipTextSize));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

void LinkChip::perform() {
  TaskLinkActions::run(TaskLinkActions::forLink(link_, base_), workspace_);
  if (link_.kind == TaskLink::Kind::command) flashCopied();
}

// A second copy within the flash schedules another reset; the first one already ends the flash.
void LinkChip::flashCopied() {
  copied_ = true;
  update();
  QTimer::singleShot(flashMs, this, [this] {
    copied_ = false;
    update();
  });
}

QMenu* LinkChip::makeMenu(QWidget* parent) {
  auto menu = new QMenu(parent);
  for (const ChipMenuEntry& entry : chipMenu(link_.kind)) {
    QAction* action = menu->addAction(qtext(entry.title));
    connect(action, &QAction::triggered, this, [this, entry] {
      switch (entry.action) {
        case ChipMenuEntry::Action::perform:
          TaskLinkActions::run(TaskLinkActions::forLink(link_, base_), workspace_);
          break;
        case ChipMenuEntry::Action::copy:
          workspace_.copyText(link_.target);
          break;
        case ChipMenuEntry::Action::reveal:
          workspace_.reveal(link_.target);
          break;
      }
      if (entry.flashes) flashCopied();
    });
  }
  return menu;
}

void LinkChip::contextMenuEvent(QContextMenuEvent* event) { popUp(makeMenu(this), event->globalPos()); }

QSize LinkChip::sizeHint() const {
  int width = qCeil(Symbols::extent(chipSymbolSize) + chipGap + QFontMetricsF(font()).horizontalAdvance(text())) +
              2 * chipPadding;
  return {qMin(width, maxWidth), height};
}

void LinkChip::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  Shapes::fillRounded(painter, QRectF(rect()), chipRadius, hovered() ? t.fillH : t.fill);
  ChipLook look = chipLook(link_);
  QColor color = t.*look.color;
  qreal symbol = Symbols::extent(chipSymbolSize);
  QRectF inner = QRectF(rect()).adjusted(chipPadding, 0, -chipPadding, 0);
  Symbols::draw(painter, QRectF(inner.left(), (height - symbol) / 2, symbol, symbol),
                copied_ ? "checkmark" : look.symbol, chipSymbolSize, color);
  inner.setLeft(inner.left() + symbol + chipGap);
  QString label = copied_ ? QString::fromStdString(L("Kopiert", "Copied")) : text();
  painter.setFont(font());
  painter.setPen(color);
  painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font()).elidedText(label, Qt::ElideMiddle, inner.width()));
}

TaskLinkChips::TaskLinkChips(QWidget* parent, Workspace& workspace) : QWidget(parent), workspace_(workspace) {
  new FlowLayout(chipSpacing, true, this);
  setVisible(false);
}

void TaskLinkChips::setLinks(const std::vector<TaskLink>& links, const std::optional<std::string>& base) {
  if (links == links_ && base == base_) return;
  links_ = links;
  base_ = base;
  for (LinkChip* chip : chips()) delete chip;
  for (const TaskLink& link : links_) layout()->addWidget(new LinkChip(link, base_, this, workspace_));
  setVisible(!links_.empty());
  updateGeometry();
}

std::vector<LinkChip*> TaskLinkChips::chips() const {
  auto found = findChildren<LinkChip*>(QString(), Qt::FindDirectChildrenOnly);
  return {found.begin(), found.end()};
}

}  // namespace murvo
