// Starting Claude Code for a project, as a new session or continuing the folder's last conversation: here in
// a new terminal window, on a server through its feed; and the start profiles.
#include <filesystem>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/ActionTexts.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/ProjectResolver.hpp"

namespace murvo {

namespace {

// The profile's arguments (" --model …", " --effort …") and the remote-control flag, each with its own space.
std::string argumentText(const std::optional<StartProfile>& profile, bool remoteControl) {
  return (profile ? profile->arguments() : "") + (remoteControl ? " --rc" : "");
}

}  // namespace

std::optional<StartProfile> SessionControl::profileWithId(const std::string& id) const {
  for (const StartProfile& profile : context_.config().profiles)
    if (profile.id == id) return profile;
  return std::nullopt;
}

std::optional<StartProfile> SessionControl::profileFor(const std::string& path) const {
  const WayfellConfig& config = context_.config();
  auto chosen = config.projectProfiles.find(path);
  if (chosen != config.projectProfiles.end()) return profileWithId(chosen->second);
  return profileWithId(config.defaultProfile);
}

bool SessionControl::resume(const std::string& path, const std::optional<std::string>& profileId, Outcome done) {
  return start(path, profileId, true, std::move(done));
}

bool SessionControl::newSession(const std::string& path, const std::optional<std::string>& profileId, Outcome done) {
  return start(path, profileId, false, std::move(done));
}

bool SessionControl::start(const std::string& path, const std::optional<std::string>& profileId, bool resume,
                           Outcome done) {
  auto profile = profileId ? profileWithId(*profileId) : profileFor(path);
  if (auto remote = RemotePath::split(path))
    return startRemote(remote->server, remote->path, argumentText(profile, context_.config().remoteControl), resume,
                       std::move(done));
  return startLocal(path, profile, resume, std::move(done));
}

bool SessionControl::startLocal(const std::string& path, const std::optional<StartProfile>& profile, bool resume,
                                Outcome done) {
  auto refuse = [&](const std::string& problem) {
    toast(*(lastTerminalProblem_ = problem));
    if (done) done(false);
    return false;
  };
  // Such a name could not be shown or typed safely anywhere, and no real project needs one.
  if (Text::hasControlCharacters(path))
    return refuse(L("Der Ordnername enthält Steuerzeichen – keine Session gestartet",
                    "The folder name contains control characters – no session started"));
  // The configured command is the user's own shell text; every argument added to it is one quoted word.
  const WayfellConfig& config = context_.config();
  std::string commandLine = config.claudeCommand + (profile ? profile->arguments() : "") +
                            (resume && ProjectResolver::hasClaudeHistory(path) ? " --continue" : "") +
                            (config.remoteControl ? " --rc" : "");
  std::string problem;
  if (!live(&problem)) return refuse(problem);
  onTerminal(
      [commandLine, path](TerminalController& terminal) {
        return terminal.open(commandLine, path, std::filesystem::path(path).filename().string());
      },
      [done = std::move(done)](SessionControl& control, const TerminalResult<std::string>& opened) {
        if (!opened.ok()) control.toast(*(control.lastTerminalProblem_ = terminalProblem(*opened.error)));
        if (done) done(opened.ok());
      });
  return true;
}

bool SessionControl::startRemote(const std::string& server, const std::string& path, const std::string& arguments,
                                 bool resume, Outcome done) {
  auto config = remote_.server(server);
  bool handedOn = false;
  if (config && remote_.isConnected(server)) {
    FeedCommand command(FeedCommand::Kind::start, std::nullopt, std::nullopt, path, Text::words(arguments), resume);
    QPointer<SessionControl> self(this);
    handedOn = remote_.send(command, server, [self, config = *config](const FeedResult& result) {
      if (!self) return;
      if (!result.ok) self->toast(result.message);
      else if (config.openTerminal) self->attachTab(config, result.message);
    });
  }
  if (!handedOn) noteRemoteProblem(ActionTexts::serverNotConnected());
  if (done) done(handedOn);
  return handedOn;
}

}  // namespace murvo
