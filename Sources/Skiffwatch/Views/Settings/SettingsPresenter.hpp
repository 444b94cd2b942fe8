#pragma once
// What the settings window shows, as pure functions of the model and the configuration: its ten section
// headers, the token switches, the usage-limit checkboxes, the labels with numbers, which controls are
// operable, the name field's rules, and the rule that saves the configuration once per changed value.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/Usage.hpp"

namespace murvo::SettingsTexts {

// The ten section headers, top to bottom, in the interface language.
std::vector<std::string> sectionHeaders();

struct TokenSwitch {
  bool IntegrationFeatures::*field;
  std::string label;
  std::string explanation;
};
// The seven integration switches in the order they are shown.
std::vector<TokenSwitch> tokenSwitches();

struct UsageKey {
  std::string key;
  std::string label;
  friend bool operator==(const UsageKey&, const UsageKey&) = default;
};
// "5h" and "7d" first, then every further limit the usage reports, each key once.
std::vector<UsageKey> usageKeys(const std::optional<UsageSnapshot>& usage);

std::string pausedDaysLabel(std::int64_t days);
std::string waitingMinutesLabel(std::int64_t minutes);

// The language and appearance pickers: (stored value, shown text).
using Choices = std::vector<std::pair<std::string, std::string>>;
Choices languageChoices();
Choices appearanceChoices();

// The integration's state row: symbol and text.
struct IntegrationState {
  std::string symbol;
  bool installed = false;
  std::string text;
};
IntegrationState integrationState(bool installed);

// Under the notification switch while no notification service on the session bus takes the notifications.
std::string notificationServiceMissing();
// At the top of the form when the configuration file found at start could not be read: where it went.
std::string unreadableConfig(const std::string& keptCopy);

// What the name field stores for the text typed: none when it is empty or only white space.
std::optional<std::string> storedUserName(const std::string& typed);
// The name field's placeholder: the model's upper-case label with each word capitalised.
std::string namePlaceholder(const std::string& userLabel);

}  // namespace murvo::SettingsTexts

namespace murvo {

class SettingsState;

// Which controls of the form can be operated now.
struct SettingsAvailability {
  bool statusLineSwitch = false;  // while the integration is installed
  bool usageSwitch = false;       // while the helper's status line is installed
  bool titleSwitch = false;       // while the integration is installed and terminal titles are on
  bool waitingStepper = false;    // while notifications are on

  static SettingsAvailability of(const SettingsState& settings);
  friend bool operator==(const SettingsAvailability&, const SettingsAvailability&) = default;
};

// The form's save rule: the value present when the form is first shown is taken as saved; every later value
// that differs from the one seen before asks for one save.
class ConfigSaveRule {
 public:
  explicit ConfigSaveRule(WayfellConfig shown) : last_(std::move(shown)) {}
  // True when `current` differs from the value seen before (and is now the one seen).
  bool needsSave(const WayfellConfig& current);

 private:
  WayfellConfig last_;
};

}  // namespace murvo
