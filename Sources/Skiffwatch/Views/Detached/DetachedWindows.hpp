#pragma once
// The projects pulled out of the panel into small frameless windows that stay above the others: where each
// opens and how wide it is per mode, following a drag of its content, the windows remembered in the
// preferences ("detachedWindows") and reopened at the next start, and closing a window by itself 15 seconds
// after its project's sessions ended unless it is pinned. While the displays change, each window is put back into
// the display that holds it, else the main one, from where it stood before the change; the place it is shown at
// once the change is over is saved.
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/DisplayWatch.hpp"
#include "Skiffwatch/Model/Services.hpp"
#include "Skiffwatch/Views/Detached/DetachedPresenter.hpp"
#include "Skiffwatch/Views/Detached/DetachedWindowControls.hpp"

namespace murvo {

// A project's window: frameless, above other windows, shown without taking the focus (its text fields may take
// it), with rounded corners.
class DetachedPanel : public QWidget {
  Q_OBJECT
 public:
  DetachedPanel(std::string path, QWidget* content);
  const std::string& path() const { return path_; }
  QWidget* content() const { return content_; }

  static constexpr qreal cornerRadius = Detached::cornerRadius;

 signals:
  void moved();
  // The content's layout settled on a new size (a part deep inside it changed, such as a card's session row): it
  // arrives once every layout below the window is up to date.
  void contentLaidOut();

 protected:
  bool event(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::string path_;
  QWidget* content_;
};

class DetachedWindowManager : public DetachedWindowControls, public DetachedWindows {
  Q_OBJECT
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  struct Options {
    QString preferencesFile;  // empty: the application's own preferences
    Clock clock = std::chrono::steady_clock::now;
    std::function<void(QWidget&)> onShown = [](QWidget&) {};  // the shell's window hints (all desktops)
    bool snapshotMode = false;                                // shown but never saved (the developer harness)
  };
  // The options of the running application (snapshot mode from WAYFELL_SNAPSHOT).
  static Options applicationOptions();

  explicit DetachedWindowManager(Options options);
  ~DetachedWindowManager() override;

  // ---- The model's neighbour ----
  void setModel(const ModelParts* model) override;
  void restore() override;
  void tick() override;
  void detach(const std::string& path, std::optional<Point> at) override;
  bool isOpen(const std::string& path) const override { return panels_.contains(path); }
  void beginDrag(const std::string& path) override;
  void endDrag(const std::string& path, Point at) override;

  // ---- The windows' own controls ----
  const std::vector<DetachedEntry>& entries() const { return entries_; }
  std::optional<DetachedEntry> entry(const std::string& path) const override;
  void setMode(const std::string& path, DetachedMode mode) override;
  void togglePin(const std::string& path) override;
  void close(const std::string& path) override;
  void contentChanged(const std::string& path) override;
  void keepOnScreen(const std::string& path) override;
  DetachedPanel* panel(const std::string& path) const;
  const ModelParts* model() const override;

  // True while a card drag runs and has not passed its time limit.
  bool dragRunning() const { return dragStart_.has_value(); }

 private:
  void open(const DetachedEntry& entry);
  void place(DetachedPanel& panel, const std::string& path, QPoint topLeft);
  void fit(DetachedPanel& panel, const std::string& path);
  void update(const std::string& path, const std::function<void(DetachedEntry&)>& change);
  void save();
  QRect clamped(const QRect& rect) const;
  QPoint defaultTopLeft(int width) const;
  const ProjectItem* project(const std::string& path) const;
  void savePlace(const DetachedPanel& panel);
  void chosen(const DetachedPanel& panel);
  void displaysBeginToChange();
  void keepOnDisplays();
  void displaysChanged();

  Options options_;
  QSettings settings_;
  const ModelParts* model_ = nullptr;
  std::vector<DetachedEntry> entries_;
  std::map<std::string, DetachedPanel*> panels_;
  // Closed windows wait for the next turn of the event loop to go; those still waiting go with the manager, so
  // none outlives the model its content reads.
  std::vector<QPointer<DetachedPanel>> closing_;
  std::map<std::string, bool> wasRunning_;
  std::map<std::string, std::chrono::steady_clock::time_point> stoppedSince_;
  bool restored_ = false;
  std::optional<std::chrono::steady_clock::time_point> dragStart_;
  QTimer dragLimit_;
  // While the displays change, where each window rests: where it stood when the change began, or where the user or
  // the application put it since.
  std::map<std::string, QRect> restingFrames_;
  std::unique_ptr<DisplayWatch> displayWatch_;
};

}  // namespace murvo
