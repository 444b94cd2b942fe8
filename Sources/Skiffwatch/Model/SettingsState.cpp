/*
 * Keeps the configuration in memory in step with its file, the installed integration and the
 * interface. Most edits change config_, announce it and then save; setConfig alone leaves the
 * saving to its caller. A full save also carries the language, skills and appearance along, while
 * smaller edits only write the file. Installer calls run the other way round: they change the disk
 * first, then the configuration and the three flags are read back. A file stamp tells changes made
 * by other programs from the model's own saves.
 */
#include "Skiffwatch/Model/SettingsState.hpp"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Platform/LoginItem.hpp"
#include "WayfellCore/HelperLauncher.hpp"
#include "WayfellCore/Installer.hpp"
#include "WayfellCore/JSONIO.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProjectResolver.hpp"

namespace murvo {

namespace fs = std::filesystem;

namespace {

// The error_code overload makes a missing path count as not executable instead of throwing. The
// regular file test is needed because X_OK also succeeds for a directory that may be entered.
bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// Puts a line feed between lines, none at the end: "a" and "b" give two lines, an empty list gives
// an empty text.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

std::string logLine(const std::string& text) { return "dunmerrow Murvo \u2013 " + text; }

std::string helperMissingText() {
  return L("\u2717 Hilfsprogramm 'murvo' nicht neben der Anwendung gefunden.",
           "\u2717 Helper 'murvo' not found next to the application.");
}

}  // namespace

// The braces fill the fields in the order they are declared. All three are bool, so a swapped
// order would still compile and mix up the flags.
IntegrationParts IntegrationParts::read() {
  return {Installer::isInstalled(), Installer::isStatusLineInstalled(), Installer::isTitleControlInstalled()};
}

SettingsState::SettingsState(ModelContext& context, Hands hands) : context_(context), hands_(std::move(hands)) {}

void SettingsState::load() {
  try {
    auto loaded = WayfellConfig::loadKeepingUnreadable();
    config_ = std::move(loaded.config);
    unreadableConfigCopy_ = std::move(loaded.keptAside);
    if (loaded.fromFile) skillsWrittenFor_ = SkillSettings{config_.language, config_.integration};
  } catch (const std::exception& error) {
    // Back to the defaults, whatever was set before the exception. skillsWrittenFor_ stays empty
    // on this path, so starting on defaults does not count as skills written for them.
    config_ = WayfellConfig();
    context_.log(logLine(std::string("Einstellungen unlesbar, nicht beiseitegelegt: ") + error.what()));
  }
  if (unreadableConfigCopy_)
    context_.log(logLine(L("Einstellungen unlesbar, beiseitegelegt: ", "settings unreadable, set aside: ") +
                         unreadableConfigCopy_->string()));
  // Taken after the read, and after an unreadable file was set aside, so the first
  // followConfigFile does not take the start's own work for an outside change.
  configStamp_ = fileStamp(Paths::config());
}

void SettingsState::refreshIntegration(std::optional<fs::path> bundledHelper) {
  bundledHelper_ = std::move(bundledHelper);
  if (bundledHelper_ && fs::exists(*bundledHelper_) && Installer::refreshCLI(*bundledHelper_))
    context_.log(logLine(L("Hilfsprogramm aktualisiert", "Helper updated")));
  for (const std::string& line : Installer::refreshSkills()) context_.log(logLine(line));
  // Read after both refreshes so that the flags show their result. They are assigned without an
  // announcement, unlike in followIntegration.
  IntegrationParts parts = IntegrationParts::read();
  integrationInstalled_ = parts.installed;
  statusLineInstalled_ = parts.statusLine;
  titleControlInstalled_ = parts.titleControl;
}

void SettingsState::followIntegration(const IntegrationParts& parts) {
  context_.publishIfChanged(integrationInstalled_, parts.installed, ModelValue::integrationInstalled);
  context_.publishIfChanged(statusLineInstalled_, parts.statusLine, ModelValue::statusLineInstalled);
  context_.publishIfChanged(titleControlInstalled_, parts.titleControl, ModelValue::titleControlInstalled);
}

void SettingsState::followConfigFile(const std::optional<FileStamp>& onDisk) {
  // Two empty stamps are equal too, so a file that stays missing ends here.
  if (onDisk == configStamp_) return;
  // Kept before the file is read: one that cannot be read is tried once per change, not on every
  // call. A file that vanished leaves an empty stamp, so its return counts as a change.
  configStamp_ = onDisk;
  if (!onDisk) return;
  auto written = JSONIO::read<WayfellConfig>(Paths::config());
  // A new stamp over equal content ends here without an announcement, as after an installer run
  // whose result was already taken over.
  if (!written || *written == config_) return;
  context_.log(logLine(L("Einstellungen von außen geändert, übernommen", "settings changed outside, taken over")));
  // Compared before the move, since setConfig replaces config_. setConfig puts a new language in
  // force but not a new appearance, so that is applied separately.
  bool newAppearance = written->appearance != config_.appearance;
  setConfig(std::move(*written));
  if (newAppearance) applyAppearance();
}

void SettingsState::setNotificationServiceMissing(bool missing) {
  context_.publishIfChanged(notificationServiceMissing_, missing, ModelValue::notificationServiceMissing);
}

bool SettingsState::saveConfigFile() {
  try {
    config_.save();
    // Stamps the model's own write, so followConfigFile does not read it back as a change from
    // outside.
    configStamp_ = fileStamp(Paths::config());
    context_.publishIfChanged(configSaveProblem_, std::optional<std::string>(), ModelValue::configSaveProblem);
    return true;
  } catch (const std::exception& error) {
    context_.log(logLine(std::string("Einstellungen nicht gespeichert: ") + error.what()));
    // After a failure config_ keeps the edit, so the next save tries to write it again. The false
    // result keeps saveConfig from rewriting the skills.
    std::string problem =
        L("Einstellungen konnten nicht gespeichert werden: ", "Settings could not be saved: ") + error.what();
    context_.toast(problem);
    context_.publishIfChanged(configSaveProblem_, std::optional<std::string>(problem), ModelValue::configSaveProblem);
    return false;
  }
}

void SettingsState::setConfig(WayfellConfig config) {
  // Must be compared before config_ is overwritten by the move.
  bool newLanguage = config.language != config_.language;
  config_ = std::move(config);
  // The language is in force before anything is announced, so views that redraw on the
  // configuration already get the new texts. languageChanged then runs before the language itself
  // is announced.
  if (newLanguage) L10n::setSetting(config_.language);
  publish(ModelValue::config);
  if (!newLanguage) return;
  hands_.languageChanged();
  publish(ModelValue::language);
}

void SettingsState::applyAppearance() { hands_.applyAppearance(config_.appearance); }

void SettingsState::saveConfig() {
  bool saved = saveConfigFile();
  // Holds even when the file could not be written: the interface follows the configuration in use,
  // the skills below only a saved one.
  if (L10n::setting() != config_.language) L10n::setSetting(config_.language);
  // Compared with the language the skills were written in, not the interface's: a view may already have
  // switched the interface to the new language when the save comes. The skills follow saved settings only.
  SkillSettings saving{config_.language, config_.integration};
  // An empty skillsWrittenFor_ differs from every value, so after a start on defaults the first
  // successful save writes the skills. Later saves do so only when the language or the
  // integration's features changed.
  if (saved && skillsWrittenFor_ != saving) {
    skillsWrittenFor_ = saving;
    Installer::refreshSkills();
  }
  applyAppearance();
  hands_.saved();
}

void SettingsState::setProjectProfile(const std::optional<std::string>& profileId, const std::string& path) {
  // No profile id means the project loses its entry; erasing a path that has none changes nothing.
  if (profileId) config_.projectProfiles[path] = *profileId;
  else config_.projectProfiles.erase(path);
  publish(ModelValue::config);
  saveConfig();
}

void SettingsState::setUsageLimit(const std::string& key, bool visible) {
  auto& hidden = config_.hiddenUsageLimits;
  // The key is taken out first and added again only when hidden, so it is listed at most once:
  // hiding "a" in [a, b] gives [b, a], showing it gives [b].
  hidden.erase(std::remove(hidden.begin(), hidden.end(), key), hidden.end());
  if (!visible) hidden.push_back(key);
  publish(ModelValue::config);
  // Only the file is written: neither language, skills nor appearance depends on this list.
  saveConfigFile();
}

void SettingsState::addRootViaPanel() {
  auto chosen = hands_.chooseFolder();
  if (!chosen) return;
  // Normalized before the search, so two spellings of one folder that normalize alike end up as
  // one root. A root already listed is not added twice, but the configuration is still announced
  // and saved.
  auto root = ProjectResolver::normalize(*chosen);
  auto& roots = config_.projectRoots;
  if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  publish(ModelValue::config);
  saveConfig();
}

void SettingsState::setArrangeScreens(std::vector<std::string> keys) {
  config_.arrangeScreens = std::move(keys);
  publish(ModelValue::config);
  saveConfigFile();
}

void SettingsState::removeRoot(const std::string& root) {
  auto& roots = config_.projectRoots;
  // Compared as plain text without normalizing, so the caller passes the root as the list holds
  // it. An unknown root leaves the list as it was.
  roots.erase(std::remove(roots.begin(), roots.end(), root), roots.end());
  publish(ModelValue::config);
  saveConfig();
}

// Runs after each installer call, which may have rewritten the configuration file. Without it the
// next save would write the older settings over the installer's. The stamp is not renewed here;
// followConfigFile finds the new one, reads the file once more and stops at the equal content.
void SettingsState::reloadConfigAfterInstaller() {
  setConfig(WayfellConfig::load());
  followIntegration(IntegrationParts::read());
}

std::optional<fs::path> SettingsState::helperSource() const {
  // The helper beside the application comes first, so installing again brings its version rather
  // than the one already in place.
  if (bundledHelper_ && isExecutableFile(*bundledHelper_)) return bundledHelper_;
  if (!isExecutableFile(Paths::cli())) return std::nullopt;
  // A launcher of a removed installation runs nothing: set up on it, the hooks would call a program that is gone.
  auto launched = HelperLauncher::target(Paths::cli());
  // Without a target the installed file is taken for the program itself and accepted.
  if (launched && !isExecutableFile(*launched)) return std::nullopt;
  return Paths::cli();
}

std::string SettingsState::installIntegration() {
  auto helper = helperSource();
  if (!helper) return helperMissingText();
  // Installs for the project roots in memory, then reloads, as the installer may have changed the
  // file.
  auto report = Installer::install(*helper, config_.projectRoots);
  reloadConfigAfterInstaller();
  return joined(report.lines);
}

std::string SettingsState::removeIntegration() {
  auto report = Installer::uninstall();
  // The uninstaller rewrote the configuration file; the model takes it over so no later save writes back the
  // settings it removed.
  reloadConfigAfterInstaller();
  return joined(report.lines);
}

bool SettingsState::helperInstalled() const { return isExecutableFile(Paths::cli()); }

std::string SettingsState::setUpIntegration(bool withStatusLine, bool withTitles) {
  // Without a helper the hooks would call nothing: no step writes anything, so no set-up is left half done.
  if (!helperSource()) return helperMissingText();
  // Goes first because it puts the helper in place, which the status line check below looks for.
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

std::string SettingsState::setStatusLine(bool on) {
  auto report = on ? Installer::installStatusLine() : Installer::removeStatusLine();
  reloadConfigAfterInstaller();
  return joined(report.lines);
}

std::string SettingsState::setTitleControl(bool on) {
  auto report = on ? Installer::installTitleControl() : Installer::removeTitleControl();
  reloadConfigAfterInstaller();
  std::string text = joined(report.lines);
  // The flag was just read from disk by the reload. Still set after a removal, it means the
  // setting was left in place, which the user is told.
  if (!on && titleControlInstalled_)
    text += "\n" + L("Hinweis: Die Einstellung war schon vor dem Murvo gesetzt und bleibt erhalten.",
                     "Note: this setting existed before Murvo and stays in place.");
  return text;
}

bool SettingsState::launchesAtLogin() const { return LoginItem::isEnabled(); }

// Reads the tab titles as a probe and drops them; only the error counts, and any error gives
// false. Without a terminal, done is called before this method returns.
void SettingsState::requestTerminalAccess(Outcome done) {
  if (context_.terminal.missing()) return done(false);
  context_.terminal.run([](TerminalController& terminal) { return terminal.tabTitles().error; },
                        [done = std::move(done)](const std::optional<TerminalError>& error) { done(!error); });
}

void SettingsState::setLaunchAtLogin(bool on) {
  try {
    // On Linux this link leads to the running program's own file, so the login entry starts the
    // same binary. A failed read throws a filesystem_error, which the first handler catches.
    if (on) LoginItem::enable(fs::read_symlink("/proc/self/exe"));
    else LoginItem::disable();
  } catch (const std::system_error& error) {
    context_.toast(error.code().message());
  } catch (const std::exception& error) {
    context_.toast(error.what());
  }
  publish(ModelValue::launchAtLogin);  // also when it failed: the switches show what is in force
}

}  // namespace murvo
