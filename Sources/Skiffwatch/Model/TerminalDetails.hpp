#pragma once
// What the terminals tab shows of the terminal windows: where each tab's window is and on which display,
// the idle windows that hold no Claude Code session, and each session's last action. Read off the main
// thread through the terminal controller.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Screens.hpp"
#include "Platform/TerminalController.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"

namespace murvo {

struct TerminalDetails {
  std::map<std::string, TerminalWindowInfo> windows;        // by terminal device
  std::vector<TerminalController::IdleWindow> idleWindows;  // none holds a Claude Code session
  std::map<std::string, std::string> lastActions;           // by session id
};

// One entry per tab (a later tab with the same device replaces an earlier one), each with the display
// that holds its window's centre.
std::map<std::string, TerminalWindowInfo> windowInfos(const std::vector<TerminalController::RawWindow>& tabs,
                                                      const std::vector<KeyedScreen>& screens);
// The idle windows none of whose tabs is one of the Claude Code terminals, in the order reported.
std::vector<TerminalController::IdleWindow> idleWindowsWithoutClaude(
    const std::vector<TerminalController::IdleWindow>& windows, const std::set<std::string>& claudeTerminals);

struct SessionRef {
  std::string id;
  std::string cwd;
};
// Reads the layout, the idle windows and the sessions' last actions. Blocks on the terminal backend.
TerminalDetails readTerminalDetails(TerminalController& terminal, const std::vector<KeyedScreen>& screens,
                                    const std::set<std::string>& claudeTerminals,
                                    const std::vector<SessionRef>& sessions);

}  // namespace murvo
