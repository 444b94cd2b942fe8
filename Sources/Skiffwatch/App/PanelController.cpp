#include "Skiffwatch/App/PanelController.hpp"

#include <cstdlib>
#include <utility>

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "Platform/WindowHints.hpp"
#include "Skiffwatch/App/WayfellPanel.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Views/Controls/LanguageHost.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "Skiffwatch/Views/Wide/WideControls.hpp"

namespace murvo {

namespace {

const char* const wideFrameKey = "wayfellWideFrame";
const char* const frameRepairedKey = "wayfellFrameFix2";
const char* const legacyFrameKey = "SkiffwatchPanel";
constexpr int animationMs = 220;
constexpr double toastCornerRadius = 9;

bool snapshotMode() { return std::getenv("WAYFELL_SNAPSHOT") != nullptr; }

std::optional<QRectF> rectangle(const QVariant& value) {
  if (value.typeId() != QMetaType::QRect && value.typeId() != QMetaType::QRectF) return std::nullopt;
  QRectF rect = value.toRectF();
  if (!rect.isValid()) return std::nullopt;
  return rect;
}

QRect pixels(const QRectF& frame) { return frame.toRect(); }

// The size a widget asks for: as wide as its hint, and as high as it needs at that width.
QSizeF fittingSize(const QWidget& content) {
  QSize hint = content.sizeHint();
  if (content.hasHeightForWidth()) hint.setHeight(content.heightForWidth(hint.width()));
  return hint;
}

// A tool window of the panel's, shown without taking the focus, for content laid out edge to edge: it stays above
// the panel and goes with it.
QWidget* besideTheStrip(QWidget* panel, const QString& title) {
  auto* window = new QWidget(panel, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  window->setAttribute(Qt::WA_ShowWithoutActivating);
  window->setWindowTitle(title);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  return window;
}

// Shows a window made by `besideTheStrip` in front at `frame`. Its corners are round; without a compositor only a
// mask lets the desktop show there.
void showAt(QWidget& window, const QRectF& frame, double cornerRadius) {
  window.setGeometry(pixels(frame));
  window.setMask(WayfellPanel::roundedMask(window.size(), cornerRadius));
  window.show();
  window.raise();
  floatOnAllDesktops(window.windowHandle());
}

}  // namespace

PanelController::PanelController(AppModel& model, QSettings& settings, QWidget* content,
                                 std::function<QWidget*()> flyoutContent, QObject* parent)
    : QObject(parent),
      model_(model),
      settings_(settings),
      panel_(new WayfellPanel(content)),
      makeFlyoutContent_(std::move(flyoutContent)) {
  repairSavedFrameOnce();
  placeFirstFrame();
  connect(panel_, &WayfellPanel::moved, this, [this] {
    // Where the window manager pushes the panel while the displays change is nobody's choice of side.
    if (!unplacedFrame_ && !displaysChanging()) {
      rememberWideFrame();
      publishDockingSide();
    }
    updateFlyout();
    updateStripToast();
  });
  connect(panel_, &WayfellPanel::resized, this, [this] {
    rememberWideFrame();
    updateStripToast();
  });
  panel_->installEventFilter(this);
  watchDisplays();
}

PanelController::~PanelController() { delete panel_; }

ScreenLayout PanelController::screenLayout() {
  ScreenLayout layout;
  for (QScreen* screen : QGuiApplication::screens())
    layout.screens.push_back({screen->geometry(), screen->availableGeometry()});
  if (QScreen* primary = QGuiApplication::primaryScreen())
    layout.main = ScreenArea{primary->geometry(), primary->availableGeometry()};
  return layout;
}

std::optional<QSizeF> PanelController::snapshotSize() {
  const char* value = std::getenv("WAYFELL_SNAPSHOT_SIZE");
  return PanelGeometry::parseSnapshotSize(value ? std::optional<std::string>(value) : std::nullopt);
}

std::optional<QRectF> PanelController::savedWideFrame() const { return rectangle(settings_.value(wideFrameKey)); }

void PanelController::repairSavedFrameOnce() {
  if (settings_.value(frameRepairedKey).toBool()) return;
  settings_.setValue(frameRepairedKey, true);
  std::optional<QRectF> saved = savedWideFrame();
  if (!saved) return;
  if (auto repaired = PanelGeometry::repairedWideFrame(*saved, screenLayout()))
    settings_.setValue(wideFrameKey, pixels(*repaired));
}

QRectF PanelController::firstFrame(const QSettings& settings) {
  if (auto saved = rectangle(settings.value(wideFrameKey))) return *saved;
  if (auto legacy = rectangle(settings.value(legacyFrameKey))) return *legacy;
  return PanelGeometry::firstStartFrame(screenLayout());
}

void PanelController::placeFirstFrame() { panel_->setGeometry(pixels(firstFrame(settings_))); }

void PanelController::setFrame(const QRectF& frame, bool animated, std::function<void()> done) {
  if (animation_) animation_->stop();  // a change of mode during the last one's animation takes over
  if (displaysChanging()) rest(frame);
  if (!animated || !panel_->isVisible()) {
    place(frame);
    return done();
  }
  animation_ = new QPropertyAnimation(panel_, "geometry", this);
  animation_->setDuration(animationMs);
  animation_->setEndValue(pixels(frame));
  connect(animation_, &QPropertyAnimation::finished, this, std::move(done));
  animation_->start(QAbstractAnimation::DeleteWhenStopped);
}

QRectF PanelController::frame() const { return unplacedFrame_.value_or(QRectF(panel_->geometry())); }

void PanelController::place(const QRectF& frame) {
  if (unplacedFrame_) unplacedFrame_ = frame;
  panel_->setGeometry(pixels(frame));
}

void PanelController::placed() {
  QWindow* window = panel_->windowHandle();
  if (!unplacedFrame_ || !window || !window->isExposed()) return;
  QRectF wanted = *std::exchange(unplacedFrame_, std::nullopt);
  panel_->setGeometry(pixels(wanted));
  publishDockingSide();
}

void PanelController::publishDockingSide() {
  bool left = PanelGeometry::nearLeftEdge(frame(), screenLayout());
  if (left != model_.panel().dockedLeft()) model_.panel().setDockedLeft(left);
}

void PanelController::applyMode(bool animated) {
  ScreenLayout screens = screenLayout();
  QRectF current = frame();
  bool left = PanelGeometry::nearLeftEdge(current, screens);
  bool wide = model_.panel().mode() == PanelMode::wide;
  QRectF next;
  if (wide) {
    QSizeF size = PanelGeometry::wideDefault;
    if (auto saved = savedWideFrame()) size = saved->size();
    if (auto fixed = snapshotSize()) size = *fixed;
    next = PanelGeometry::wideFrame(current, left, size);
  } else {
    next = PanelGeometry::narrowFrame(current, left, narrowHeight());
  }
  // Qt grows a window to a larger minimum at once: the wide minimum comes only with the wide frame.
  laidOut_.reset();
  panel_->setMinimumSize(PanelGeometry::narrowMinimum.toSize());
  updateStripToast();
  setFrame(PanelGeometry::fitted(next, screens), animated, [this, wide] {
    laidOut_ = wide ? PanelMode::wide : PanelMode::narrow;
    updateStripToast();
    if (!wide) return fitNarrowHeight();  // the content may have changed meanwhile
    panel_->setMinimumSize(PanelGeometry::wideMinimum.toSize());
    rememberWideFrame();
  });
  publishDockingSide();
}

double PanelController::narrowHeight() const {
  double fitting = fittingSize(*panel_->content()).height();
  QScreen* screen = panel_->screen() ? panel_->screen() : QGuiApplication::primaryScreen();
  return PanelGeometry::narrowHeight(fitting,
                                     screen ? std::optional<QRectF>(screen->availableGeometry()) : std::nullopt);
}

void PanelController::fitNarrowHeight() {
  // During the change of mode the frame is the wide panel's or the animation's: a refit would put the strip at
  // their momentary left edge. The change's end refits.
  if (laidOut_ != PanelMode::narrow) return;
  double height = narrowHeight();
  QRectF current = frame();
  if (std::abs(height - current.height()) <= PanelGeometry::narrowRefitThreshold) return;
  // Kept on the display: a strip that grew past its bottom edge would hide the toolbar there.
  QRectF fitted(current.left(), current.top(), PanelGeometry::narrowWidth, height);
  place(PanelGeometry::clamped(fitted, screenLayout()));
}

void PanelController::rememberWideFrame() {
  if (model_.panel().mode() != PanelMode::wide || laidOut_ != PanelMode::wide || unplacedFrame_ || snapshotMode() ||
      displaysChanging())
    return;
  if (panel_->width() <= PanelGeometry::minimumSavedWidth) return;
  settings_.setValue(wideFrameKey, panel_->geometry());
}

void PanelController::updateFlyout() {
  bool wanted = model_.panel().mode() == PanelMode::narrow && model_.panel().flyout() && panel_->isVisible();
  if (!wanted) {
    if (flyout_) flyout_->hide();
    return;
  }
  if (!flyout_) {
    flyout_ = besideTheStrip(panel_, QStringLiteral("Murvo Flyout"));
    flyout_->setAttribute(Qt::WA_AlwaysShowToolTips);
    auto* content = new LanguageHost(model_.panel().context(), makeFlyoutContent_);
    connect(content, &LanguageHost::remade, this, [this] { updateFlyout(); });
    flyoutContent_ = content;
    flyout_->layout()->addWidget(flyoutContent_);
    flyout_->resize(PanelGeometry::flyoutSizeAtCreation.toSize());
    flyout_->installEventFilter(this);
  }
  // The content's own hint: the window's layout may still hold the last content's while the window is hidden.
  QSizeF size = fittingSize(*flyoutContent_);
  QRectF beside = PanelGeometry::flyoutFrame(frame(), model_.panel().dockedLeft(), model_.panel().flyoutAnchor.y, size,
                                             screenLayout());
  showAt(*flyout_, beside, PanelGeometry::cornerRadius);
}

void PanelController::updateStripToast() {
  const std::optional<std::string>& text = model_.panel().toast();
  bool wanted =
      text && model_.panel().mode() == PanelMode::narrow && laidOut_ == PanelMode::narrow && panel_->isVisible();
  if (!wanted) {
    if (stripToast_) stripToast_->hide();
    return;
  }
  if (!stripToast_) {
    stripToast_ = besideTheStrip(panel_, QStringLiteral("Murvo Toast"));
    stripToast_->setAttribute(Qt::WA_TransparentForMouseEvents);
    stripToastView_ = new ToastView;
    stripToast_->layout()->addWidget(new Themed(stripToastView_));
  }
  stripToastView_->setText(text, false);
  double width = PanelGeometry::stripToastWidth;
  QSizeF size(width, stripToastView_->heightForWidth(static_cast<int>(width)));
  showAt(*stripToast_, PanelGeometry::stripToastFrame(frame(), model_.panel().dockedLeft(), size, screenLayout()),
         toastCornerRadius);
}

bool PanelController::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && unplacedFrame_ && watched == panel_->windowHandle())
    QTimer::singleShot(0, this, [this] { placed(); });
  if (event->type() == QEvent::LayoutRequest) {
    if (watched == panel_) QTimer::singleShot(0, this, [this] { fitNarrowHeight(); });
    if (watched == flyout_) QTimer::singleShot(0, this, [this] { updateFlyout(); });
  }
  return QObject::eventFilter(watched, event);
}

void PanelController::showPanel() {
  // Minimised from outside (a window manager's key): shown again, it would be mapped minimised. Leaving that state
  // has the manager map it as it was (above others, on every desktop); unmapped and mapped anew it may not be.
  if (panel_->isMinimized()) return panel_->setWindowState(panel_->windowState() & ~Qt::WindowMinimized);
  // A panel unmapped from outside (by another program or the window manager) counts as hidden.
  QWindow* window = panel_->windowHandle();
  if (panel_->isVisible() && window && !window->isExposed()) panel_->hide();
  bool mapping = !panel_->isVisible();
  if (mapping) {
    unplacedFrame_ = panel_->geometry();
    panel_->winId();  // its window exists before it is shown, so that its exposure is heard of
    panel_->windowHandle()->installEventFilter(this);
  }
  panel_->showWithoutActivating();
  // Without a window manager (or offscreen) the panel may be exposed at once.
  if (mapping) QTimer::singleShot(0, this, [this] { placed(); });
}

bool PanelController::onScreen() const { return panel_->isVisible() && !panel_->isMinimized(); }

void PanelController::togglePanel() {
  if (onScreen()) {
    panel_->hide();
    updateFlyout();
  } else {
    showPanel();
  }
}

std::optional<QRectF> PanelController::visibleFrame() const {
  if (!panel_->isVisible()) return std::nullopt;
  return frame();
}

void PanelController::watchDisplays() {
  displays_ = screenLayout();
  displayWatch_ = std::make_unique<DisplayWatch>([this] { restingFrame_ = frame(); }, [this] { displaysChanged(); },
                                                 [this] { displaysChangeEnded(); });
}

bool PanelController::displaysChanging() const { return displayWatch_ && displayWatch_->changing(); }

void PanelController::rest(const QRectF& frame) {
  restingFrame_ = frame;
  displays_ = screenLayout();
}

// The window manager pushes the panel onto what each step of a change leaves of the displays, to no place of
// anybody's choice: each step places the panel from where it rests on the displays it rests on, which the
// manager's move is heard after. A step that leaves its monitor as it was brings it back to its place there.
void PanelController::displaysChanged() {
  place(PanelGeometry::replacedOnDisplays(restingFrame_, displays_, screenLayout()));
  publishDockingSide();
  fitNarrowHeight();
  updateFlyout();
}

// The change is over: the panel rests where it is shown, and the wide panel's frame is remembered.
void PanelController::displaysChangeEnded() {
  rest(frame());
  rememberWideFrame();
}

void PanelController::resizeKeepingTopLeft(const QSizeF& size) { place(QRectF(frame().topLeft(), size)); }

}  // namespace murvo
