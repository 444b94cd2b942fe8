// The settings' actions: saving the configuration with what follows from it, a project's start profile, hidden
// usage limits, project roots, the Claude Code integration (hooks and skills, the status line, the title switch),
// the terminal's availability and starting at login.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Platform/LoginItem.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "Skiffwatch/Model/AppModel.inc"
#include "WayfellCore/Installer.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProjectResolver.hpp"

namespace murvo {

namespace fs = std::filesystem;

namespace {

bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

}  // namespace

void AppModel::saveConfig() {
  bool saved = saveConfigFile();
  if (L10n::setting() != config_.language) L10n::setSetting(config_.language);
  // Compared with the language the skills were written in, not the interface's: a view may already have
  // switched the interface to the new language when the save comes. The skills follow saved settings only.
  SkillSettings saving{config_.language, config_.integration};
  if (saved && skillsWrittenFor_ != saving) {
    skillsWrittenFor_ = saving;
    Installer::refreshSkills();
  }
  applyAppearance();
  refreshSlow();
  projectList_.rebuild();
  mobile_->settingsChanged();
  relay_->settingsChanged();
}

void AppModel::setProjectProfile(const std::optional<std::string>& profileId, const std::string& path) {
  if (profileId) config_.projectProfiles[path] = *profileId;
  else config_.projectProfiles.erase(path);
  publish(Value::config);
  saveConfig();
}

void AppModel::setUsageLimit(const std::string& key, bool visible) {
  auto& hidden = config_.hiddenUsageLimits;
  hidden.erase(std::remove(hidden.begin(), hidden.end(), key), hidden.end());
  if (!visible) hidden.push_back(key);
  publish(Value::config);
  saveConfigFile();
}

void AppModel::addRootViaPanel() {
  auto chosen = hooks.chooseFolder();
  if (!chosen) return;
  auto root = ProjectResolver::normalize(*chosen);
  auto& roots = config_.projectRoots;
  if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  publish(Value::config);
  saveConfig();
}

void AppModel::removeRoot(const std::string& root) {
  auto& roots = config_.projectRoots;
  roots.erase(std::remove(roots.begin(), roots.end(), root), roots.end());
  publish(Value::config);
  saveConfig();
}

void AppModel::reloadConfigAfterInstaller() {
  setConfig(WayfellConfig::load());
  publishIfChanged(integrationInstalled_, Installer::isInstalled(), Value::integrationInstalled);
  publishIfChanged(statusLineInstalled_, Installer::isStatusLineInstalled(), Value::statusLineInstalled);
  publishIfChanged(titleControlInstalled_, Installer::isTitleControlInstalled(), Value::titleControlInstalled);
}

std::optional<fs::path> AppModel::helperSource() const {
  if (bundledHelper_ && isExecutableFile(*bundledHelper_)) return bundledHelper_;
  if (isExecutableFile(Paths::cli())) return Paths::cli();
  return std::nullopt;
}

std::string AppModel::helperMissingText() {
  return L("\u2717 Hilfsprogramm 'murvo' nicht neben der Anwendung gefunden.",
           "\u2717 Helper 'murvo' not found next to the application.");
}

std::string AppModel::installIntegration() {
  auto helper = helperSource();
  if (!helper) return helperMissingText();
  auto report = Installer::install(*helper, config_.projectRoots);
  reloadConfigAfterInstaller();
  return joined(report.lines);
}

std::string AppModel::removeIntegration() {
  auto report = Installer::uninstall();
  // The uninstaller rewrote the configuration file; the model takes it over so no later save writes back the
  // settings it removed.
  reloadConfigAfterInstaller();
  return joined(report.lines);
}

bool AppModel::helperInstalled() const { return isExecutableFile(Paths::cli()); }

std::string AppModel::setUpIntegration(bool withStatusLine, bool withTitles) {
  // Without a helper the hooks would call nothing: no step writes anything, so no set-up is left half done.
  if (!helperSource()) return helperMissingText();
  std::string report = installIntegration();
  if (withStatusLine) {
    // The status line runs the installed helper: without one it would show nothing but errors.
    report += "\n" + (helperInstalled() ? setStatusLine(true)
                                        : L("\u2717 Statuszeile nicht eingerichtet: Das Hilfsprogramm fehlt.",
                                            "\u2717 Status line not set up: the helper is missing."));
  }
  if (withTitles) report += "\n" + setTitleControl(true);
  return report;
}

std::string AppModel::setStatusLine(bool on) {
  auto report = on ? Installer::installStatusLine() : Installer::removeStatusLine();
  reloadConfigAfterInstaller();
  return joined(report.lines);
}

std::string AppModel::setTitleControl(bool on) {
  auto report = on ? Installer::installTitleControl() : Installer::removeTitleControl();
  reloadConfigAfterInstaller();
  std::string text = joined(report.lines);
  if (!on && titleControlInstalled_)
    text += "\n" + L("Hinweis: Die Einstellung war schon vor dem Murvo gesetzt und bleibt erhalten.",
                     "Note: this setting existed before Murvo and stays in place.");
  return text;
}

bool AppModel::launchesAtLogin() const { return LoginItem::isEnabled(); }

void AppModel::requestTerminalAccess(Outcome done) {
  if (!session_->live()) return done(false);
  onTerminal([](TerminalController& terminal) { return terminal.tabTitles(); },
             [done = std::move(done)](AppModel&, const TerminalResult<std::map<std::string, std::string>>& titles) {
               done(titles.ok());
             });
}

void AppModel::setLaunchAtLogin(bool on) {
  try {
    if (on) LoginItem::enable(fs::read_symlink("/proc/self/exe"));
    else LoginItem::disable();
  } catch (const std::system_error& error) {
    panel_.showToast(error.code().message());
  } catch (const std::exception& error) {
    panel_.showToast(error.what());
  }
  publish(Value::launchAtLogin);  // also when it failed: the switches show what is in force
}

}  // namespace murvo
