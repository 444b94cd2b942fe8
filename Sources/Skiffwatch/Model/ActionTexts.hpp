#pragma once
// The problem texts that several session actions show (typing, focus, starts, wrap-ups), in the interface
// language of the moment.
#include <optional>
#include <string>

namespace murvo::ActionTexts {

std::string serverNotConnected();
// A server session outside tmux: it is shown, but nothing can be typed into it from here.
std::string runsOnServerWithoutTmux();
std::string terminalTabNotFound();
// Why nothing can be typed into a session without a terminal: one on `server` outside tmux, or one here.
std::string noTerminalOf(const std::optional<std::string>& server);
// A slash command was typed, but Claude Code did not show that it took it.
std::string commandNotShown(const std::string& command);

}  // namespace murvo::ActionTexts
