#pragma once
// The entries of the start-profile menus and of a project's profile picker, from the configuration. The empty
// id is the plain start ("Like Claude Code"); the picker's "auto" means no profile pinned to the project.
#include <optional>
#include <string>
#include <vector>

#include "WayfellCore/Config.hpp"

namespace murvo {

inline constexpr std::string_view autoProfile = "auto";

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

}  // namespace murvo
