#pragma once
// The entries of the start-profile menus and of a project's profile picker, from the configuration. The empty
// id is the plain start ("Like Claude Code"); the picker's "auto" means no profile pinned to the project.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WayfellCore/Config.hpp"

namespace murvo {

inline constexpr std::string_view autoProfile = "auto";
// The host of Claude's web application, where a session started with remote control is reached.
inline constexpr std::string_view remoteControlHost = "claude.ai";

struct ProfileMenuEntry {
  std::string title;
  std::optional<std::string> profileId;  // none: the divider
};
// One entry per profile, a divider, then the plain start.
std::vector<ProfileMenuEntry> profileMenuEntries(const WayfellConfig& config, bool newSession);

struct ProfileOption {
  std::string title;
  std::string value;
};
// "Default (…)", one option per profile, "Like Claude Code".
std::vector<ProfileOption> profilePickerOptions(const WayfellConfig& config);
// The pinned id of the project, else "auto".
std::string profilePickerValue(const WayfellConfig& config, const std::string& path);
// What choosing `value` pins: none for "auto" (the entry is removed), else the id (the empty id included).
std::optional<std::string> pinnedProfile(const std::string& value);
std::string profilePickerLabel();

// ---- The settings section of the start profiles ----

// The model choices of a profile: a hand-written model first (capitalised), then Default, Haiku, Sonnet, Opus,
// Fable.
std::vector<ProfileOption> profileModelOptions(const StartProfile& profile);
// Default, low, medium, high, very high, max.
std::vector<ProfileOption> profileEffortOptions();
// "Like Claude Code", then one option per profile.
std::vector<ProfileOption> defaultProfileOptions(const WayfellConfig& config);
// A new profile: 8 lower-case hexadecimal digits of a fresh UUID, no name, sonnet at medium effort.
StartProfile newStartProfile();
// A model or effort value reaches Claude Code's command line: letters, digits, ".", "-", "_", ":", "[" and "]".
bool acceptableProfileValue(std::string_view value);
// Why a typed value was not taken.
std::string profileValueProblem(std::string_view value);

struct ProfileSettingsTexts {
  std::string addProfile;
  std::string defaultProfile;
  std::string modelHints;
  std::string modelHintsCaption;
  std::string remoteControl;
  std::string remoteControlCaption;
};
ProfileSettingsTexts profileSettingsTexts();

}  // namespace murvo
