#pragma once
// What the setup assistant shows: its state while its window lives, the footer's buttons for a page, and the
// texts that differ from the desktop they were first written for.
#include <optional>
#include <string>

namespace murvo {

// The assistant's state; it lives as long as its window and is never saved.
struct OnboardingState {
  int step = 0;
  std::string report;
  bool withStatusLine = true;
  bool withTitles = true;
  std::optional<bool> terminalOK;
  bool launchAtLogin = true;
};

namespace Onboarding {

constexpr int defaultSteps = 5;

struct Footer {
  bool back = false;  // "Back" is offered
  std::string main;   // the main button's title
  bool mainEnabled = true;
  bool finishes = false;  // the main button finishes the assistant
  friend bool operator==(const Footer&, const Footer&) = default;
};
Footer footer(const OnboardingState& state, int steps, bool integrationInstalled, bool hasProjectRoots);

// The set-up button on the integration page and whether the "set up" mark shows beside it.
std::string setUpTitle(bool integrationInstalled);

std::string windowTitle();
// What the welcome page promises about the user's data.
std::string privacyText();

}  // namespace Onboarding

}  // namespace murvo
