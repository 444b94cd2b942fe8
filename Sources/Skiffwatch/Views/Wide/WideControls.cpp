#include "Skiffwatch/Views/Wide/WideControls.hpp"

#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "Skiffwatch/Model/PanelState.hpp"
#include "Skiffwatch/Views/Controls/Fonts.hpp"
#include "Skiffwatch/Views/Controls/ItemControls.hpp"
#include "Skiffwatch/Views/Controls/Labels.hpp"
#include "Skiffwatch/Views/Controls/Shapes.hpp"
#include "Skiffwatch/Views/Controls/Symbols.hpp"
#include "Skiffwatch/Views/Controls/ViewText.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

constexpr int segmentHeight = 22;
constexpr qreal barRadius = 7;
constexpr qreal segmentRadius = 5;
constexpr int labelGap = 5;
constexpr qreal smallestShrink = 0.8;

constexpr int searchHeight = 26;
constexpr qreal searchSymbolSize = 11;

constexpr int toastFadeMs = 150;

// The toast tells how what the user did went: a screen reader hears it as a notification as it shows.
QAccessibleInterface* toastFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("murvo::ToastView")) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
}

}  // namespace

SheetSegment::SheetSegment(Action action, QWidget* parent) : FlatButton(std::move(action), parent) {
  setFixedHeight(segmentHeight);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);  // the five share the bar's width equally
}

void SheetSegment::setLook(const SegmentLook& look) {
  look_ = look;
  setText(qtext(look.label));
  update();
}

QSize SheetSegment::sizeHint() const { return {60, segmentHeight}; }

// The label and the number are one row centred in the segment; when it is too wide, both shrink down to 0.8
// of their size, and a label too wide even then is cut short.
SheetSegment::Row SheetSegment::fittedRow() const {
  const QFont label = Fonts::system(11, look_.selected ? QFont::DemiBold : QFont::Normal);
  const QFont count = Fonts::system(10.5);
  Row row;
  row.count = look_.count ? QString::number(*look_.count) : QString();
  auto scaled = [](QFont font, qreal scale) {
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
  };
  auto widthAt = [&](qreal scale) {
    qreal w = QFontMetricsF(scaled(label, scale)).horizontalAdvance(text());
    if (!row.count.isEmpty()) w += labelGap + QFontMetricsF(scaled(count, scale)).horizontalAdvance(row.count);
    return w;
  };
  qreal available = width() - 4;
  qreal scale = std::clamp(available / std::max<qreal>(1, widthAt(1)), smallestShrink, 1.0);
  // Glyphs advance by whole pixels, so a font scaled down is not quite as much narrower: step on until it fits.
  while (scale > smallestShrink && widthAt(scale) > available) scale = std::max(smallestShrink, scale - 0.01);
  row.labelFont = scaled(label, scale);
  row.countFont = scaled(count, scale);
  qreal left = std::max<qreal>(2, (width() - widthAt(scale)) / 2);
  row.box = QRectF(left, 0, width() - 2 * left, height());
  // A label cut short leaves the gap and the count beside it free.
  qreal countWidth = row.count.isEmpty() ? 0 : labelGap + QFontMetricsF(row.countFont).horizontalAdvance(row.count);
  row.label = QFontMetricsF(row.labelFont).elidedText(text(), Qt::ElideRight, row.box.width() - countWidth);
  return row;
}

QString SheetSegment::shownLabel() const { return fittedRow().label; }

void SheetSegment::paintEvent(QPaintEvent*) {
  const Theme& t = Theme::of(this);
  QPainter painter(this);
  QRectF box(rect());
  if (look_.selected) {
    Shapes::fillRounded(painter, box.translated(0, 1), segmentRadius, QColor(0, 0, 0, qRound(0.08 * 255)));
    Shapes::fillRounded(painter, box, segmentRadius, t.card);
    Shapes::strokeRoundedInside(painter, box, segmentRadius, t.line, 0.5);
  }
  Row row = fittedRow();
  painter.setFont(row.labelFont);
  painter.setPen(look_.selected ? t.fg : t.fg2);
  painter.drawText(row.box, Qt::AlignLeft | Qt::AlignVCenter, row.label);
  if (row.count.isEmpty()) return;
  painter.setFont(row.countFont);
  painter.setPen(t.fg3);
  painter.drawText(row.box, Qt::AlignRight | Qt::AlignVCenter, row.count);
}

SheetPicker::SheetPicker(PanelState& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
  auto row = new QHBoxLayout(this);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(0);
  for (Sheet sheet : allSheets) {
    auto segment = new SheetSegment([this, sheet] { panel_.setSheet(sheet); });
    segments_.push_back(segment);
    row->addWidget(segment, 1);
  }
  connect(&panel_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    using enum ModelValue;
    if (value == sheet || value == items) refresh();
  });
  refresh();
}

void SheetPicker::refresh() {
  std::vector<SegmentLook> looks = sheetSegments(panel_.sheet(), claudeTerminalCount(panel_.context().items()));
  for (std::size_t i = 0; i < looks.size(); ++i) segments_[i]->setLook(looks[i]);
}

void SheetPicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(rect()), barRadius, Theme::of(this).fill);
}

SearchField::SearchField(PanelState& panel, QWidget* parent)
    : QWidget(parent),
      panel_(panel),
      field_(new PlainField(QString::fromStdString(L("Projekt suchen …", "Search projects …")), 12.5)) {
  setFixedHeight(searchHeight);
  auto row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(6);
  row->addWidget(new SymbolView("magnifyingglass", searchSymbolSize, &Theme::fg3), 0, Qt::AlignVCenter);
  field_->setObjectName(QStringLiteral("searchInput"));
  field_->setAttribute(Qt::WA_MacShowFocusRect, false);
  field_->installEventFilter(this);
  row->addWidget(field_, 1);
  auto clear = new IconButton(16, new SymbolView("xmark.circle.fill", searchSymbolSize, &Theme::fg3),
                              [this] { panel_.setSearchQuery({}); });
  clear->setBackground(std::nullopt);
  clear->setAccessibleName(qtext("Suche leeren", "Clear search"));
  clear_ = clear;
  row->addWidget(clear_, 0, Qt::AlignVCenter);

  connect(field_, &QLineEdit::textEdited, this,
          [this](const QString& text) { panel_.setSearchQuery(text.toStdString()); });
  connect(&panel_.context(), &ModelContext::changed, this, [this](ModelValue value) {
    if (value == ModelValue::searchQuery) refresh();
    if (value == ModelValue::searchVisible) followOpening();
  });
  refresh();
  followOpening();  // made as the search opens
}

// The typed text stays as it is while it equals the query; only a change from elsewhere replaces it.
void SearchField::refresh() {
  QString query = QString::fromStdString(panel_.searchQuery());
  if (field_->text() != query) field_->setText(query);
  clear_->setVisible(!query.isEmpty());
}

// Opening the search is the user's act (its button or Ctrl+F): the field takes the keyboard then, once shown, and
// not each time it shows again.
void SearchField::followOpening() {
  bool opened = panel_.searchVisible() && !open_;
  open_ = panel_.searchVisible();
  if (opened) QTimer::singleShot(0, field_, [field = field_] { field->setFocus(Qt::OtherFocusReason); });
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    panel_.setSearchQuery({});
    panel_.setSearchVisible(false);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void SearchField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Shapes::fillRounded(painter, QRectF(rect()), barRadius, Theme::of(this).fill);
}

// The rounded rectangle in `toast` behind the text.
class ToastView::Bubble : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    Shapes::fillRounded(painter, QRectF(rect()), 9, Theme::of(this).toast);
  }
};

// The toast's soft shadow and its fade in one effect. Each as an effect of its own, one on the bubble inside the
// other on the toast, the inner one would paint on the device the outer one is still painting on.
class ToastView::ShadowFade : public QGraphicsDropShadowEffect {
 public:
  explicit ShadowFade(QObject* parent) : QGraphicsDropShadowEffect(parent) {
    setColor(QColor(0, 0, 0, qRound(0.25 * 255)));
    setBlurRadius(20);
    setOffset(0, 6);
  }
  qreal opacity() const { return opacity_; }
  void setOpacity(qreal opacity) {
    opacity_ = opacity;
    update();
  }

 protected:
  void draw(QPainter* painter) override {
    painter->save();
    painter->setOpacity(painter->opacity() * opacity_);
    QGraphicsDropShadowEffect::draw(painter);
    painter->restore();
  }

 private:
  qreal opacity_ = 0;
};

ToastView::ToastView(QWidget* parent)
    : QWidget(parent),
      bubble_(new Bubble(this)),
      label_(new TextLabel({}, &Theme::onToast)),
      shadowFade_(new ShadowFade(this)),
      fade_(new QVariantAnimation(this)) {
  static const bool readable = (QAccessible::installFactory(toastFactory), true);
  (void)readable;
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(bubble_);
  auto inner = new QVBoxLayout(bubble_);
  inner->setContentsMargins(12, 9, 12, 9);
  label_->setFont(Fonts::system(12));
  label_->setWordWrap(true);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  inner->addWidget(label_);

  setGraphicsEffect(shadowFade_);
  fade_->setDuration(toastFadeMs);
  fade_->setEasingCurve(QEasingCurve::OutCubic);
  connect(fade_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { shadowFade_->setOpacity(value.toReal()); });
  connect(fade_, &QVariantAnimation::finished, this, [this] {
    if (!shown_) hide();
  });
  hide();
}

void ToastView::setText(const std::optional<std::string>& text, bool fade) {
  // Each outcome is told, also one that comes while the toast still shows (or fades) the one before, the same
  // text too: the user acted again. A toast not on screen is told as it shows.
  const bool showing = isVisible();
  if (text) {
    label_->setText(qtext(*text));
    nameForReaders(this, label_->text());
  }
  if (text && showing && QAccessible::isActive()) {
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
  }
  if (text.has_value() == shown_) return;
  shown_ = text.has_value();
  if (shown_) show();
  fade_->stop();
  qreal target = shown_ ? 1.0 : 0.0;
  if (!fade) {
    shadowFade_->setOpacity(target);
    setVisible(shown_);
    return;
  }
  fade_->setStartValue(shadowFade_->opacity());
  fade_->setEndValue(target);
  fade_->start();
}

QString ToastView::text() const { return shown_ ? label_->text() : QString(); }

int ToastView::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

}  // namespace murvo
