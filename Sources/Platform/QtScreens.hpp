#pragma once
// The displays as Qt reports them (on X11 the RandR monitors), in the X server's own pixels so that they match
// window positions, and word of their changes. Needs a QGuiApplication; main thread only.
#include <functional>
#include <memory>

#include "Platform/Screens.hpp"

namespace murvo {

class DisplayWatch;

class QtScreens final : public Screens {
 public:
  QtScreens();
  ~QtScreens() override;

  std::vector<KeyedScreen> keyed() const override;
  std::vector<ScreenInfo> all() const override;
  std::set<std::string> defaultSelection() const override;
  void setChangeHandler(std::function<void()> handler) override;

 private:
  std::unique_ptr<DisplayWatch> watch_;  // made with the first handler
  std::function<void()> handler_;
};

}  // namespace murvo
