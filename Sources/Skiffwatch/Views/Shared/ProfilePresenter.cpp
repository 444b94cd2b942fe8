/*
 * Builds the option lists and texts with which start profiles are chosen, pinned to a project and
 * edited. Options pair a title with a value: a profile's id, an empty string for no profile or, in
 * a project's picker, autoProfile for following the default. profilePickerValue turns the
 * configuration into such a value and pinnedProfile turns it back, so the two must stay each
 * other's inverse. The configuration is only read here; storing a choice is left to the caller.
 */
#include "Skiffwatch/Views/Shared/ProfilePresenter.hpp"

#include <algorithm>

#include "Base/Text.hpp"
#include "Base/Uuid.hpp"
#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

// Returns a copy of the first match. An unknown id gives nothing, which profileTitle then names
// like the choice of no profile.
std::optional<StartProfile> profileWithId(const WayfellConfig& config, const std::string& id) {
  for (const StartProfile& profile : config.profiles)
    if (profile.id == id) return profile;
  return std::nullopt;
}

// The pickers offer models and efforts in the order of these two arrays.
constexpr std::string_view listedModels[] = {"", "haiku", "sonnet", "opus", "fable"};
constexpr std::string_view listedEfforts[] = {"", "low", "medium", "high", "xhigh", "max"};

// A model's name with its first letter in upper case; the empty model is Claude Code's default.
std::string modelTitle(std::string_view model) {
  if (model.empty()) return L("Standard", "Default");
  // The rest starts at the prefix's own size in bytes, so nothing is lost or doubled if the first
  // character takes several. "sonnet" becomes "Sonnet".
  return Text::uppercased(Text::prefix(model, 1)) + std::string(model.substr(Text::prefix(model, 1).size()));
}

std::string entryTitle(bool newSession, const std::string& profile) {
  return newSession ? L("Neue Session mit ", "New session with ") + profile
                    : L("Fortsetzen mit ", "Resume with ") + profile;
}

}  // namespace

std::vector<ProfileMenuEntry> profileMenuEntries(const WayfellConfig& config, bool newSession) {
  std::vector<ProfileMenuEntry> entries;
  for (const StartProfile& profile : config.profiles)
    entries.push_back({entryTitle(newSession, profileTitle(profile)), profile.id});
  // An entry with neither title nor id divides the profiles from the last entry. That one has an
  // id, the empty string, so a caller must tell an absent id from an empty one.
  entries.push_back({{}, std::nullopt});
  entries.push_back({entryTitle(newSession, profileTitle(std::nullopt)), std::string()});
  return entries;
}

std::vector<ProfileOption> profilePickerOptions(const WayfellConfig& config) {
  std::vector<ProfileOption> options;
  std::string standard = profileTitle(profileWithId(config, config.defaultProfile));
  // The title names the current default, but the value is autoProfile and not its id, so a project
  // left on this option follows when the default changes.
  options.push_back({L("Standard (", "Default (") + standard + ")", std::string(autoProfile)});
  for (const StartProfile& profile : config.profiles) options.push_back({profileTitle(profile), profile.id});
  options.push_back({profileTitle(std::nullopt), std::string()});
  return options;
}

// A project missing from the map follows the default; one stored with an empty string is pinned to
// no profile. The two must not be merged.
std::string profilePickerValue(const WayfellConfig& config, const std::string& path) {
  auto pinned = config.projectProfiles.find(path);
  return pinned == config.projectProfiles.end() ? std::string(autoProfile) : pinned->second;
}

// Nothing means that the project has no pin. An empty string passes through, as it is a pin of its
// own.
std::optional<std::string> pinnedProfile(const std::string& value) {
  if (value == autoProfile) return std::nullopt;
  return value;
}

std::string profilePickerLabel() { return L("Startprofil", "Start profile"); }

std::vector<ProfileOption> profileModelOptions(const StartProfile& profile) {
  std::vector<ProfileOption> options;
  // A model outside the list, for example a longer name, is put in front so that the picker can
  // show the profile's present value. The empty model is listed, so it does not appear twice.
  if (std::find(std::begin(listedModels), std::end(listedModels), profile.model) == std::end(listedModels))
    options.push_back({modelTitle(profile.model), profile.model});
  for (std::string_view model : listedModels) options.push_back({modelTitle(model), std::string(model)});
  return options;
}

std::vector<ProfileOption> profileEffortOptions() {
  std::vector<ProfileOption> options;
  for (std::string_view effort : listedEfforts) options.push_back({effortTitle(effort), std::string(effort)});
  return options;
}

// Has no autoProfile option, unlike a project's picker: the default cannot follow itself.
std::vector<ProfileOption> defaultProfileOptions(const WayfellConfig& config) {
  std::vector<ProfileOption> options{{profileTitle(std::nullopt), std::string()}};
  for (const StartProfile& profile : config.profiles) options.push_back({profileTitle(profile), profile.id});
  return options;
}

StartProfile newStartProfile() {
  StartProfile profile;
  // In a UUID's usual text form the first hyphen comes after eight characters, so the id consists
  // of hex digits alone.
  profile.id = Text::lowercased(Uuid::generate().substr(0, 8));
  profile.model = "sonnet";
  profile.effort = "medium";
  return profile;
}

// "opus[1m]" passes, "my model" fails on the space. An empty value passes too, because all_of is
// true for an empty range. The plain range tests do not depend on the locale and refuse the bytes
// of letters outside ASCII.
bool acceptableProfileValue(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view(".-_:[]").find(c) != std::string_view::npos;
  });
}

// The value stands between two separately translated pieces because the quotation marks differ by
// language; the closing mark opens the second piece.
std::string profileValueProblem(std::string_view value) {
  return L("\u201e", "\u201c") + std::string(value) +
         L("\u201c wurde nicht \u00fcbernommen: nur Buchstaben, Ziffern und . - _ : [ ] sind erlaubt.",
           "\u201d was not taken: only letters, digits and . - _ : [ ] are allowed.");
}

ProfileSettingsTexts profileSettingsTexts() {
  std::string address = "https://" + std::string(remoteControlHost) + "/code";
  // The values are matched to the struct's members by position, so a new text must go to the same
  // place in both. The last one is joined around the address, which is the same in either
  // language.
  return {
      L("Profil hinzuf\u00fcgen", "Add profile"),
      L("Standardprofil", "Default profile"),
      L("Modell-Hinweise", "Model hints"),
      L("Hinweis auf der Karte, wenn eine Opus- oder Fable-Session seit 20 Min. nur liest und sucht; der Knopf "
        "schickt /model sonnet, sobald sie wartet. Rechnet nur lokal, kostet keine Tokens.",
        "Hint on the card when an Opus or Fable session has only been reading and searching for 20 min; the button "
        "sends /model sonnet once it waits. Runs locally, costs no tokens."),
      L("Neue Sessions mit Remote Control starten", "Start new sessions with Remote Control"),
      L("H\u00e4ngt --rc an den Startbefehl: Die Session erscheint in der Claude-App und unter ",
        "Adds --rc to the start command: the session shows up in the Claude app and at ") +
          address +
          L(". Kostet keine Tokens; der Verlauf liegt dann auch bei Anthropic.",
            ". Costs no tokens; the transcript is then also stored by Anthropic."),
  };
}

}  // namespace murvo
