#pragma once
// The floating panel's life: built once with its first frame, laid out for the wide or the narrow mode,
// the strip kept as tall as its content, the wide frame remembered in the preferences (and repaired once),
// the docking side published to the model, and the flyout placed beside the strip.
#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSettings>

#include "Skiffwatch/App/PanelGeometry.hpp"

class QPropertyAnimation;
class QWidget;

namespace murvo {

class AppModel;
class WayfellPanel;

class PanelController : public QObject {
  Q_OBJECT

 public:
  // `content` goes into the panel; `flyoutContent` makes the flyout's content on its first show.
  PanelController(AppModel& model, QSettings& settings, QWidget* content,
                  std::function<QWidget*()> flyoutContent, QObject* parent = nullptr);
  ~PanelController() override;

  WayfellPanel& panel() { return *panel_; }
  QWidget* flyout() const { return flyout_; }

  void applyMode(bool animated);
  void fitNarrowHeight();
  double narrowHeight() const;
  void updateFlyout();
  void rememberWideFrame();
  // Shows the panel in front without taking the focus, or hides it when `visible` is false.
  void togglePanel();
  void showPanel();
  // The panel's frame while it is shown.
  std::optional<QRectF> visibleFrame() const;
  // Gives the panel `size`, keeping its top-left corner.
  void resizeKeepingTopLeft(const QSizeF& size);

  // The displays as Qt has them now.
  static ScreenLayout screenLayout();
  // WAYFELL_SNAPSHOT_SIZE as a panel size.
  static std::optional<QSizeF> snapshotSize();

 private:
  void repairSavedFrameOnce();
  std::optional<QRectF> savedWideFrame() const;
  void placeFirstFrame();
  // Sets the frame (animated when asked and shown), then runs `done`.
  void setFrame(const QRectF& frame, bool animated, std::function<void()> done);
  bool animating() const;
  void publishDockingSide();

  AppModel& model_;
  QSettings& settings_;
  WayfellPanel* panel_;
  std::function<QWidget*()> makeFlyoutContent_;
  QPointer<QWidget> flyout_;
  QPointer<QPropertyAnimation> animation_;
  // The wide mode's sizing is in force (a frame taken while the strip's is set is never remembered).
  bool wideLayout_ = true;
  // Showing the panel reports its first frame as a move; only frames after the launch's layout are the user's.
  bool modeApplied_ = false;
};

}  // namespace murvo
