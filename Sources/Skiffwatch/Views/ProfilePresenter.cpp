/*
 * Turns the configured start profiles into titles paired with ids for the menus and the project
 * picker, and translates between a project's pinned id and the picker's value. The functions keep
 * no state; each reads the configuration it is given.
 */
#include "Skiffwatch/Views/ProfilePresenter.hpp"

#include "Skiffwatch/Model/DerivedTexts.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

// Gives none for an unknown or empty id; profileTitle() then supplies the title of the plain
// start.
std::optional<StartProfile> profileWithId(const WayfellConfig& config, const std::string& id) {
  for (const StartProfile& profile : config.profiles)
    if (profile.id == id) return profile;
  return std::nullopt;
}

std::string entryTitle(bool newSession, const std::string& profile) {
  return newSession ? L("Neue Session mit ", "New session with ") + profile : L("Fortsetzen mit ", "Resume with ") + profile;
}

}  // namespace

std::vector<ProfileMenuEntry> profileMenuEntries(const WayfellConfig& config, bool newSession) {
  std::vector<ProfileMenuEntry> entries;
  for (const StartProfile& profile : config.profiles)
    entries.push_back({entryTitle(newSession, profileTitle(profile)), profile.id});
  // The divider has no id at all, while the plain start after it has an empty one; callers must
  // tell the two apart.
  entries.push_back({{}, std::nullopt});
  entries.push_back({entryTitle(newSession, profileTitle(std::nullopt)), std::string()});
  return entries;
}

std::vector<ProfileOption> profilePickerOptions(const WayfellConfig& config) {
  std::vector<ProfileOption> options;
  std::string standard = profileTitle(profileWithId(config, config.defaultProfile));
  options.push_back({L("Standard (", "Default (") + standard + ")", std::string(autoProfile)});
  for (const StartProfile& profile : config.profiles) options.push_back({profileTitle(profile), profile.id});
  options.push_back({profileTitle(std::nullopt), std::string()});
  return options;
}

std::string profilePickerValue(const WayfellConfig& config, const std::string& path) {
  // A project pinned to the plain start has an entry with an empty id and yields "", not "auto".
  auto pinned = config.projectProfiles.find(path);
  return pinned == config.projectProfiles.end() ? std::string(autoProfile) : pinned->second;
}

std::optional<std::string> pinnedProfile(const std::string& value) {
  if (value == autoProfile) return std::nullopt;
  return value;
}

std::string profilePickerLabel() { return L("Startprofil", "Start profile"); }

}  // namespace murvo
