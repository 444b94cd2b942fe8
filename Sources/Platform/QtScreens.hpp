#pragma once
// The displays as Qt reports them (on X11 the RandR monitors), in the X server's own pixels so that they match
// window positions. Needs a QGuiApplication; main thread only.
#include "Platform/Screens.hpp"

namespace murvo {

class QtScreens final : public Screens {
 public:
  std::vector<KeyedScreen> keyed() const override;
  std::vector<ScreenInfo> all() const override;
  std::set<std::string> defaultSelection() const override;
};

}  // namespace murvo
