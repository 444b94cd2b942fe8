#pragma once
// The neighbours the model owns and drives from its tick, as small interfaces: desktop notifications,
// the two phone engines and the detached project windows. Each default does nothing, so the model runs
// complete while a neighbour is not built or not wanted (tests, the developer tool).
#include <functional>
#include <optional>
#include <string>

namespace murvo {

class AppModel;

// Desktop notifications; a click hands back the terminal device the notification was about.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // Called once at construction; the handler runs on the main thread.
  virtual void setClickHandler(std::function<void(const std::string& tty)> handler) { (void)handler; }
  // Starts delivering notifications; a failure is reported once through `onError`.
  virtual void activate(std::function<void(const std::string& error)> onError) { (void)onError; }
};

// A phone link (the private cloud store or the relay); it decides on each tick whether it is on.
class PhoneEngine {
 public:
  virtual ~PhoneEngine() = default;
  // The model the engine reads; it holds it weakly.
  virtual void setModel(AppModel* model) { (void)model; }
  virtual void tick() {}
  // The settings were saved: the phone gets them, and the engine uploads its next snapshot in full.
  virtual void settingsChanged() {}
  // The phone snapshot as the engine would send it, as compact JSON with sorted keys; none while the engine
  // has no model (the developer harness writes it to a file).
  virtual std::optional<std::string> snapshotJSON() const { return std::nullopt; }
  // Shows a connected demo status (connected 20 seconds ago, phone seen 90 seconds ago) for screenshots.
  virtual void showDemoStatus() {}
};

// The projects shown in windows of their own.
class DetachedWindows {
 public:
  virtual ~DetachedWindows() = default;
  virtual void setModel(AppModel* model) { (void)model; }
  // Reopens the saved windows on the first call only.
  virtual void restore() {}
  // Closes unpinned windows some time after their project's sessions ended.
  virtual void tick() {}
};

}  // namespace murvo
