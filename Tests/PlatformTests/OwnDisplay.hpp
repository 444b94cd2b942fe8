#pragma once
// A GUI application object on an X server of its own of 1600 × 1000, in English, for one test of the platform suite.
#include <optional>

#include <QGuiApplication>

#include "Support/ScopedEnv.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/VirtualDisplay.hpp"

namespace murvo::test {

struct OnOwnDisplay {
  OnOwnDisplay() {
    env.set("DISPLAY", display.name());
    env.set("QT_QPA_PLATFORM", "xcb");
    application.emplace(argc, argv);
  }

  VirtualDisplay display{{.width = 1600, .height = 1000}};
  ScopedEnv env;
  ScopedLanguage language{"en"};
  int argc = 1;
  char program[16] = "PlatformTests";
  char* argv[2] = {program, nullptr};
  std::optional<QGuiApplication> application;
};

}  // namespace murvo::test
