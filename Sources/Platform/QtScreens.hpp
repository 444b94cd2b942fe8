#pragma once
// The displays as Qt reports them (on X11 the RandR monitors), in the X server's own pixels so that they match
// window positions, and word of their changes. Needs a QGuiApplication; main thread only.
#include <memory>

#include <QObject>
#include <QTimer>

#include "Platform/Screens.hpp"

class QScreen;

namespace murvo {

class QtScreens final : public Screens {
 public:
  QtScreens();
  ~QtScreens() override;

  std::vector<KeyedScreen> keyed() const override;
  std::vector<ScreenInfo> all() const override;
  std::set<std::string> defaultSelection() const override;
  void setChangeHandler(std::function<void()> handler) override;

 private:
  void watch(QScreen* screen);

  // Owns the connections to Qt's signals; the timer gathers the signals of one change into one call.
  std::unique_ptr<QObject> signals_;
  QTimer settle_;
  std::function<void()> handler_;
};

}  // namespace murvo
