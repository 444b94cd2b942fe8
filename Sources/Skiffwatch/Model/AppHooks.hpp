#pragma once
// The application's callbacks into the model and its views: each default does what is needed without an
// application window around the model (tests, the developer tool).
#include <functional>
#include <optional>
#include <string>

#include "Skiffwatch/Model/ModelTypes.hpp"

namespace murvo {

struct AppHooks {
  std::function<std::optional<Rect>()> panelFrame = [] { return std::optional<Rect>(); };
  std::function<void()> onMakeKey = [] {};
  std::function<void()> onOpenSettings = [] {};
  std::function<void()> onShowAbout = [] {};
  std::function<void()> onQuit;  // default: quit the application
  std::function<void()> onShowOnboarding = [] {};
  std::function<void()> onCheckUpdates = [] {};
  std::function<bool()> automaticUpdates = [] { return false; };
  std::function<void(bool)> setAutomaticUpdates = [](bool) {};
  std::function<void(const std::string& appearance)> onApplyAppearance = [](const std::string&) {};
  std::function<void()> onSendFeedback = [] {};
  // Opens the application's menu below or beside `anchor` (desktop coordinates, y down); unset while the
  // desktop's tray offers the menu, so the panel shows no menu button of its own.
  std::function<void(const Rect& anchor)> onShowMenu;
  // Asks the user for one folder (after bringing the application to the front); none when cancelled.
  std::function<std::optional<std::string>()> chooseFolder = [] { return std::optional<std::string>(); };
};

}  // namespace murvo
