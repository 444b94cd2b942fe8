#pragma once
// The texts and colours of a session's context badge and of the model advisor's line.
#include <optional>
#include <string>

#include "Skiffwatch/Views/Controls/Theme.hpp"

namespace murvo {

struct ContextBadgeLook {
  std::string text;  // "ctx 43 %"
  ThemeColor color;  // by the unrounded percent: red from 80, orange from 60, else fg3
  std::string help;
};
// None for a percent that is not a finite number.
std::optional<ContextBadgeLook> contextBadgeLook(double percent);

struct AdvisorLook {
  std::string message;                 // "Only reading for 25 min – Sonnet would do"
  std::optional<std::string> waiting;  // the text in place of the button while a switch is pending
  std::string switchTitle;             // "Switch to Sonnet"
};
AdvisorLook advisorLook(int minutes, bool switchPending);

}  // namespace murvo
