#pragma once
// The settings in force and what follows from them: the configuration as read at start (an unreadable file kept
// aside), its saving with the language, skills and appearance it carries, a project's start profile, hidden usage
// limits, project roots, the Claude Code integration (hooks and skills, the status line, the title switch), the
// terminal's availability and starting at login.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelHands.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/FolderCache.hpp"

namespace murvo {

// Which parts of the Claude Code integration are in place on disk now.
struct IntegrationParts {
  bool installed = false;  // the helper, its hooks and its skills
  bool statusLine = false;
  bool titleControl = false;

  static IntegrationParts read();
  bool operator==(const IntegrationParts&) const = default;
};

class SettingsState {
 public:
  // What the settings need of the rest of the model; each is set by the model that owns them.
  struct Hands {
    // The interface language changed and is in force; runs before the new language is announced.
    std::function<void()> languageChanged;
    // Makes the application light, dark or follow the system.
    std::function<void(const std::string& appearance)> applyAppearance;
    // A save went through: the lists and the phone links follow the saved settings.
    std::function<void()> saved;
    // Asks the user for one folder; none when cancelled.
    std::function<std::optional<std::string>()> chooseFolder;
  };
  // Whether a call of the terminal went through.
  using Outcome = std::function<void(bool ok)>;

  SettingsState(ModelContext& context, Hands hands);
  SettingsState(const SettingsState&) = delete;
  SettingsState& operator=(const SettingsState&) = delete;

  // Where the settings announce what they publish.
  ModelContext& context() const { return context_; }

  // ---- Published values ----
  const WayfellConfig& config() const { return config_; }
  bool integrationInstalled() const { return integrationInstalled_; }
  bool statusLineInstalled() const { return statusLineInstalled_; }
  bool titleControlInstalled() const { return titleControlInstalled_; }
  // Why the last configuration save failed; none once a save succeeded.
  const std::optional<std::string>& configSaveProblem() const { return configSaveProblem_; }
  // No notification service on the session bus takes the desktop notifications.
  bool notificationServiceMissing() const { return notificationServiceMissing_; }
  // Where the configuration file found at start went when it could not be read (the model started on defaults).
  const std::optional<std::filesystem::path>& unreadableConfigCopy() const { return unreadableConfigCopy_; }

  // ---- At start ----
  // Reads the configuration; one that cannot be read is kept aside and the defaults are taken.
  void load();
  // Brings the installed helper and skills up to date and reads which parts of the integration are installed.
  // `bundledHelper` is the helper program found beside the application.
  void refreshIntegration(std::optional<std::filesystem::path> bundledHelper);
  void setNotificationServiceMissing(bool missing);
  // Takes over the integration's parts as read from disk: `murvo install` or `uninstall` in a terminal changes them.
  void followIntegration(const IntegrationParts& parts);
  // Takes over the configuration file when another program changed it (`murvo install --language`, an editor), so
  // that the next save keeps what it wrote; `onDisk` is the file's stamp now. A file that cannot be read or is gone
  // leaves the settings in use as they are.
  void followConfigFile(const std::optional<FileStamp>& onDisk);

  // ---- Assignments and saving ----
  // Publishes only; saving is the configuration save's job. A new language is put in force at once and announced
  // after the configuration, with the displays' names in it.
  void setConfig(WayfellConfig config);
  // Saves the configuration and applies what follows from it: language, skills, lists and the phone links.
  void saveConfig();
  // Makes the application light, dark or follow the system, as the configuration says.
  void applyAppearance();
  void setProjectProfile(const std::optional<std::string>& profileId, const std::string& path);
  void setUsageLimit(const std::string& key, bool visible);
  // Stores the displays chosen for the arrangement.
  void setArrangeScreens(std::vector<std::string> keys);
  void addRootViaPanel();
  void removeRoot(const std::string& root);

  // ---- The integration; the installer's texts come back for the caller to show ----
  std::string installIntegration();
  // Removes the integration, then takes over the configuration and flags as the uninstaller left them.
  std::string removeIntegration();
  // The setup assistant's sequence: the integration with the helper first, then the status line (only over an
  // installed helper) and the title switch when asked for; each step's lines, joined by line feeds.
  std::string setUpIntegration(bool withStatusLine, bool withTitles);
  // The helper program is installed in the data directory.
  bool helperInstalled() const;
  std::string setStatusLine(bool on);
  std::string setTitleControl(bool on);

  // ---- The system ----
  // Whether the terminal (tmux) can be driven, told through `done`; there is nothing to ask the user for.
  void requestTerminalAccess(Outcome done);
  void setLaunchAtLogin(bool on);
  // The application is registered to start at login (its autostart entry exists).
  bool launchesAtLogin() const;

 private:
  void publish(ModelValue value) { context_.publish(value); }
  // Saves the configuration; a failure is logged and shown once as a toast.
  bool saveConfigFile();
  // Publishes the configuration and the integration's flags as the installer left them.
  void reloadConfigAfterInstaller();
  // The helper program the integration installs: the one found beside the application, else the installed one
  // unless it launches a program that is gone.
  std::optional<std::filesystem::path> helperSource() const;

  ModelContext& context_;
  Hands hands_;
  WayfellConfig config_;
  bool integrationInstalled_ = false;
  bool statusLineInstalled_ = false;
  bool titleControlInstalled_ = false;
  std::optional<std::string> configSaveProblem_;
  bool notificationServiceMissing_ = false;
  std::optional<std::filesystem::path> unreadableConfigCopy_;
  std::optional<std::filesystem::path> bundledHelper_;
  // The configuration file's stamp when it was last read or written here.
  std::optional<FileStamp> configStamp_;
  // What the skills were last written for; none while the settings in use were not read from their file (missing,
  // or kept aside as unreadable): the skills then stay as they are until the settings are saved.
  struct SkillSettings {
    std::string language;
    IntegrationFeatures integration;
    bool operator==(const SkillSettings&) const = default;
  };
  std::optional<SkillSettings> skillsWrittenFor_;
};

}  // namespace murvo
