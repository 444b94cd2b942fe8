#pragma once
// The texts of the skills that tell Claude Code sessions how to report to the helper: the status skill,
// the wrap-up skill and the redirect from the former skill name. Built in the interface language with
// the helper command and the user's name of the moment of writing.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "WayfellCore/Config.hpp"

namespace murvo::Templates {

struct Skill {
  std::string name;  // the skill's name and folder
  std::function<std::string(const std::string& command, const IntegrationFeatures&)> content;
};

// The line that marks a skill file as this program's own, and the one its former name wrote.
inline constexpr std::string_view skillMarker = "<!-- dunmerrow-murvo -->";
inline constexpr std::string_view legacySkillMarker = "<!-- skiff-watch -->";

// Every skill this program may write, in the order of removal.
inline constexpr std::string_view allSkillNames[] = {"murvo", "abschluss", "wayfell"};

// The status and wrap-up skills, and the redirect skill when `legacyRedirect` is on.
std::vector<Skill> skills(const IntegrationFeatures& features);

std::string murvoSkill(const std::string& command, const IntegrationFeatures& features);
std::string wrapUpSkill(const std::string& command, const IntegrationFeatures& features);
std::string legacyRedirectSkill(const std::string& command, const IntegrationFeatures& features);

}  // namespace murvo::Templates
