// Starting Claude Code for a project, as a new session or continuing the folder's last conversation: here in
// a new terminal window, on a server through its feed; and the start profiles.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include <QTimer>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/ActionTexts.hpp"
#include "Skiffwatch/Model/RemoteHub.hpp"
#include "Skiffwatch/Model/SessionControl.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/ProjectResolver.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

constexpr auto startLook = 500ms;          // between two looks at the tab of a start
constexpr auto startLimit = 30s;           // Claude Code's session shows up well within this, or the start has failed
constexpr std::size_t reasonLength = 200;  // characters of the shell's words that a message quotes

// What a look at the tab of a start found: whether its shell waits again, and the first line of the screen that
// names the program, such as "bash: line 1: claude: command not found" (outside text, made printable).
struct StartSeen {
  bool ended = false;
  std::string reason;
};

TerminalResult<StartSeen> lookAtStart(TerminalController& terminal, const std::string& tty,
                                      const std::string& program) {
  auto ended = SessionControl::shellWaitsIn(terminal, tty);
  if (!ended.ok()) return {{}, ended.error};
  if (!ended.value) return {};
  StartSeen seen{true, {}};
  auto shown = terminal.screen(tty);
  if (!shown.ok() || program.empty()) return {seen, std::nullopt};
  for (const std::string& line : Text::splitLines(shown.value)) {
    if (line.find(program) == std::string::npos) continue;
    seen.reason = Text::prefix(Text::trimWhitespace(Text::withoutControls(line)), reasonLength);
    break;
  }
  return {seen, std::nullopt};
}

std::string notStarted(const std::string& project, const std::string& reason) {
  if (reason.empty())
    return L("Claude Code ist in " + project + " nicht gestartet \u2013 siehe Terminal",
             "Claude Code did not start in " + project + " \u2013 see the terminal");
  return L("Claude Code ist in " + project + " nicht gestartet: " + reason,
           "Claude Code did not start in " + project + ": " + reason);
}

// The profile's arguments and the remote-control flag, word for word: the server's feed quotes them for its shell.
std::vector<std::string> argumentWords(const std::optional<StartProfile>& profile, bool remoteControl) {
  auto words = profile ? profile->argumentWords() : std::vector<std::string>{};
  if (remoteControl) words.emplace_back("--rc");
  return words;
}

}  // namespace

struct SessionControl::StartWatch {
  std::string tty;
  std::string project;
  std::string program;  // the first word of the command line, as the shell names it when it cannot run it
  std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + startLimit;
};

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
    return startRemote(remote->server, remote->path, argumentWords(profile, context_.config().remoteControl), resume,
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
  std::string name = std::filesystem::path(path).filename().string();
  auto words = Text::words(config.claudeCommand);
  auto watch = std::make_shared<StartWatch>(StartWatch{{}, name, words.empty() ? std::string() : words.front()});
  onTerminal([commandLine, path, name](TerminalController& terminal) { return terminal.open(commandLine, path, name); },
             [watch, done = std::move(done)](SessionControl& control, const TerminalResult<std::string>& opened) {
               if (!opened.ok()) control.toast(*(control.lastTerminalProblem_ = terminalProblem(*opened.error)));
               if (done) done(opened.ok());
               if (!opened.ok()) return;
               watch->tty = opened.value;
               control.followStart(watch);
             });
  return true;
}

bool SessionControl::hasSessionIn(const std::string& tty) const {
  for (const ProjectItem& item : context_.items())
    for (const SessionItem& session : item.sessions)
      if (!session.server && session.tty == tty) return true;
  return false;
}

void SessionControl::followStart(std::shared_ptr<StartWatch> watch) {
  QTimer::singleShot(startLook, this, [this, watch] {
    if (hasSessionIn(watch->tty) || std::chrono::steady_clock::now() >= watch->until || !live()) return;
    onTerminal([tty = watch->tty,
                program = watch->program](TerminalController& terminal) { return lookAtStart(terminal, tty, program); },
               [watch](SessionControl& control, const TerminalResult<StartSeen>& seen) {
                 if (seen.error || control.hasSessionIn(watch->tty))
                   return;  // a tab that is gone was closed by the user
                 if (seen.value.ended) return control.toast(notStarted(watch->project, seen.value.reason));
                 control.followStart(watch);
               },
               SerialQueue::Place::last);
  });
}

bool SessionControl::startRemote(const std::string& server, const std::string& path,
                                 const std::vector<std::string>& arguments, bool resume, Outcome done) {
  auto config = remote_.server(server);
  bool handedOn = false;
  if (config && remote_.isConnected(server)) {
    FeedCommand command(FeedCommand::Kind::start, std::nullopt, std::nullopt, path, arguments, resume);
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
