#pragma once
// The user's settings: one record in config.json, decoded forgivingly key by key, loaded without ever
// failing and saved whole and atomically.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WayfellCore/JSONIO.hpp"

namespace murvo {

// Which parts of the Claude Code integration are on.
struct IntegrationFeatures {
  bool todos = true;
  bool links = true;
  bool startContext = true;
  bool legacyRedirect = true;
  bool jobs = true;
  bool reports = false;
  bool autoStatus = false;

  bool operator==(const IntegrationFeatures&) const = default;
  Json toJSON() const;
  static IntegrationFeatures fromJSON(const Json& value);
};

// The phone link.
struct MobileSettings {
  bool enabled = false;
  bool allowStartStop = true;
  bool allowReplies = true;
  bool push = true;
  bool pushDetails = true;
  bool pushOnlyWhenAway = true;
  bool keepAwake = false;

  bool operator==(const MobileSettings&) const = default;
  Json toJSON() const;
  static MobileSettings fromJSON(const Json& value);
};

// A choice of model and effort for starting Claude Code.
struct StartProfile {
  std::string id;
  std::optional<std::string> name;
  std::string model;   // empty: no --model
  std::string effort;  // empty: no --effort

  static const std::vector<StartProfile>& defaults();  // fast, standard, strong
  // "--model", the model, "--effort", the effort, for the non-empty values: the arguments as Claude Code takes them.
  std::vector<std::string> argumentWords() const;
  // The same words for a command line, each with a space before it; a value with characters outside
  // [A-Za-z0-9._:/-] is single-quoted so it stays one inert shell word.
  std::string arguments() const;

  bool operator==(const StartProfile&) const = default;
  Json toJSON() const;
  static StartProfile fromJSON(const Json& value);
};

// An ssh server whose sessions are shown.
struct ServerConfig {
  std::string id;
  std::string host;
  std::string label;
  bool enabled = true;
  bool openTerminal = true;

  // A new entry with a fresh upper-case UUID, enabled and opening a terminal.
  static ServerConfig create(std::string host, std::string label);
  // The label when not empty, else the host.
  std::string name() const;

  bool operator==(const ServerConfig&) const = default;
  Json toJSON() const;
  static ServerConfig fromJSON(const Json& value);
};

struct WayfellConfig {
  std::vector<std::string> projectRoots;
  std::string terminalApp = "Terminal";
  std::int64_t pausedDays = 14;
  std::string claudeCommand = "claude";
  std::vector<std::string> arrangeScreens;
  bool terminalTitles = true;
  std::optional<std::string> statusLineOriginal;
  std::optional<bool> statusLineUsage;
  bool menuBarUsage = true;
  bool titleEnvAdded = false;
  std::vector<std::string> hiddenUsageLimits;
  std::optional<std::string> userName;
  bool notifications = true;
  std::int64_t notifyWaitingMinutes = 3;
  bool signalEdge = false;
  std::string appearance = "system";
  IntegrationFeatures integration;
  std::string language = "system";
  std::vector<StartProfile> profiles = StartProfile::defaults();
  std::string defaultProfile;
  std::map<std::string, std::string> projectProfiles;
  bool modelAdvisor = true;
  bool autoArrange = false;
  bool onboardingDone = false;
  bool remoteControl = false;
  MobileSettings mobile;
  std::vector<ServerConfig> servers;
  std::optional<std::string> relay;  // the relay service phones pair through; none: the saved or the default one

  // The default configuration.
  WayfellConfig() = default;
  // The first five keys given, every other key at its default.
  WayfellConfig(std::vector<std::string> projectRoots, std::string terminalApp, std::int64_t pausedDays,
                std::string claudeCommand, std::vector<std::string> arrangeScreens);

  // statusLineUsage when present, else true exactly when no original status line is wrapped.
  bool showUsageInStatusLine() const;

  // config.json, or the default configuration when it is missing, unreadable or undecodable.
  static WayfellConfig load();
  struct Loaded;
  // As `load`, for a program that tells the user: a file there that cannot be read or decoded is moved aside to
  // "config.json.bad-<UTC time>" before the defaults are taken, and that path is given back. Throws
  // std::filesystem::filesystem_error when the file cannot be kept.
  static Loaded loadKeepingUnreadable();
  // Writes config.json atomically. A present file that does not decode is first moved aside to
  // "config.json.bad-<UTC time>" so hand-written settings are never lost. Throws on failure.
  void save() const;

  bool operator==(const WayfellConfig&) const = default;
  Json toJSON() const;
  // Throws JSONIO::DecodeError when the value is not an object or a plain key has the wrong type.
  static WayfellConfig fromJSON(const Json& value);
};

struct WayfellConfig::Loaded {
  WayfellConfig config;
  std::optional<std::filesystem::path> keptAside;  // where an unreadable file went
  bool fromFile = false;                           // the settings were read from the file, not the defaults
};

}  // namespace murvo
