#pragma once
// What the terminals tab shows, as pure functions of the model's values: its header and hints, the idle-window
// button, the display map's scale, places and captions, and each running session's card texts and context bar.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QRectF>

#include "Platform/Screens.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Views/Controls/StateGlyph.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "WayfellCore/Insights.hpp"

namespace murvo {

// ---- The tab ----

// "3 TERMINALS · 2 DISPLAYS" (German "… MONITORE").
std::string terminalsHeader(std::size_t terminals, std::size_t displays);
std::string arrangeTitle();
std::string noRunningSessionsText();
std::string statusLineHintText();
// The hint under the cards: sessions run but the status line has reported for none of them.
bool showsStatusLineHint(bool anySession, bool metricsEmpty);

struct IdleButtonLook {
  std::string text;
  ThemeColor textColor;
  ThemeColor fill;
  friend bool operator==(const IdleButtonLook&, const IdleButtonLook&) = default;
};
// "Close 3 empty Terminal windows" on `fill`; while confirming "Really close 3 windows?" on red.
IdleButtonLook idleButtonLook(std::size_t windows, bool confirming);
// Which tmux sessions the button closes, by name: "Closes the tmux sessions: spare, work".
std::string idleButtonToolTip(const std::vector<std::string>& sessionNames);

// ---- The display map ----

inline constexpr double monitorMapHeight = 108;
inline constexpr double monitorMaxHeight = 88;
inline constexpr double monitorGap = 6;

// One factor for all displays: the tallest at most 88 high, all of them with their gaps within `width`; never
// negative, and 0 when nothing fits.
double monitorScale(const std::vector<ScreenInfo>& screens, double width);
// Each display's rectangle in a map `width` wide, in the order of `screens`: side by side 6 apart, bottoms on one
// line, the row centred; the captions go below that line.
std::vector<QRectF> monitorRects(const std::vector<ScreenInfo>& screens, double width);
// "Left · Main" (German "Links · Haupt"): the position with each word's first letter in upper case.
std::string monitorCaption(const ScreenInfo& screen);
// The display that holds the session's window: the window entry of its local device names one of `screens`.
std::optional<std::string> sessionScreen(const std::optional<std::string>& localTTY,
                                         const std::map<std::string, TerminalWindowInfo>& windows,
                                         const std::vector<ScreenInfo>& screens);

// A session whose terminal the backend reports no window geometry for (no X11 display to read it from, or not
// read yet): its tile stands in a row below the displays, with this text.
bool positionUnknown(const std::optional<std::string>& localTTY,
                     const std::map<std::string, TerminalWindowInfo>& windows);
std::string unknownPositionText();

// ---- Tiles and cards ----

// Ended sessions look like waiting ones.
GlyphKind sessionGlyph(LiveState state);

// "Terminal · Tab 2 of 3 · Display left · pts/3" (German "Terminal · Tab 2 von 3 · Monitor links · pts/3").
std::string terminalWhereText(const std::optional<TerminalWindowInfo>& window, const std::vector<ScreenInfo>& screens,
                              const std::optional<std::string>& ownTTY);
// "LAUFZEIT", "KONTEXT", "GIT".
std::string uptimeCaption();
std::string contextCaption();
std::string gitCaption();

struct ContextLook {
  double fraction = 0;  // of the track, 0…1
  ThemeColor barColor;
  std::string percent;  // "80%", "–"
  ThemeColor textColor;
  bool offersWrapUp = false;
  friend bool operator==(const ContextLook&, const ContextLook&) = default;
};
// Colour and the wrap-up follow the unrounded percent: orange from 80.
ContextLook contextLook(std::optional<double> percent);
// "…" not read yet, "7 changed", "–" outside a repository.
std::string gitText(const std::optional<GitInfo>& git);
std::string wrapUpOfferText();
std::string lastActionCaption();
// The branch, the model and "1.2M tokens", each when known.
std::vector<std::string> cardFooter(const std::optional<GitInfo>& git, const std::optional<SessionMetrics>& metrics);

}  // namespace murvo
