/*
 * Lays out the terminal windows of local sessions over the chosen displays and closes terminal
 * windows that stand idle. What to move or close is gathered from the context and the hands, then
 * the terminal calls run through context_.terminal.run and their answer ends in a toast.
 * refreshScreens derives the selection that arrange works with, and toggleScreen changes and saves
 * it. checkAutoArrange compares the sessions' terminals with those of its previous call and starts
 * a timer that arranges quietly.
 */
#include "Skiffwatch/Model/Arrangement.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <tuple>

#include "Base/Text.hpp"
#include "Platform/Arranger.hpp"
#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

// A burst of changes (a tick comes every 1.5 seconds) is arranged once, this long after the last one.
constexpr auto autoArrangeDelay = 2s;

QRectF rectangle(const Rect& r) { return QRectF(r.x, r.y, r.width, r.height); }

}  // namespace

Arrangement::Arrangement(ModelContext& context, Hands hands) : context_(context), hands_(std::move(hands)) {
  // A QTimer repeats unless told otherwise, which would arrange the windows again every two
  // seconds.
  autoArrange_.setSingleShot(true);
  QObject::connect(&autoArrange_, &QTimer::timeout, [this] { arrange(true); });
}

int Arrangement::terminalCount() const { return claudeTerminalCount(context_.items()); }

void Arrangement::refreshScreens() {
  Screens* source = hands_.screens();
  screens_ = source ? source->all() : std::vector<ScreenInfo>{};
  context_.publish(ModelValue::screens);
  std::vector<std::string> attached;
  for (const ScreenInfo& screen : screens_) attached.push_back(screen.id);
  std::set<std::string> fallback = source ? source->defaultSelection() : std::set<std::string>{};
  // Worked out anew from the saved choice, the attached displays and the source's default, so it
  // has to follow the reading of screens_.
  selection_ = arrangeSelection(context_.config().arrangeScreens, attached, fallback);
  context_.publish(ModelValue::arrangeSelection);
}

void Arrangement::toggleScreen(const std::string& key) {
  // erase returns 0 when the key was not there, and only then is it inserted: with A and B chosen,
  // toggling B leaves A, and toggling it again brings B back.
  if (!selection_.erase(key)) selection_.insert(key);
  context_.publish(ModelValue::arrangeSelection);
  hands_.keepSelection({selection_.begin(), selection_.end()});  // a set walks in text order
}

void Arrangement::setIdleWindows(std::vector<TerminalController::IdleWindow> windows) {
  // Repeated reads of the same windows end here and publish nothing.
  if (idleWindows_ == windows) return;
  idleWindows_ = std::move(windows);
  context_.publish(ModelValue::idleWindowIds);
}

void Arrangement::arrange(bool quiet) {
  auto say = [&](const std::string& text) {
    if (!quiet) context_.toast(text);
  };
  std::vector<std::pair<std::string, std::string>> windows;  // project name, terminal
  for (const ProjectItem& item : context_.items())
    for (const SessionItem& session : item.sessions)
      if (auto tty = hands_.localTTY(session)) windows.emplace_back(item.name, *tty);
  // Windows and frames are paired by position, so this order decides who gets which place. The
  // sort is stable: several sessions of one project keep their order from the list.
  std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
    return Text::localizedCaseInsensitiveCompare(a.first, b.first, L10n::locale()) < 0;
  });
  if (windows.empty()) return say(L("Keine Claude-Terminals gefunden", "No Claude terminals found"));
  Screens* source = hands_.screens();
  auto displays = source ? source->withKeys(selection_) : std::vector<KeyedScreen>{};
  if (displays.empty()) return say(L("Kein Monitor ausgewählt", "No display selected"));
  if (auto missing = context_.terminal.missing()) return say(*missing);

  std::vector<QRectF> areas;
  for (const KeyedScreen& display : displays) areas.push_back(display.visibleFrame);
  std::optional<QRectF> panel;
  if (auto frame = hands_.panelFrame()) panel = rectangle(*frame);
  auto frames = Arranger::frames(static_cast<int>(windows.size()), areas, panel);
  std::vector<TerminalController::Placement> placements;
  // Stops at the shorter of the two lists: with 5 windows and 4 frames, the first 4 are placed and
  // the fifth is left alone.
  for (std::size_t i = 0; i < std::min(windows.size(), frames.size()); ++i)
    placements.push_back({windows[i].second, Arranger::bounds(frames[i])});
  // Shared because the job and the answer are separate functions: the job writes the number the
  // terminal reports, the answer puts it in the toast.
  auto moved = std::make_shared<int>(0);
  context_.terminal.run(
      [placements, moved](TerminalController& terminal) {
        auto result = terminal.setBounds(placements);
        *moved = result.value;
        return result.error;
      },
      [this, quiet, moved](const std::optional<TerminalError>& error) {
        if (error) return context_.toast(context_.terminal.problem(*error));  // also when quiet
        if (quiet) return;
        context_.toast(L(*moved, {"{} Terminal angeordnet", "{} Terminals angeordnet"},
                         {"{} terminal arranged", "{} terminals arranged"}));
      });
}

std::set<std::string> Arrangement::sessionTerminals() const {
  std::set<std::string> terminals;
  for (const ProjectItem& item : context_.items())
    for (const SessionItem& session : item.sessions)
      if (auto tty = hands_.localTTY(session)) terminals.insert(*tty);
  return terminals;
}

void Arrangement::checkAutoArrange() {
  std::set<std::string> current = sessionTerminals();
  // On the first call knownTtys_ is still empty, so the terminals are only recorded. Later a
  // change from {a} to {a, b} starts the timer, while a change to no terminals does not.
  if (context_.config().autoArrange && !std::getenv("WAYFELL_SNAPSHOT") && knownTtys_ && current != *knownTtys_ &&
      !current.empty()) {
    autoArrange_.start(autoArrangeDelay);  // a pending arrangement starts its wait again
  }
  // Recorded even while automatic arranging is off, so switching it on does not react to changes
  // from before.
  knownTtys_ = std::move(current);
}

void Arrangement::closedIdleWindows(std::size_t count) {
  // Drops the whole list, including windows that were spared; the next setIdleWindows brings back
  // those still idle.
  idleWindows_.clear();
  context_.publish(ModelValue::idleWindowIds);
  context_.toast(L(static_cast<std::int64_t>(count), {"{} leeres Fenster geschlossen", "{} leere Fenster geschlossen"},
                   {"{} empty window closed", "{} empty windows closed"}));
}

void Arrangement::closeIdleWindows(const std::vector<TerminalController::IdleWindow>& asked) {
  if (context_.terminal.missing()) return closedIdleWindows(0);
  // The list is as old as the look at the terminals the question showed: only windows that are still idle now, and
  // hold no session's terminal now, are closed; a window that became idle since stays. A window is the listed one
  // only by its number, the time it was made and its name together: the terminal numbers windows anew once all of
  // them were closed.
  std::set<std::tuple<int, std::int64_t, std::string>> listed;
  for (const auto& window : asked) listed.emplace(window.id, window.made, window.name);
  auto closed = std::make_shared<std::size_t>(0);
  // The terminals in use are collected here, before the job is queued, so the job itself does not
  // touch the project list.
  context_.terminal.run(
      [listed = std::move(listed), inUse = sessionTerminals(),
       closed](TerminalController& terminal) -> std::optional<TerminalError> {
        auto idle = terminal.idleWindows();
        // Without a fresh list nothing can be confirmed as idle, so nothing is closed.
        if (!idle.ok()) return idle.error;
        std::vector<int> closing;
        for (const auto& window : idle.value) {
          bool wasListed = listed.count({window.id, window.made, window.name}) > 0;
          // One terminal in use is enough to spare a window: with terminals a and b in it and a
          // session on b, it stays open.
          bool holdsSession = std::any_of(window.ttys.begin(), window.ttys.end(),
                                          [&](const std::string& tty) { return inUse.count(tty) > 0; });
          if (wasListed && !holdsSession) closing.push_back(window.id);
        }
        if (auto error = terminal.closeWindows(closing)) return error;
        *closed = closing.size();
        return std::nullopt;
      },
      [this, closed](const std::optional<TerminalError>& error) {
        // After an error the list of idle windows is kept, since closedIdleWindows is not reached.
        if (error) return context_.toast(context_.terminal.problem(*error));
        closedIdleWindows(*closed);
      });
}

}  // namespace murvo
