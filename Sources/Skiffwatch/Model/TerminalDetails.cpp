/*
 * Collects in one pass what is known about the terminal's windows, mostly through the terminal
 * controller. The backend's lists are turned into maps by plain helper functions, which take their
 * data as arguments. Only the check for gone tabs and the final read talk to the controller
 * themselves, so those two may block.
 */
#include "Skiffwatch/Model/TerminalDetails.hpp"

#include <algorithm>

#include "WayfellCore/Insights.hpp"

namespace murvo {

std::map<std::string, TerminalWindowInfo> windowInfos(const std::vector<TerminalController::RawWindow>& tabs,
                                                      const std::vector<KeyedScreen>& screens) {
  std::map<std::string, TerminalWindowInfo> infos;
  for (const auto& tab : tabs) {
    // The backend reports edges in top-left desktop coordinates, as the displays' frames are.
    auto [left, top, right, bottom] = tab.bounds;
    // Turns edges into a size: 100, 50, 900, 650 becomes 800 wide and 600 high, with its centre at
    // 500, 350.
    Rect frame{left, top, right - left, bottom - top};
    TerminalWindowInfo info{tab.tty, tab.tab, tab.tabCount, frame, std::nullopt};
    double cx = frame.x + frame.width / 2, cy = frame.y + frame.height / 2;
    // The centre decides, so a window across two displays belongs to one. The first display that
    // contains it wins; if none does, screenId stays empty.
    for (const KeyedScreen& screen : screens) {
      if (screen.frame.contains(cx, cy)) {
        info.screenId = screen.key;
        break;
      }
    }
    infos[tab.tty] = std::move(info);
  }
  return infos;
}

std::vector<TerminalController::IdleWindow> idleWindowsWithoutClaude(
    const std::vector<TerminalController::IdleWindow>& windows, const std::set<std::string>& claudeTerminals) {
  std::vector<TerminalController::IdleWindow> idle;
  for (const auto& window : windows) {
    // One tab with a Claude Code terminal is enough to leave out the whole window.
    bool holdsClaude = std::any_of(window.ttys.begin(), window.ttys.end(),
                                   [&](const std::string& tty) { return claudeTerminals.count(tty) > 0; });
    if (!holdsClaude) idle.push_back(window);
  }
  return idle;
}

bool attachedTabGone(TerminalController& terminal, const AttachedTab& tab) {
  auto opened = terminal.tabOpened(tab.tty);
  // Only a tab reported as not found counts as gone. Other errors give no answer about it, so the
  // tab is kept.
  if (!opened.ok()) return opened.error->kind == TerminalError::Kind::tabNotFound;
  // The device exists, but another opening time means it now belongs to a different tab.
  return opened.value != tab.opened;
}

TerminalDetails readTerminalDetails(TerminalController& terminal, const std::vector<KeyedScreen>& screens,
                                    const std::set<std::string>& claudeTerminals,
                                    const std::vector<SessionRef>& sessions,
                                    const std::map<std::string, AttachedTab>& attachedTabs) {
  TerminalDetails details;
  details.windows = windowInfos(terminal.readWindowLayout().value, screens);
  details.idleWindows = idleWindowsWithoutClaude(terminal.idleWindows().value, claudeTerminals);
  // A session without a last action gets no entry, rather than an empty text.
  for (const SessionRef& session : sessions)
    if (auto action = TranscriptReader::lastAction(session.id, session.cwd)) details.lastActions[session.id] = *action;
  for (const auto& [key, tab] : attachedTabs)
    if (attachedTabGone(terminal, tab)) details.goneAttachedTabs[key] = tab;
  return details;
}

}  // namespace murvo
