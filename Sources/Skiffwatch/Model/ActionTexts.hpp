#pragma once
// The problem texts that several session actions show (typing, focus, starts, wrap-ups), in the interface
// language of the moment.
#include <string>

namespace murvo::ActionTexts {

std::string serverNotConnected();
// A server session outside tmux: it is shown, but nothing can be typed into it from here.
std::string runsOnServerWithoutTmux();
std::string terminalTabNotFound();

}  // namespace murvo::ActionTexts
