/*
 * Turns the settings records into JSON and back and moves the whole configuration between memory
 * and config.json. Decoding starts from a default-made record and replaces what the JSON holds, so
 * a file with few keys still gives a full configuration. The parts differ in strictness: feature
 * and phone settings default key by key, while a profile or server throws when a required field is
 * missing. Loading falls back to the defaults, and saving writes the record anew after an
 * undecodable file was put aside.
 */
#include "WayfellCore/Config.hpp"

#include "Base/System.hpp"
#include "Base/Uuid.hpp"
#include "WayfellCore/Paths.hpp"

namespace murvo {

using JSONIO::fieldOr;
using JSONIO::forgiving;
using JSONIO::optionalField;
using JSONIO::put;
using JSONIO::requiredField;

// ---- IntegrationFeatures ----

Json IntegrationFeatures::toJSON() const {
  Json out = Json::object();
  put(out, "todos", todos);
  put(out, "links", links);
  put(out, "startContext", startContext);
  put(out, "legacyRedirect", legacyRedirect);
  put(out, "jobs", jobs);
  put(out, "reports", reports);
  put(out, "autoStatus", autoStatus);
  return out;
}

IntegrationFeatures IntegrationFeatures::fromJSON(const Json& value) {
  IntegrationFeatures d;
  // The values fill the members by position, so this order must be the order of declaration; all
  // seven are bools, and a swapped pair would still compile.
  return {fieldOr(value, "todos", d.todos),
          fieldOr(value, "links", d.links),
          fieldOr(value, "startContext", d.startContext),
          fieldOr(value, "legacyRedirect", d.legacyRedirect),
          fieldOr(value, "jobs", d.jobs),
          fieldOr(value, "reports", d.reports),
          fieldOr(value, "autoStatus", d.autoStatus)};
}

// ---- MobileSettings ----

Json MobileSettings::toJSON() const {
  Json out = Json::object();
  put(out, "enabled", enabled);
  put(out, "allowStartStop", allowStartStop);
  put(out, "allowReplies", allowReplies);
  put(out, "push", push);
  put(out, "pushDetails", pushDetails);
  put(out, "pushOnlyWhenAway", pushOnlyWhenAway);
  put(out, "keepAwake", keepAwake);
  return out;
}

MobileSettings MobileSettings::fromJSON(const Json& value) {
  MobileSettings d;
  return {fieldOr(value, "enabled", d.enabled),           fieldOr(value, "allowStartStop", d.allowStartStop),
          fieldOr(value, "allowReplies", d.allowReplies), fieldOr(value, "push", d.push),
          fieldOr(value, "pushDetails", d.pushDetails),   fieldOr(value, "pushOnlyWhenAway", d.pushOnlyWhenAway),
          fieldOr(value, "keepAwake", d.keepAwake)};
}

// ---- StartProfile ----

const std::vector<StartProfile>& StartProfile::defaults() {
  // Built once, on the first call. These rows leave `name` empty and are copied into the
  // `profiles` of a new WayfellConfig, so editing a configuration does not change this list.
  static const std::vector<StartProfile> profiles = {
      {"fast", std::nullopt, "haiku", "low"},
      {"standard", std::nullopt, "sonnet", "medium"},
      {"strong", std::nullopt, "opus", "high"},
  };
  return profiles;
}

std::vector<std::string> StartProfile::argumentWords() const {
  std::vector<std::string> words;
  // Flag and value stay separate words, as a program's argument list needs them; an empty value
  // drops its flag too. The profile "fast" gives --model, haiku, --effort, low.
  if (!model.empty()) words.insert(words.end(), {"--model", model});
  if (!effort.empty()) words.insert(words.end(), {"--effort", effort});
  return words;
}

std::string StartProfile::arguments() const {
  std::string out;
  // Each word is quoted on its own, so the spaces between the words still separate them. "fast"
  // gives " --model haiku --effort low", ready to append to a command; with both values empty the
  // result is empty.
  for (const std::string& word : argumentWords()) out += " " + System::shellWord(word);
  return out;
}

Json StartProfile::toJSON() const {
  Json out = Json::object();
  put(out, "id", id);
  put(out, "name", name);
  put(out, "model", model);
  put(out, "effort", effort);
  return out;
}

// An absent `model` or `effort` throws, although an empty one is valid and means no flag; only
// `name` may be missing.
StartProfile StartProfile::fromJSON(const Json& value) {
  return {requiredField<std::string>(value, "id"), optionalField<std::string>(value, "name"),
          requiredField<std::string>(value, "model"), requiredField<std::string>(value, "effort")};
}

// ---- ServerConfig ----

ServerConfig ServerConfig::create(std::string host, std::string label) {
  return {Uuid::generate(), std::move(host), std::move(label), true, true};
}

std::string ServerConfig::name() const { return label.empty() ? host : label; }

Json ServerConfig::toJSON() const {
  Json out = Json::object();
  put(out, "id", id);
  put(out, "host", host);
  put(out, "label", label);
  put(out, "enabled", enabled);
  put(out, "openTerminal", openTerminal);
  return out;
}

ServerConfig ServerConfig::fromJSON(const Json& value) {
  return {requiredField<std::string>(value, "id"), requiredField<std::string>(value, "host"),
          requiredField<std::string>(value, "label"), requiredField<bool>(value, "enabled"),
          requiredField<bool>(value, "openTerminal")};
}

// ---- WayfellConfig ----

WayfellConfig::WayfellConfig(std::vector<std::string> projectRoots, std::string terminalApp, std::int64_t pausedDays,
                             std::string claudeCommand, std::vector<std::string> arrangeScreens)
    : projectRoots(std::move(projectRoots)),
      terminalApp(std::move(terminalApp)),
      pausedDays(pausedDays),
      claudeCommand(std::move(claudeCommand)),
      arrangeScreens(std::move(arrangeScreens)) {}

bool WayfellConfig::showUsageInStatusLine() const { return statusLineUsage.value_or(!statusLineOriginal.has_value()); }

// Built from an empty object, not from the file's content, so a key that this record does not know
// is gone after the next save. A new member needs a line here and in fromJSON, or it returns to
// its default on the next load.
Json WayfellConfig::toJSON() const {
  Json out = Json::object();
  put(out, "projectRoots", projectRoots);
  put(out, "terminalApp", terminalApp);
  put(out, "pausedDays", pausedDays);
  put(out, "claudeCommand", claudeCommand);
  put(out, "arrangeScreens", arrangeScreens);
  put(out, "terminalTitles", terminalTitles);
  put(out, "statusLineOriginal", statusLineOriginal);
  put(out, "statusLineUsage", statusLineUsage);
  put(out, "menuBarUsage", menuBarUsage);
  put(out, "titleEnvAdded", titleEnvAdded);
  put(out, "hiddenUsageLimits", hiddenUsageLimits);
  put(out, "userName", userName);
  put(out, "notifications", notifications);
  put(out, "notifyWaitingMinutes", notifyWaitingMinutes);
  put(out, "signalEdge", signalEdge);
  put(out, "appearance", appearance);
  put(out, "integration", integration);
  put(out, "language", language);
  put(out, "profiles", profiles);
  put(out, "defaultProfile", defaultProfile);
  put(out, "projectProfiles", projectProfiles);
  put(out, "modelAdvisor", modelAdvisor);
  put(out, "autoArrange", autoArrange);
  put(out, "onboardingDone", onboardingDone);
  put(out, "remoteControl", remoteControl);
  put(out, "mobile", mobile);
  put(out, "servers", servers);
  put(out, "relay", relay);
  return out;
}

WayfellConfig WayfellConfig::fromJSON(const Json& value) {
  const Json& obj = JSONIO::object(value);
  WayfellConfig c;
  c.projectRoots = fieldOr(obj, "projectRoots", c.projectRoots);
  c.terminalApp = fieldOr(obj, "terminalApp", c.terminalApp);
  c.pausedDays = fieldOr(obj, "pausedDays", c.pausedDays);
  c.claudeCommand = fieldOr(obj, "claudeCommand", c.claudeCommand);
  c.arrangeScreens = fieldOr(obj, "arrangeScreens", c.arrangeScreens);
  c.terminalTitles = fieldOr(obj, "terminalTitles", c.terminalTitles);
  c.statusLineOriginal = optionalField<std::string>(obj, "statusLineOriginal");
  c.statusLineUsage = optionalField<bool>(obj, "statusLineUsage");
  c.menuBarUsage = fieldOr(obj, "menuBarUsage", c.menuBarUsage);
  c.titleEnvAdded = fieldOr(obj, "titleEnvAdded", c.titleEnvAdded);
  c.hiddenUsageLimits = fieldOr(obj, "hiddenUsageLimits", c.hiddenUsageLimits);
  c.userName = optionalField<std::string>(obj, "userName");
  c.notifications = fieldOr(obj, "notifications", c.notifications);
  c.notifyWaitingMinutes = fieldOr(obj, "notifyWaitingMinutes", c.notifyWaitingMinutes);
  c.signalEdge = fieldOr(obj, "signalEdge", c.signalEdge);
  c.appearance = fieldOr(obj, "appearance", c.appearance);
  // The nested values go through `forgiving`: one that does not decode leaves the other settings
  // intact, where a plain key of the wrong type throws and the whole file gives way to the
  // defaults.
  c.integration = forgiving(obj, "integration", c.integration);
  c.language = fieldOr(obj, "language", c.language);
  c.profiles = forgiving(obj, "profiles", c.profiles);
  c.defaultProfile = fieldOr(obj, "defaultProfile", c.defaultProfile);
  c.projectProfiles = fieldOr(obj, "projectProfiles", c.projectProfiles);
  c.modelAdvisor = fieldOr(obj, "modelAdvisor", c.modelAdvisor);
  c.autoArrange = fieldOr(obj, "autoArrange", c.autoArrange);
  // Must come after `projectRoots`, on which its fallback rests: without the key, a file with at
  // least one root counts as onboarded and one with no roots does not. A stored value wins over
  // both.
  c.onboardingDone = fieldOr(obj, "onboardingDone", !c.projectRoots.empty());
  c.remoteControl = fieldOr(obj, "remoteControl", c.remoteControl);
  c.mobile = forgiving(obj, "mobile", c.mobile);
  c.servers = forgiving(obj, "servers", c.servers);
  c.relay = optionalField<std::string>(obj, "relay");
  return c;
}

// Leaves an undecodable file where it is until `save` puts it aside. The caller cannot tell
// defaults from settings that were read; loadKeepingUnreadable reports that.
WayfellConfig WayfellConfig::load() { return JSONIO::read<WayfellConfig>(Paths::config()).value_or(WayfellConfig()); }

WayfellConfig::Loaded WayfellConfig::loadKeepingUnreadable() {
  auto url = Paths::config();
  if (auto config = JSONIO::read<WayfellConfig>(url)) return {std::move(*config), std::nullopt, true};
  std::error_code error;
  // symlink_status looks at the link itself, so a link with a missing target counts as present and
  // goes on to be kept aside. With nothing at the path the result is plain defaults, no kept path
  // and `fromFile` false.
  if (!std::filesystem::exists(std::filesystem::symlink_status(url, error))) return {};
  auto kept = JSONIO::keepAside(url);
  // The copy holds the bytes now: with the file gone, the next save has nothing left to keep a second time.
  std::filesystem::remove(url, error);
  return {WayfellConfig(), kept};
}

void WayfellConfig::save() const {
  Paths::ensureDirs();
  auto url = Paths::config();
  // Has to run before the write, which replaces the file and with it the text that did not decode.
  JSONIO::keepUndecodable<WayfellConfig>(url);
  JSONIO::write(*this, url);
}

}  // namespace murvo
