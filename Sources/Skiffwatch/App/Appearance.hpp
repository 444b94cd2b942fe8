#pragma once
// Light, dark or the system's look for the application's own widgets and menus, as the configuration's
// "appearance" says ("light", "dark", anything else: follow the system), passed on to the views' scheme.
// Applying the same choice twice changes nothing.
#include <optional>
#include <string>

#include <QPalette>

namespace murvo {

class AppearanceSwitch {
 public:
  // Remembers the system's palette; call once the application object exists.
  AppearanceSwitch();

  void apply(const std::string& appearance);
  // "light", "dark", or none while following the system.
  const std::optional<std::string>& current() const { return current_; }

  static QPalette lightPalette();
  static QPalette darkPalette();

 private:
  QPalette systemPalette_;
  std::optional<std::string> current_;
};

}  // namespace murvo
