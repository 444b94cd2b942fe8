// Starting Claude Code for a project, as a new session or continuing the folder's last conversation: here in
// a new terminal window, on a server through its feed; the start profiles; and saving the configuration with
// what follows from it.
#include <filesystem>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/ActionTexts.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "WayfellCore/Installer.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/ProjectResolver.hpp"

namespace murvo {

namespace {

// The profile's arguments (" --model …", " --effort …") and the remote-control flag, each with its own space.
std::string argumentText(const std::optional<StartProfile>& profile, bool remoteControl) {
  return (profile ? profile->arguments() : "") + (remoteControl ? " --rc" : "");
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) result.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return result;
}

}  // namespace

std::optional<StartProfile> AppModel::profileWithId(const std::string& id) const {
  for (const StartProfile& profile : config_.profiles)
    if (profile.id == id) return profile;
  return std::nullopt;
}

std::optional<StartProfile> AppModel::profileFor(const std::string& path) const {
  auto chosen = config_.projectProfiles.find(path);
  if (chosen != config_.projectProfiles.end()) return profileWithId(chosen->second);
  return profileWithId(config_.defaultProfile);
}

void AppModel::setProjectProfile(const std::optional<std::string>& profileId, const std::string& path) {
  if (profileId) config_.projectProfiles[path] = *profileId;
  else config_.projectProfiles.erase(path);
  publish(Value::config);
  saveConfig();
}

bool AppModel::resume(const std::string& path, const std::optional<std::string>& profileId, Outcome done) {
  auto profile = profileId ? profileWithId(*profileId) : profileFor(path);
  if (auto remote = RemotePath::split(path))
    return startRemote(remote->server, remote->path, argumentText(profile, config_.remoteControl), true,
                       std::move(done));
  return startLocal(path, profile, true, std::move(done));
}

bool AppModel::newSession(const std::string& path, const std::optional<std::string>& profileId, Outcome done) {
  auto profile = profileId ? profileWithId(*profileId) : profileFor(path);
  if (auto remote = RemotePath::split(path))
    return startRemote(remote->server, remote->path, argumentText(profile, config_.remoteControl), false,
                       std::move(done));
  return startLocal(path, profile, false, std::move(done));
}

bool AppModel::startLocal(const std::string& path, const std::optional<StartProfile>& profile, bool resume,
                          Outcome done) {
  auto refuse = [&](const std::string& problem) {
    showToast(*(lastTerminalProblem_ = problem));
    if (done) done(false);
    return false;
  };
  // Such a name could not be shown or typed safely anywhere, and no real project needs one.
  if (Text::hasControlCharacters(path))
    return refuse(L("Der Ordnername enthält Steuerzeichen – keine Session gestartet",
                    "The folder name contains control characters – no session started"));
  // The configured command is the user's own shell text; every argument added to it is one quoted word.
  std::string commandLine = config_.claudeCommand + (profile ? profile->arguments() : "") +
                            (resume && ProjectResolver::hasClaudeHistory(path) ? " --continue" : "") +
                            (config_.remoteControl ? " --rc" : "");
  std::string problem;
  if (!liveTerminal(&problem)) return refuse(problem);
  onTerminal(
      [commandLine, path](TerminalController& terminal) {
        return terminal.open(commandLine, path, std::filesystem::path(path).filename().string());
      },
      [done = std::move(done)](AppModel& model, const TerminalResult<std::string>& opened) {
        if (!opened.ok()) model.showToast(*(model.lastTerminalProblem_ = terminalProblem(*opened.error)));
        if (done) done(opened.ok());
      });
  return true;
}

bool AppModel::startRemote(const std::string& server, const std::string& path, const std::string& arguments,
                           bool resume, Outcome done) {
  auto config = remote_->server(server);
  bool handedOn = false;
  if (config && remote_->isConnected(server)) {
    FeedCommand command(FeedCommand::Kind::start, std::nullopt, std::nullopt, path, words(arguments), resume);
    QPointer<AppModel> self(this);
    handedOn = remote_->send(command, server, [self, config = *config](const FeedResult& result) {
      if (!self) return;
      if (!result.ok) self->showToast(result.message);
      else if (config.openTerminal) self->attachTab(config, result.message);
    });
  }
  if (!handedOn) remoteProblem_ = {ActionTexts::serverNotConnected(), now()};
  if (done) done(handedOn);
  return handedOn;
}

bool AppModel::isKnownProject(const std::string& path) const {
  auto isItem = [&] {
    return std::any_of(items().begin(), items().end(), [&](const ProjectItem& item) { return item.path == path; });
  };
  if (auto remote = RemotePath::split(path)) {
    if (!remote_->isConnected(remote->server)) return false;
    if (isItem()) return true;
    auto state = remote_->states().find(remote->server);
    if (state == remote_->states().end()) return false;
    const auto& folders = state->second->folders;
    return std::any_of(folders.begin(), folders.end(), [&](const FeedFolder& f) { return f.path == remote->path; });
  }
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) return false;
  return isItem() ||
         std::any_of(allFolders().begin(), allFolders().end(), [&](const ProjectRef& f) { return f.path == path; });
}

void AppModel::saveConfig() {
  saveConfigFile();
  if (L10n::setting() != config_.language) L10n::setSetting(config_.language);
  // Compared with the language the skills were written in, not the interface's: a view may already have
  // switched the interface to the new language when the save comes.
  if (config_.language != lastLanguage_ || config_.integration != lastIntegration_) {
    lastLanguage_ = config_.language;
    lastIntegration_ = config_.integration;
    Installer::refreshSkills();
  }
  applyAppearance();
  refreshSlow();
  projectList_.rebuild();
  mobile_->settingsChanged();
  relay_->settingsChanged();
}

}  // namespace murvo
