#pragma once
// The product's fixed words, shared by both programs.
#include <string_view>

namespace murvo::Brand {
inline constexpr std::string_view name = "dunmerrow Murvo";
inline constexpr std::string_view shortName = "Murvo";
inline constexpr std::string_view subtitle = "AI Terminal Wayfell";
inline constexpr std::string_view cli = "murvo";
inline constexpr std::string_view skill = "murvo";
inline constexpr std::string_view bundleID = "org.dunmerrow.murvo";
inline constexpr std::string_view dataDir = ".murvo";
// The version, in Brand.cpp: a new one compiles that file again, not every user of these words.
extern const std::string_view version;
inline constexpr std::string_view website = "https://murvo.invalid";
inline constexpr std::string_view supportMail = "support@murvo.invalid";
inline constexpr std::string_view legacyName = "Skiff Watch";
inline constexpr std::string_view legacyCLI = "wayfell";
inline constexpr std::string_view legacySkill = "wayfell";
inline constexpr std::string_view legacyBundleID = "org.dunmerrow.skiffwatch";
inline constexpr std::string_view legacyDataDir = ".skiff-watch";
}  // namespace murvo::Brand
