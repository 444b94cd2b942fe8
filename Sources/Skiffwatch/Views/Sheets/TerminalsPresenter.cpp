/*
 * Turns model values into the words, colours and rectangles of the terminals tab, without widgets
 * or state of its own. Wording that differs by language goes through L, which for counted texts
 * also gets the number. The display map starts from monitorScale, whose single factor monitorRects
 * applies to the displays; sessionScreen and positionUnknown then decide where a session's tile
 * belongs. Missing input has a defined result throughout, such as a dash, an ellipsis or a part
 * left out.
 */
#include "Skiffwatch/Views/Sheets/TerminalsPresenter.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "Base/Text.hpp"
#include "Skiffwatch/Views/Card/ProjectCardPresenter.hpp"
#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

constexpr std::string_view devicesFolder = "/dev/";

// Each word with its first character in upper case; the rest stays as it is ("Display 2", "DELL").
std::string capitalizedWords(const std::string& text) {
  // Goes by whole characters instead of bytes, so a first letter of several bytes is raised in one
  // piece. A space is the one separator: "top left" becomes "Top Left", while a letter after a
  // hyphen stays as it is.
  std::string out;
  bool wordStart = true;
  for (const std::string& character : Text::characters(text)) {
    bool blank = character == " ";
    out += wordStart && !blank ? Text::uppercased(character) : character;
    wordStart = blank;
  }
  return out;
}

// The device as people name it: below /dev its path there ("pts/3", "ttys003"), else its last component.
std::string deviceName(const std::string& tty) {
  // Cutting off the folder keeps the subfolder: "/dev/pts/3" gives "pts/3", where the last
  // component alone would be a bare "3".
  if (tty.starts_with(devicesFolder) && tty.size() > devicesFolder.size()) return tty.substr(devicesFolder.size());
  return std::filesystem::path(tty).filename().string();
}

// "Display left" (German "Monitor links"); a position that already is the display's word ("Monitor",
// "Display 2") stands alone.
std::string monitorPart(const std::string& position) {
  // Both languages' words are tested whichever is in use. The added space demands a whole word, so
  // a longer word that merely begins with "Monitor" still gets the prefix.
  for (std::string_view word : {"Monitor", "Display"})
    if (position == word || position.starts_with(std::string(word) + " ")) return position;
  return L("Monitor ", "Display ") + position;
}

}  // namespace

std::string terminalsHeader(std::size_t terminals, std::size_t displays) {
  // Each count picks its own singular or plural: 1 and 2 give "1 TERMINAL · 2 DISPLAYS".
  auto count = [](std::size_t n) { return static_cast<std::int64_t>(n); };
  return L(count(terminals), {"{} TERMINAL", "{} TERMINALS"}, {"{} TERMINAL", "{} TERMINALS"}) + " · " +
         L(count(displays), {"{} MONITOR", "{} MONITORE"}, {"{} DISPLAY", "{} DISPLAYS"});
}

std::string arrangeTitle() { return L("Anordnen …", "Arrange …"); }

std::string noRunningSessionsText() { return L("Keine laufenden Sessions.", "No running sessions."); }

std::string statusLineHintText() {
  return L("Kontext, Modell und Tokens erscheinen, sobald die Statuszeile ergänzt ist.",
           "Context, model and tokens appear once the status line is extended.");
}

bool showsStatusLineHint(bool anySession, bool metricsEmpty) { return anySession && metricsEmpty; }

IdleButtonLook idleButtonLook(std::size_t windows, bool confirming) {
  auto n = static_cast<std::int64_t>(windows);
  if (confirming) {
    // The German singular and plural are the same on purpose: "Fenster" does not change.
    return {L(n, {"Wirklich {} Fenster schließen?", "Wirklich {} Fenster schließen?"},
              {"Really close {} window?", "Really close {} windows?"}),
            &Theme::onRed, &Theme::red};
  }
  return {L(n, {"{} leeres Terminal-Fenster schließen", "{} leere Terminal-Fenster schließen"},
            {"Close {} empty Terminal window", "Close {} empty Terminal windows"}),
          &Theme::fg2, &Theme::fill};
}

std::string idleButtonToolTip(const std::vector<std::string>& sessionNames) {
  std::string names;
  // Control characters are removed from each name, so a line break in one cannot split the list.
  for (const std::string& name : sessionNames) names += (names.empty() ? "" : ", ") + Text::withoutControls(name);
  return L("Schließt die tmux-Sessions: ", "Closes the tmux sessions: ") + names;
}

// Two displays of 1920 × 1080 in a width of 300: by height 88 / 1080 ≈ 0.081, by width (300 − 6) /
// 3840 ≈ 0.077. The smaller factor wins, so both limits hold.
double monitorScale(const std::vector<ScreenInfo>& screens, double width) {
  double totalWidth = 0;
  double tallest = 0;
  for (const ScreenInfo& screen : screens) {
    totalWidth += std::max(screen.frame.width(), 0.0);
    tallest = std::max(tallest, screen.frame.height());
  }
  // The signed size matters: with no displays, −1 is raised to 0 gaps, where an unsigned size
  // would wrap around to a huge count.
  double gaps = monitorGap * static_cast<double>(std::max<std::ptrdiff_t>(std::ssize(screens) - 1, 0));
  // The floor of 1 here and below avoids dividing by zero when there are no displays or their
  // frames are empty.
  double byHeight = monitorMaxHeight / std::max(tallest, 1.0);
  double byWidth = (width - gaps) / std::max(totalWidth, 1.0);
  double scale = std::min(byHeight, byWidth);
  // A width smaller than the gaps alone makes byWidth negative; that and a result that is not
  // finite both end as 0.
  return std::isfinite(scale) ? std::max(scale, 0.0) : 0.0;
}

std::vector<QRectF> monitorRects(const std::vector<ScreenInfo>& screens, double width) {
  double scale = monitorScale(screens, width);
  std::vector<QSizeF> sizes;
  double rowWidth = 0;
  double tallest = 0;
  for (const ScreenInfo& screen : screens) {
    QSizeF size(std::max(screen.frame.width(), 0.0) * scale, std::max(screen.frame.height(), 0.0) * scale);
    // The gap is counted before each display but the first, just as the second loop advances x.
    rowWidth += size.width() + (sizes.empty() ? 0 : monitorGap);
    tallest = std::max(tallest, size.height());
    sizes.push_back(size);
  }
  std::vector<QRectF> rects;
  // One 1920 × 1080 display in a width of 300 is scaled to about 156 wide, so it starts at x ≈ 72.
  double x = (width - rowWidth) / 2;
  for (const QSizeF& size : sizes) {
    // Shorter displays start lower so that the bottoms meet: heights of 88 and 50 give y = 0 and y
    // = 38.
    rects.emplace_back(QPointF(x, tallest - size.height()), size);
    x += size.width() + monitorGap;
  }
  return rects;
}

std::string monitorCaption(const ScreenInfo& screen) {
  std::string caption = capitalizedWords(screen.position);
  if (screen.isMain) caption += " · " + L("Haupt", "Main");
  return caption;
}

std::optional<std::string> sessionScreen(const std::optional<std::string>& localTTY,
                                         const std::map<std::string, TerminalWindowInfo>& windows,
                                         const std::vector<ScreenInfo>& screens) {
  if (!localTTY) return std::nullopt;
  auto window = windows.find(*localTTY);
  if (window == windows.end() || !window->second.screenId) return std::nullopt;
  const std::string& id = *window->second.screenId;
  // The id is checked against the current list, because a window entry may name a display that is
  // not in it.
  bool known = std::any_of(screens.begin(), screens.end(), [&](const ScreenInfo& s) { return s.id == id; });
  return known ? std::optional(id) : std::nullopt;
}

bool positionUnknown(const std::optional<std::string>& localTTY,
                     const std::map<std::string, TerminalWindowInfo>& windows) {
  // A session without a local device is not "unknown": it gets no tile in the lower row. Neither
  // does one whose window entry exists but names no display.
  return localTTY && !windows.contains(*localTTY);
}

std::string unknownPositionText() { return L("Fensterposition unbekannt", "Window position unknown"); }

GlyphKind sessionGlyph(LiveState state) {
  switch (state) {
    case LiveState::permission:
      return GlyphKind::permission;
    case LiveState::working:
      return GlyphKind::working;
    case LiveState::waiting:
    case LiveState::ended:
      return GlyphKind::waiting;
  }
  // Reached just for a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new state is added.
  return GlyphKind::waiting;
}

std::string terminalWhereText(const std::optional<TerminalWindowInfo>& window, const std::vector<ScreenInfo>& screens,
                              const std::optional<std::string>& ownTTY) {
  std::string text = "Terminal";
  // A window with a single tab gets no tab part.
  if (window && window->tabCount > 1) {
    // The pattern is chosen by language at run time, so fmt cannot check it while compiling and
    // needs fmt::runtime.
    text += " · " + fmt::format(fmt::runtime(L("Tab {} von {}", "Tab {} of {}")), window->tabIndex, window->tabCount);
  }
  if (window && window->screenId) {
    auto screen =
        std::find_if(screens.begin(), screens.end(), [&](const ScreenInfo& s) { return s.id == *window->screenId; });
    if (screen != screens.end()) text += " · " + monitorPart(screen->position);
  }
  if (ownTTY) text += " · " + deviceName(*ownTTY);
  return text;
}

std::string uptimeCaption() { return L("LAUFZEIT", "UPTIME"); }
std::string contextCaption() { return L("KONTEXT", "CONTEXT"); }
std::string gitCaption() { return "GIT"; }

ContextLook contextLook(std::optional<double> percent) {
  if (!percent || !std::isfinite(*percent)) return {0, &Theme::fg3, "\u2013", &Theme::fg, false};
  // The unrounded value decides: 79.6 is shown as "80%" but keeps the normal colours and offers no
  // wrap-up.
  bool nearlyFull = *percent >= nearlyFullContext;
  // The wide limits keep the conversion to long long defined for extreme input. Text and bar are
  // limited separately: 120 reads "120%" while the bar stops at full.
  double rounded = std::round(std::clamp(*percent, -1e9, 1e9));
  return {std::clamp(*percent, 0.0, 100.0) / 100, nearlyFull ? &Theme::orange : &Theme::fg3,
          std::to_string(static_cast<long long>(rounded)) + "%", nearlyFull ? &Theme::orange : &Theme::fg, nearlyFull};
}

std::string gitText(const std::optional<GitInfo>& git) {
  if (!git) return "\u2026";
  if (!git->isRepo) return "\u2013";
  // A repository without changes reads "0 changed", which sets it apart from the dash for a folder
  // that is no repository.
  std::string n = std::to_string(git->files.size());
  return L(n + " geändert", n + " changed");
}

std::string wrapUpOfferText() {
  return L("Kontext fast voll – bald automatische Zusammenfassung. Jetzt sauber beenden?",
           "Context almost full – automatic compaction soon. Wrap up cleanly now?");
}

std::string lastActionCaption() { return L("Zuletzt", "Last"); }

std::vector<std::string> cardFooter(const std::optional<GitInfo>& git, const std::optional<SessionMetrics>& metrics) {
  // The order is fixed and gaps close up, so a text's index does not tell which kind it is.
  // TerminalCard has three labels for the three possible texts.
  std::vector<std::string> texts;
  if (git && git->branch) texts.push_back(*git->branch);
  if (metrics && metrics->model) texts.push_back(*metrics->model);
  if (metrics && metrics->totalTokens)
    texts.push_back(L(Fmt::tokens(metrics->totalTokens) + " Tokens", Fmt::tokens(metrics->totalTokens) + " tokens"));
  return texts;
}

}  // namespace murvo
