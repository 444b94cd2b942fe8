// The sessions' terminal windows as a whole: spread over the chosen displays by project name and clear of the
// panel, again on their own shortly after the set of terminals changed, and the idle windows closed.
#include <algorithm>
#include <cstdlib>

#include "Base/Text.hpp"
#include "Platform/Arranger.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

// A burst of changes (a tick comes every 1.5 seconds) is arranged once, this long after the last one.
constexpr auto autoArrangeDelay = 2s;

QRectF rectangle(const Rect& r) { return QRectF(r.x, r.y, r.width, r.height); }

}  // namespace

void AppModel::arrange(bool quiet) {
  auto say = [&](const std::string& text) {
    if (!quiet) showToast(text);
  };
  std::vector<std::pair<std::string, std::string>> windows;  // project name, terminal
  for (const ProjectItem& item : items())
    for (const SessionItem& session : item.sessions)
      if (auto tty = localTTY(session)) windows.emplace_back(item.name, *tty);
  std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
    return Text::localizedCaseInsensitiveCompare(a.first, b.first, L10n::locale()) < 0;
  });
  if (windows.empty()) return say(L("Keine Claude-Terminals gefunden", "No Claude terminals found"));
  auto displays = screenSource_ ? screenSource_->withKeys(arrangeSelection_) : std::vector<KeyedScreen>{};
  if (displays.empty()) return say(L("Kein Monitor ausgewählt", "No display selected"));
  std::string problem;
  if (!liveTerminal(&problem)) return say(problem);

  std::vector<QRectF> areas;
  for (const KeyedScreen& display : displays) areas.push_back(display.visibleFrame);
  std::optional<QRectF> panel;
  if (auto frame = hooks.panelFrame()) panel = rectangle(*frame);
  auto frames = Arranger::frames(static_cast<int>(windows.size()), areas, panel);
  std::vector<TerminalController::Placement> placements;
  for (std::size_t i = 0; i < std::min(windows.size(), frames.size()); ++i)
    placements.push_back({windows[i].second, Arranger::bounds(frames[i])});
  onTerminal([placements](TerminalController& terminal) { return terminal.setBounds(placements); },
             [quiet](AppModel& model, const TerminalResult<int>& moved) {
               if (!moved.ok()) return model.showToast(terminalProblem(*moved.error));  // also when quiet
               if (quiet) return;
               model.showToast(L(moved.value, {"{} Terminal angeordnet", "{} Terminals angeordnet"},
                                 {"{} terminal arranged", "{} terminals arranged"}));
             });
}

std::set<std::string> AppModel::sessionTerminals() const {
  std::set<std::string> terminals;
  for (const ProjectItem& item : items())
    for (const SessionItem& session : item.sessions)
      if (auto tty = localTTY(session)) terminals.insert(*tty);
  return terminals;
}

void AppModel::checkAutoArrange() {
  std::set<std::string> current = sessionTerminals();
  if (config_.autoArrange && !std::getenv("WAYFELL_SNAPSHOT") && knownTtys_ && current != *knownTtys_ &&
      !current.empty()) {
    autoArrange_.start(autoArrangeDelay);  // a pending arrangement starts its wait again
  }
  knownTtys_ = std::move(current);
}

void AppModel::closeIdleWindows() {
  auto closedAll = [](AppModel& model, std::size_t count) {
    model.idleWindowIds_.clear();
    model.idleWindowNames_.clear();
    model.publish(Value::idleWindowIds);
    model.showToast(L(static_cast<std::int64_t>(count),
                      {"{} leeres Fenster geschlossen", "{} leere Fenster geschlossen"},
                      {"{} empty window closed", "{} empty windows closed"}));
  };
  if (!liveTerminal()) return closedAll(*this, 0);
  // The list is as old as the last look at the terminals: only windows that are still idle now, and hold no
  // session's terminal now, are closed.
  onTerminal(
      [listed = idleWindowIds_,
       inUse = sessionTerminals()](TerminalController& terminal) -> TerminalResult<std::size_t> {
        auto idle = terminal.idleWindows();
        if (!idle.ok()) return {0, idle.error};
        std::vector<int> closing;
        for (const auto& window : idle.value) {
          bool wasListed = std::find(listed.begin(), listed.end(), window.id) != listed.end();
          bool holdsSession = std::any_of(window.ttys.begin(), window.ttys.end(),
                                          [&](const std::string& tty) { return inUse.count(tty) > 0; });
          if (wasListed && !holdsSession) closing.push_back(window.id);
        }
        if (auto error = terminal.closeWindows(closing)) return {0, error};
        return {closing.size(), std::nullopt};
      },
      [closedAll](AppModel& model, const TerminalResult<std::size_t>& closed) {
        if (!closed.ok()) return model.showToast(terminalProblem(*closed.error));
        closedAll(model, closed.value);
      });
}

}  // namespace murvo
