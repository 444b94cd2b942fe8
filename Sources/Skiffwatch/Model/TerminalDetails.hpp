#pragma once
// What the terminals tab shows of the terminal windows: where each tab's window is and on which display,
// the idle windows that hold no Claude Code session, each session's last action, and which tabs attached to
// servers' tmux sessions are gone. Read off the main thread through the terminal controller.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Platform/Screens.hpp"
#include "Platform/TerminalController.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"

namespace murvo {

// A local tab attached to a server's tmux session: its device, and when the tab was opened, since the device goes
// to another tab once this one closed.
struct AttachedTab {
  std::string tty;
  std::uint64_t opened = 0;

  bool operator==(const AttachedTab&) const = default;
};
// The attached tab closed, or its device belongs to a tab opened since. Runs on the terminal queue.
bool attachedTabGone(TerminalController& terminal, const AttachedTab& tab);

struct TerminalDetails {
  std::map<std::string, TerminalWindowInfo> windows;        // by terminal device
  std::vector<TerminalController::IdleWindow> idleWindows;  // none holds a Claude Code session
  std::map<std::string, std::string> lastActions;           // by session id
  std::map<std::string, AttachedTab> goneAttachedTabs;      // of those asked about, by their key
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
                                    const std::vector<SessionRef>& sessions,
                                    const std::map<std::string, AttachedTab>& attachedTabs);

}  // namespace murvo
