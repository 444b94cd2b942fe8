#pragma once
// The floating panel's life: built once with its first frame, laid out for the wide or the narrow mode,
// the strip kept as tall as its content, the wide frame remembered in the preferences (and repaired once),
// the docking side published to the model, the flyout and the toast placed beside the strip, and the panel kept on
// its display when displays change.
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSettings>
#include <QWidget>

#include "Platform/DisplayWatch.hpp"
#include "Skiffwatch/App/PanelGeometry.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"

class QPropertyAnimation;

namespace murvo {

class AppModel;
class ToastView;
class WayfellPanel;

class PanelController : public QObject {
  Q_OBJECT

 public:
  // `content` goes into the panel; `flyoutContent` makes the flyout's content on its first show.
  PanelController(AppModel& model, QSettings& settings, QWidget* content, std::function<QWidget*()> flyoutContent,
                  QObject* parent = nullptr);
  ~PanelController() override;

  WayfellPanel& panel() { return *panel_; }
  QWidget* flyout() const { return flyout_; }

  void applyMode(bool animated);
  void fitNarrowHeight();
  double narrowHeight() const;
  void updateFlyout();
  // The strip is too narrow for the model's toast: it shows in a window of its own beside the strip while the
  // panel is shown as the strip (the wide panel shows it inside).
  void updateStripToast();
  void rememberWideFrame();
  // Shows the panel in front without taking the focus, or hides it when `visible` is false.
  void togglePanel();
  void showPanel();
  // Shown and not minimised from outside: a minimised panel is one to show again, not to hide.
  bool onScreen() const;
  // The panel's frame while it is shown.
  std::optional<QRectF> visibleFrame() const;
  // Gives the panel `size`, keeping its top-left corner.
  void resizeKeepingTopLeft(const QSizeF& size);

  // The displays as Qt has them now.
  static ScreenLayout screenLayout();
  // WAYFELL_SNAPSHOT_SIZE as a panel size.
  static std::optional<QSizeF> snapshotSize();
  // The frame the panel takes at start: where it was left, else the former application's, else the first start's.
  static QRectF firstFrame(const QSettings& settings);

 protected:
  // The strip and the flyout follow their content: a layout inside that changed what its window needs asks for
  // the window's size once it has settled.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void repairSavedFrameOnce();
  std::optional<QRectF> savedWideFrame() const;
  void placeFirstFrame();
  // Sets the frame (animated when asked and shown), then runs `done`.
  void setFrame(const QRectF& frame, bool animated, std::function<void()> done);
  void publishDockingSide();
  // Where the panel is: the frame it was given while the window manager has not placed it yet, else where it is.
  QRectF frame() const;
  // Gives the panel `frame`; until the window manager has placed the panel that is also the frame kept.
  void place(const QRectF& frame);
  // The manager has placed the mapped panel: the frame kept meanwhile is applied once more, and trusted from now.
  void placed();
  // Follows displays coming, going and changing size: each step of a change re-places the panel once it has
  // settled, from where the panel rests.
  void watchDisplays();
  bool displaysChanging() const;
  // The panel rests at `frame` on the displays there are now: a step of a change of the displays starts from there.
  void rest(const QRectF& frame);
  void displaysChanged();
  void displaysChangeEnded();

  AppModel& model_;
  QSettings& settings_;
  WayfellPanel* panel_;
  std::function<QWidget*()> makeFlyoutContent_;
  QPointer<QWidget> flyout_;
  QPointer<QWidget> flyoutContent_;
  QPointer<QWidget> stripToast_;
  QPointer<ToastView> stripToastView_;
  QPointer<QPropertyAnimation> animation_;
  // The mode whose frame and sizing are in force; none before the launch's layout and while a change of mode is
  // on its way. A frame taken meanwhile is neither remembered as the wide panel's nor refitted as the strip.
  std::optional<PanelMode> laidOut_;
  // The panel's frame from its showing until the window manager has placed it. Meanwhile Qt reports where the
  // manager has the window in passing (at 0,0 while it reparents it), which is nobody's choice.
  std::optional<QRectF> unplacedFrame_;
  // Where the panel rests while the displays change: where it stood when the change began (or where a change of
  // mode put it since), and the displays it stood on.
  QRectF restingFrame_;
  ScreenLayout displays_;
  std::unique_ptr<DisplayWatch> displayWatch_;
};

}  // namespace murvo
