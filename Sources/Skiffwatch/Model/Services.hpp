#pragma once
// The neighbours the model owns and drives from its tick, as small interfaces: desktop notifications
// (Platform/Notifier.hpp), the two phone engines and the detached project windows. Each default does nothing,
// so the model runs complete while a neighbour is not built or not wanted (tests, the developer tool).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Notifier.hpp"

namespace murvo {

class AppModel;
struct ModelParts;

// An alert as a phone receives it; `project` names the project (the cloud store) or gives its path (the relay).
struct PhoneAlert {
  std::string title;
  std::optional<std::string> body;
  std::string project;
  bool operator==(const PhoneAlert&) const = default;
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
  // The phone snapshot the engine would send, as compact JSON with sorted keys and ISO-8601 dates; none while
  // the engine has no model (the developer harness writes it to a file).
  virtual std::optional<std::string> snapshotJSON() const { return std::nullopt; }
  // The engine's link is up; only then does the alert check hand it alerts.
  virtual bool isConnected() const { return false; }
  // At least one phone is paired (the relay); the cloud store has no pairing and answers true.
  virtual bool hasDevices() const { return true; }
  // Sends the alerts of one alert check to the phone, as the engine's own push settings allow.
  virtual void post(const std::vector<PhoneAlert>& alerts) { (void)alerts; }
  // Shows a connected demo status (connected 20 seconds ago, phone seen 90 seconds ago) for screenshots.
  virtual void showDemoStatus() {}
};

// The projects shown in windows of their own. Points are in desktop coordinates (origin top left, y downward).
class DetachedWindows {
 public:
  struct Point {
    int x = 0;
    int y = 0;
  };

  virtual ~DetachedWindows() = default;
  // The parts the windows show; the model that owns these windows hands them in and outlives them.
  virtual void setModel(const ModelParts* parts) { (void)parts; }
  // Reopens the saved windows on the first call only.
  virtual void restore() {}
  // Closes unpinned windows some time after their project's sessions ended.
  virtual void tick() {}
  // Opens the project's window, or brings it forward; `at` is where a card was dropped.
  virtual void detach(const std::string& path, std::optional<Point> at) { (void)path, (void)at; }
  virtual bool isOpen(const std::string& path) const {
    (void)path;
    return false;
  }
  // A card of the panel is being dragged out; it ended (the button released) at `at`.
  virtual void beginDrag(const std::string& path) { (void)path; }
  virtual void endDrag(const std::string& path, Point at) { (void)path, (void)at; }
};

}  // namespace murvo
