/*
 * Builds the texts, choice lists and enabled states that the settings form shows, and decides when
 * a changed configuration has to be written to disk. The functions in SettingsTexts keep nothing
 * between calls: they resolve their wording through L each time, so a form built again after a
 * language change gets fresh strings. SettingsAvailability::of derives its flags from the settings
 * state on demand, and SettingsView asks for them whenever it redraws. ConfigSaveRule is the one
 * part with memory, since each answer depends on the value it was given before.
 */
#include "Skiffwatch/Views/Settings/SettingsPresenter.hpp"

#include <algorithm>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/SettingsState.hpp"
#include "Skiffwatch/Views/Phone/PhonePresenter.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo::SettingsTexts {

// The order is a contract: SettingsView picks its titles by position, 0 to 4 and 7 to 9, so an
// entry inserted or moved here puts the wrong heading over a section unless those indices change
// too.
std::vector<std::string> sectionHeaders() {
  return {
      L("Projektordner", "Project folders"),
      L("Anzeige", "Display"),
      L("Start-Profile", "Start profiles"),
      L("Claude-Integration \u00b7 Tokens", "Claude integration \u00b7 Tokens"),
      L("Terminals anordnen", "Arrange terminals"),
      PhoneTexts::header(),
      L("Server (SSH)", "Servers (SSH)"),
      "Terminal",
      L("Claude-Integration", "Claude integration"),
      L("Allgemein", "General"),
  };
}

// Each entry carries a pointer to the bool it controls, so one loop in SettingsView::tokens can
// both read and write every switch. A new switch needs only an entry here and its field in
// IntegrationFeatures.
std::vector<TokenSwitch> tokenSwitches() {
  return {
      {&IntegrationFeatures::todos, L("Todo-Liste (Plan + Absturzsicherung)", "Todo list (plan + crash safety)"),
       L("Skill +\u2248105 Tokens je /murvo-Aufruf, \u224820 je Abhaken.",
         "Skill +\u2248105 tokens per /murvo call, \u224820 per check-off.")},
      {&IntegrationFeatures::links, L("Links in Aufgaben", "Links in tasks"),
       L("Skill +\u224895 Tokens je /murvo-Aufruf.", "Skill +\u224895 tokens per /murvo call.")},
      {&IntegrationFeatures::jobs, L("L\u00e4ufe mit Fortschritt (murvo job)", "Runs with progress (murvo job)"),
       L("Skill +\u224890 Tokens je /murvo-Aufruf, \u224820 je Meldung. Skripte k\u00f6nnen selbst melden (kostet "
         "nichts).",
         "Skill +\u224890 tokens per /murvo call, \u224820 per report. Scripts can report themselves (free).")},
      {&IntegrationFeatures::reports, L("Berichte (murvo report)", "Reports (murvo report)"),
       L("Skill +\u224885 Tokens je /murvo-Aufruf; ein Bericht kostet so viele Tokens, wie er lang ist. "
         "Standardm\u00e4\u00dfig aus.",
         "Skill +\u224885 tokens per /murvo call; a report costs as many tokens as it is long. Off by default.")},
      {&IntegrationFeatures::autoStatus, L("Status automatisch holen", "Fetch status automatically"),
       L("Schickt /murvo selbst, wenn eine Session gearbeitet hat, seit 2 Min. wartet und ihr Projekt noch keinen "
         "Status hat \u2013 h\u00f6chstens einmal je Session, frische Sessions nie. \u2248850 Tokens je Aufruf. "
         "Standardm\u00e4\u00dfig aus.",
         "Sends /murvo by itself when a session has done some work, has been waiting for 2 min and its project has "
         "no status yet \u2013 at most once per session, never to fresh sessions. \u2248850 tokens per call. Off by "
         "default.")},
      {&IntegrationFeatures::startContext,
       L("Notizen und offene Punkte beim Session-Start", "Notes and open items at session start"),
       L("\u224850\u2013200 Tokens je Start, Fortsetzen und /compact.",
         "\u224850\u2013200 tokens per start, resume and /compact.")},
      {&IntegrationFeatures::legacyRedirect, L("Alter Skill-Name /wayfell", "Old skill name /wayfell"),
       L("\u22486 Tokens je Session.", "\u22486 tokens per session.")},
  };
}

// Without a usage snapshot the two fixed keys are still returned, so the result is never empty.
std::vector<UsageKey> usageKeys(const std::optional<UsageSnapshot>& usage) {
  std::vector<UsageKey> keys{{"five_hour", "5h"}, {"seven_day", "7d"}};
  if (!usage) return keys;
  for (const UsageLimit& limit : usage->sortedLimits()) {
    // The search covers the keys added so far, not just the two fixed ones. With reported limits
    // five_hour, x and x the result is five_hour, seven_day, x: the fixed label "5h" wins over the
    // reported one, and the second x is dropped.
    bool listed = std::any_of(keys.begin(), keys.end(), [&](const UsageKey& each) { return each.key == limit.key; });
    if (!listed) keys.push_back({limit.key, limit.label});
  }
  return keys;
}

// Passes a singular and a plural wording for each language along with the number, whose place is
// marked by {}.
std::string pausedDaysLabel(std::int64_t days) {
  return L(
      days,
      {"Pausierte Projekte zeigen, wenn zuletzt vor h\u00f6chstens {} Tag bearbeitet",
       "Pausierte Projekte zeigen, wenn zuletzt vor h\u00f6chstens {} Tagen bearbeitet"},
      {"Show paused projects last edited at most {} day ago", "Show paused projects last edited at most {} days ago"});
}

// One wording per language is enough here, because the abbreviated unit reads the same for 1 and
// for 5.
std::string waitingMinutesLabel(std::int64_t minutes) {
  auto n = std::to_string(minutes);
  return L("Bei Warten nach " + n + " Min. melden", "Notify after waiting " + n + " min");
}

// The first half of each pair is what ends up in the configuration, so it must stay the same in
// every language. The two language names bypass L and therefore read alike whichever language is
// active.
Choices languageChoices() {
  return {{"system", L("Wie das System", "Like the system")}, {"de", "Deutsch"}, {"en", "English"}};
}

Choices appearanceChoices() {
  return {
      {"system", L("Wie das System", "Like the system")}, {"light", L("Hell", "Light")}, {"dark", L("Dunkel", "Dark")}};
}

// The symbol name goes to SymbolView as it is; the colour is chosen by the view from the installed
// flag.
IntegrationState integrationState(bool installed) {
  if (installed) return {"checkmark.circle.fill", true, L("Eingerichtet", "Set up")};
  return {"exclamationmark.circle", false, L("Nicht eingerichtet", "Not set up")};
}

std::string notificationServiceMissing() {
  return L("Kein Mitteilungsdienst antwortet auf dem Sitzungsbus – Mitteilungen erscheinen nicht.",
           "No notification service answers on the session bus – notifications are not shown.");
}

std::string unreadableConfig(const std::string& keptCopy) {
  return L(
      "config.json war nicht lesbar – der Murvo läuft mit den Standard-Einstellungen. Die Datei liegt jetzt "
      "unter " +
          keptCopy + ".",
      "config.json could not be read – Murvo runs with the default settings. The file was kept as " + keptCopy + ".");
}

// Trimming serves only the emptiness test. The text is stored as typed, so " Max " keeps its outer
// spaces while "   " stores nothing.
std::optional<std::string> storedUserName(const std::string& typed) {
  if (Text::trimWhitespaceAndNewlines(typed).empty()) return std::nullopt;
  return typed;
}

// Only a plain space starts a new word: "USER NAME" becomes "User Name", but "USER-NAME" becomes
// "User-name". Spaces are copied one for one, so a double space stays double.
std::string namePlaceholder(const std::string& userLabel) {
  std::string result;
  bool wordStart = true;
  for (const std::string& character : Text::characters(userLabel)) {
    bool space = character == " ";
    result += space ? character : wordStart ? Text::uppercased(character) : Text::lowercased(character);
    wordStart = space;
  }
  return result;
}

}  // namespace murvo::SettingsTexts

namespace murvo {

SettingsAvailability SettingsAvailability::of(const SettingsState& settings) {
  SettingsAvailability availability;
  availability.statusLineSwitch = settings.integrationInstalled();
  availability.usageSwitch = settings.statusLineInstalled();
  // Both conditions must hold: with the integration installed but terminal titles off, the switch
  // stays disabled.
  availability.titleSwitch = settings.integrationInstalled() && settings.config().terminalTitles;
  availability.waitingStepper = settings.config().notifications;
  return availability;
}

bool ConfigSaveRule::needsSave(const WayfellConfig& current) {
  // The comparison is with the last value seen, not with the first one. Going from A to B and back
  // to A therefore asks for two saves, which leaves A on disk again, while a second announcement
  // of B asks for none.
  if (current == last_) return false;
  last_ = current;
  return true;
}

}  // namespace murvo
