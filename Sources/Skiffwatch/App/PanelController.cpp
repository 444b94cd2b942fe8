#include "Skiffwatch/App/PanelController.hpp"

#include <cstdlib>

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "Skiffwatch/App/WayfellPanel.hpp"
#include "Skiffwatch/App/WindowHints.hpp"
#include "Skiffwatch/Model/AppModel.hpp"

namespace murvo {

namespace {

const char* const wideFrameKey = "wayfellWideFrame";
const char* const frameRepairedKey = "wayfellFrameFix2";
const char* const legacyFrameKey = "SkiffwatchPanel";
constexpr int animationMs = 220;

bool snapshotMode() { return std::getenv("WAYFELL_SNAPSHOT") != nullptr; }

std::optional<QRectF> rectangle(const QVariant& value) {
  if (value.typeId() != QMetaType::QRect && value.typeId() != QMetaType::QRectF) return std::nullopt;
  QRectF rect = value.toRectF();
  if (!rect.isValid()) return std::nullopt;
  return rect;
}

QRect pixels(const QRectF& frame) { return frame.toRect(); }

}  // namespace

PanelController::PanelController(AppModel& model, QSettings& settings, QWidget* content,
                                 std::function<QWidget*()> flyoutContent, QObject* parent)
    : QObject(parent), model_(model), settings_(settings), panel_(new WayfellPanel(content)),
      makeFlyoutContent_(std::move(flyoutContent)) {
  repairSavedFrameOnce();
  placeFirstFrame();
  connect(panel_, &WayfellPanel::moved, this, [this] {
    rememberWideFrame();
    publishDockingSide();
    updateFlyout();
  });
  connect(panel_, &WayfellPanel::resized, this, [this] { rememberWideFrame(); });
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

void PanelController::placeFirstFrame() {
  if (auto saved = savedWideFrame()) return panel_->setGeometry(pixels(*saved));
  if (auto legacy = rectangle(settings_.value(legacyFrameKey))) return panel_->setGeometry(pixels(*legacy));
  panel_->setGeometry(pixels(PanelGeometry::firstStartFrame(screenLayout())));
}

void PanelController::setFrame(const QRectF& frame, bool animated, std::function<void()> done) {
  if (animation_) animation_->stop();  // a change of mode during the last one's animation takes over
  if (!animated || !panel_->isVisible()) {
    panel_->setGeometry(pixels(frame));
    return done();
  }
  animation_ = new QPropertyAnimation(panel_, "geometry", this);
  animation_->setDuration(animationMs);
  animation_->setEndValue(pixels(frame));
  connect(animation_, &QPropertyAnimation::finished, this, std::move(done));
  animation_->start(QAbstractAnimation::DeleteWhenStopped);
}

bool PanelController::animating() const {
  return animation_ && animation_->state() == QAbstractAnimation::Running;
}

void PanelController::publishDockingSide() {
  bool left = PanelGeometry::nearLeftEdge(panel_->geometry(), screenLayout());
  if (left != model_.dockedLeft()) model_.setDockedLeft(left);
}

void PanelController::applyMode(bool animated) {
  ScreenLayout screens = screenLayout();
  QRectF current = panel_->geometry();
  bool left = PanelGeometry::nearLeftEdge(current, screens);
  bool wide = model_.mode() == PanelMode::wide;
  QRectF next;
  if (wide) {
    QSizeF size = PanelGeometry::wideDefault;
    if (auto saved = savedWideFrame()) size = saved->size();
    if (auto fixed = snapshotSize()) size = *fixed;
    next = PanelGeometry::wideFrame(current, left, size);
  } else {
    next = PanelGeometry::narrowFrame(current, left, narrowHeight());
  }
  // Qt grows a window to a larger minimum at once: the wide minimum comes only with the wide frame, and no frame
  // of the change is remembered as the wide panel's.
  wideLayout_ = false;
  panel_->setMinimumSize(PanelGeometry::narrowMinimum.toSize());
  setFrame(PanelGeometry::clamped(next, screens), animated, [this, wide] {
    if (model_.mode() == PanelMode::narrow) return fitNarrowHeight();  // the content may have changed meanwhile
    if (!wide) return;
    panel_->setMinimumSize(PanelGeometry::wideMinimum.toSize());
    wideLayout_ = true;
    rememberWideFrame();
  });
  modeApplied_ = true;
  publishDockingSide();
}

double PanelController::narrowHeight() const {
  QWidget* content = panel_->content();
  content->adjustSize();
  double fitting = content->sizeHint().height();
  QScreen* screen = panel_->screen() ? panel_->screen() : QGuiApplication::primaryScreen();
  return PanelGeometry::narrowHeight(fitting, screen ? std::optional<QRectF>(screen->availableGeometry()) : std::nullopt);
}

void PanelController::fitNarrowHeight() {
  // During the change of mode the frame is the animation's: a refit would jump the strip to its momentary left
  // edge. The animation's end refits.
  if (model_.mode() != PanelMode::narrow || animating()) return;
  double height = narrowHeight();
  QRectF current = panel_->geometry();
  if (std::abs(height - current.height()) <= PanelGeometry::narrowRefitThreshold) return;
  panel_->setGeometry(pixels({current.left(), current.top(), PanelGeometry::narrowWidth, height}));
}

void PanelController::rememberWideFrame() {
  if (!modeApplied_ || model_.mode() != PanelMode::wide || !wideLayout_ || snapshotMode()) return;
  if (panel_->width() <= PanelGeometry::minimumSavedWidth) return;
  settings_.setValue(wideFrameKey, panel_->geometry());
}

void PanelController::updateFlyout() {
  bool wanted = model_.mode() == PanelMode::narrow && model_.flyout() && panel_->isVisible();
  if (!wanted) {
    if (flyout_) flyout_->hide();
    return;
  }
  if (!flyout_) {
    // A tool window of the panel's: it stays above the panel and goes with it.
    flyout_ = new QWidget(panel_, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    flyout_->setAttribute(Qt::WA_ShowWithoutActivating);
    flyout_->setWindowTitle(QStringLiteral("Murvo Flyout"));
    auto* layout = new QVBoxLayout(flyout_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeFlyoutContent_());
    flyout_->resize(PanelGeometry::flyoutSizeAtCreation.toSize());
  }
  flyout_->layout()->activate();
  QSizeF size = flyout_->sizeHint();
  QRectF frame = PanelGeometry::flyoutFrame(panel_->geometry(), model_.dockedLeft(), model_.flyoutAnchor.y, size,
                                            screenLayout());
  flyout_->setGeometry(pixels(frame));
  // The card's corners are round; without a compositor only a mask lets the desktop show there.
  flyout_->setMask(WayfellPanel::roundedMask(flyout_->size(), PanelGeometry::cornerRadius));
  flyout_->show();
  flyout_->raise();
  floatOnAllDesktops(*flyout_);
}

void PanelController::showPanel() {
  // A panel unmapped from outside (by another program or the window manager) counts as hidden.
  QWindow* window = panel_->windowHandle();
  if (panel_->isVisible() && window && !window->isExposed()) panel_->hide();
  panel_->showWithoutActivating();
}

void PanelController::togglePanel() {
  if (panel_->isVisible()) {
    panel_->hide();
    updateFlyout();
  } else {
    showPanel();
  }
}

std::optional<QRectF> PanelController::visibleFrame() const {
  if (!panel_->isVisible()) return std::nullopt;
  return QRectF(panel_->geometry());
}

void PanelController::resizeKeepingTopLeft(const QSizeF& size) {
  panel_->setGeometry(QRect(panel_->geometry().topLeft(), size.toSize()));
}

}  // namespace murvo
