#pragma once
// The connected displays as the application names them: a key that identifies a display across launches, its
// place from left to right, and which ones arrangement uses by default. Geometry is in the virtual desktop's
// coordinates: origin at its top left, y downward.
#include <QRectF>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace murvo {

struct ScreenInfo {
  std::string id;        // the display key, the value kept in `arrangeScreens`
  std::string name;      // the display's name as the system reports it
  QRectF frame;          // the whole display
  bool isMain = false;   // the primary display
  std::string position;  // "left", "center", "right", "Display 2" … in the interface language

  bool operator==(const ScreenInfo&) const = default;
};

// A display with its key; `visibleFrame` leaves out panels and docks that the desktop reserves.
struct KeyedScreen {
  std::string key;
  QRectF frame;
  QRectF visibleFrame;

  bool operator==(const KeyedScreen&) const = default;
};

class Screens {
 public:
  virtual ~Screens() = default;

  // Left to right; a key repeated by identical displays gets "#1", "#2" … from the second one on.
  virtual std::vector<KeyedScreen> keyed() const = 0;
  virtual std::vector<ScreenInfo> all() const = 0;
  // The key of the right-most display; empty without displays.
  virtual std::set<std::string> defaultSelection() const = 0;
  // Runs `handler` on the main thread after displays were connected, disconnected or changed their geometry; a
  // burst of changes gives one call. Without an override the list is taken as fixed.
  virtual void setChangeHandler(std::function<void()> handler) { (void)handler; }

  // The connected displays whose key is in `keys`, left to right; unknown keys are ignored.
  std::vector<KeyedScreen> withKeys(const std::set<std::string>& keys) const {
    std::vector<KeyedScreen> chosen;
    for (auto& screen : keyed()) {
      if (keys.count(screen.key)) chosen.push_back(std::move(screen));
    }
    return chosen;
  }
};

}  // namespace murvo
