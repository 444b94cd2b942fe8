/*
 * Carries out the commands that set up, inspect and remove the helper's integration, and the one
 * that reports a session's wrap-up. The installer does the work on hooks, status line, titles and
 * skills; the functions here read the options, choose the installer calls, print the lines of
 * their reports and turn the results into exit codes. The agent's systemd user service is written
 * here directly. The wrap-up report works through the live record shared with the hook: the time
 * stored here is what the hook compares when the session ends.
 */
#include "wayfell/InstallCommands.hpp"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "Base/AtomicFile.hpp"
#include "Base/Tmux.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/Installer.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProcessUtil.hpp"
#include "WayfellCore/Stores.hpp"
#include "wayfell/Hook.hpp"

namespace murvo::helper {

namespace {

namespace fs = std::filesystem;

// Compares whole arguments at any position, so the order of the flags does not matter.
bool hasFlag(const Args& args, std::string_view flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}

void printReport(const Installer::Report& report) {
  for (const auto& line : report.lines) printLine(line);
}

// "~" alone and a leading "~/" stand for the home folder; other paths pass unchanged.
std::string expandedRoot(const std::string& root) {
  if (root == "~") return Paths::home().string();
  // Dropping just the tilde keeps the slash: "~/dev" becomes the home folder followed by "/dev". A
  // form like "~other/dev" matches neither test and passes unchanged.
  if (root.starts_with("~/")) return Paths::home().string() + root.substr(1);
  return root;
}

// Has to run before the installer: the language set here applies to the messages that follow in
// the same run, and the installer finds the saved values in the configuration.
void applyPersonalOptions(const Args& args) {
  auto languages = option("--language", args);
  auto names = option("--user-name", args);
  bool languageGiven = std::find(args.begin(), args.end(), "--language") != args.end();
  bool nameGiven = std::find(args.begin(), args.end(), "--user-name") != args.end();
  // With neither option given, the configuration is neither loaded nor written.
  if (!languageGiven && !nameGiven) return;
  auto config = WayfellConfig::load();
  if (!languages.empty()) {
    const auto& language = languages.front();
    // Any other value leaves the configured language as it was. If the option is repeated, the
    // first value counts.
    if (language == "de" || language == "en" || language == "system") {
      config.language = language;
      L10n::setSetting(language);
    }
  }
  if (!names.empty() && !names.front().empty()) config.userName = names.front();
  try {
    config.save();
  } catch (const std::exception&) {
    // The installer's own save reports problems with the configuration file.
  }
}

// The running program's file as the kernel reports it; empty when /proc cannot tell, which the installer reports.
fs::path ownExecutable() {
  // The error code selects the overload that reports failure without throwing.
  std::error_code error;
  auto self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self;
}

// One word of a unit file's command line: quoted, with systemd's specifier and variable characters escaped.
std::string unitWord(const std::string& word) {
  std::string quoted = "\"";
  for (char c : word) {
    // Quotes and backslashes get a backslash in front, while percent and dollar signs are doubled:
    // /opt/50%/a"b becomes "/opt/50%%/a\"b" with the outer quotes included.
    if (c == '"' || c == '\\') quoted += '\\';
    if (c == '%' || c == '$') quoted += c;
    quoted += c;
  }
  return quoted + "\"";
}

// Starts the command at Paths::cli(), not the file of the running program. Restart=on-failure
// leaves the agent stopped after a clean exit and otherwise starts it again after ten seconds.
std::string serviceUnit() {
  return "[Unit]\n"
         "Description=Murvo phone link (murvo agent)\n"
         "\n"
         "[Service]\n"
         "ExecStart=" +
         unitWord(Paths::cli().string()) +
         " agent\n"
         "Restart=on-failure\n"
         "RestartSec=10\n"
         // The data directory's launcher exits 127 once the packaged program is removed: no restart then.
         "RestartPreventExitStatus=127\n"
         "\n"
         "[Install]\n"
         "WantedBy=default.target\n";
}

// Names the file and is also what systemctl is given; systemd finds a unit by its file name, so
// the two must agree.
constexpr const char* serviceName = "murvo-agent.service";

}  // namespace

// Ends in one of three ways: the file cannot be written (error and manual command), it is written
// but systemctl does not take it (file path and manual command), or the service is enabled (one
// line). Failure to write is reported in the lines and not thrown.
AgentServiceReport installAgentService() {
  AgentServiceReport report;
  auto unitPath = Paths::home() / ".config" / "systemd" / "user" / serviceName;
  auto byHand = L("Agent von Hand starten: ", "Run the agent by hand: ") + Paths::cli().string() + " agent";
  try {
    fs::create_directories(unitPath.parent_path());
    AtomicFile::write(unitPath, serviceUnit(), AtomicFile::umaskMode);
  } catch (const std::exception& error) {
    report.lines.push_back("✗ " + unitPath.string() + ": " + error.what());
    report.lines.push_back("! " + byHand);
    return report;
  }
  auto systemctl = which("systemctl", {"/usr/bin", "/bin"});
  // The reload must come before enabling, or systemd could still work from an older reading of the
  // unit file.
  if (systemctl && capture(*systemctl, {"--user", "daemon-reload"}).status == 0) {
    auto enabled = capture(*systemctl, {"--user", "enable", "--now", serviceName});
    if (enabled.status == 0) {
      report.lines.push_back(L("✓ Dienst eingerichtet: ", "✓ Service set up: ") + unitPath.string());
      return report;
    }
  }
  // Reached when systemctl is not found or one of its two calls fails. The written file stays in
  // place.
  report.lines.push_back(L("✓ Dienst-Datei geschrieben: ", "✓ Service file written: ") + unitPath.string());
  report.lines.push_back(L("! systemctl --user ist nicht verfügbar – ", "! systemctl --user is not available – ") +
                         byHand);
  return report;
}

// Each requested step runs even if an earlier one failed, because every installer call stands on
// its own line before its result is combined with ok. One failed report is enough for the failure
// exit code.
int runInstall(const Args& args) {
  applyPersonalOptions(args);
  std::vector<std::string> roots;
  for (const auto& root : option("--root", args)) roots.push_back(expandedRoot(root));
  auto install = Installer::install(ownExecutable(), roots);
  bool ok = install.ok;
  printReport(install);
  if (hasFlag(args, "--statusline")) {
    auto report = Installer::installStatusLine();
    ok = ok && report.ok;
    printReport(report);
  }
  if (hasFlag(args, "--titles")) {
    auto report = Installer::installTitleControl();
    ok = ok && report.ok;
    printReport(report);
  }
  // The service does not affect the exit code: without a usable systemctl the user still gets the
  // manual command, and the install counts as successful if the other steps were.
  if (hasFlag(args, "--agent"))
    for (const auto& line : installAgentService().lines) printLine(line);
  return ok ? exitOK : exitFailure;
}

int runUninstall() {
  auto report = Installer::uninstall();
  printReport(report);
  return report.ok ? exitOK : exitFailure;
}

int runSetup(const Args& args) {
  // A missing subcommand becomes the empty string, which matches no branch and ends at the usage
  // line.
  std::string sub = args.empty() ? "" : args[0];
  bool on = args.size() > 1 && args[1] == "on";
  if (sub == "status") {
    nlohmann::json state = {{"helper", Installer::helperState(ownExecutable())},
                            {"hooks", Installer::hooksInstalled()},
                            {"installed", Installer::isInstalled()},
                            {"statusLine", Installer::isStatusLineInstalled()},
                            {"titles", Installer::isTitleControlInstalled()}};
    // This output is JSON meant for a program, so a failed write must not look like success.
    if (!printLine(state.dump())) {
      printError(L("Fehler: Ausgabe nicht geschrieben", "Error: output not written"));
      return exitFailure;
    }
    return exitOK;
  }
  if (sub == "statusline" || sub == "titles") {
    auto report = sub == "statusline" ? (on ? Installer::installStatusLine() : Installer::removeStatusLine())
                                      : (on ? Installer::installTitleControl() : Installer::removeTitleControl());
    printReport(report);
    return report.ok ? exitOK : exitFailure;
  }
  if (sub == "skills") {
    for (const auto& line : Installer::refreshSkills()) printLine(line);
    return exitOK;
  }
  printLine("murvo setup status | statusline on|off | titles on|off | skills");
  return exitUsage;
}

// Marks a session as documented by storing the current time in its live record. The session is the
// one named by --session, or else the Claude process above this one, looked up in the session
// registry.
int runWrapUpDone(const Args& args) {
  std::string sessionId;
  std::optional<std::int32_t> claudePid;
  std::optional<ClaudeSession> registryEntry;
  // A given --session always wins, and an empty value leads to the error below without a search.
  // The process ID and registry entry stay empty on this path.
  if (auto given = option("--session", args); !given.empty()) {
    sessionId = given.front();
  } else if (auto claude = ProcessUtil::findClaudeAncestor(ProcessUtil::ownParent())) {
    registryEntry = ClaudeSessionReader::session(*claude);
    if (registryEntry) {
      sessionId = registryEntry->sessionId;
      claudePid = *claude;
    }
  }
  if (sessionId.empty()) {
    printError(
        L("Fehler: Keine laufende Claude-Session gefunden (Aufruf aus Claude Code heraus oder --session ID "
          "angeben).",
          "Error: no running Claude session found (call from inside Claude Code or pass --session ID)."));
    return exitFailure;
  }
  auto config = WayfellConfig::load();
  // Without a registry entry the folder is the one the command was called in.
  std::string folder = registryEntry ? registryEntry->cwd : workingDirectory();
  auto project = ProjectResolver::resolve(folder, config.projectRoots);
  // A stored record keeps its own folder, project and state; the values given here count only when
  // there is none yet.
  auto record = LiveStore::load(sessionId).value_or(LiveRecord(sessionId, folder, project, LiveState::working));
  auto now = currentTime();
  record.wrapUpDoneAt = now;
  record.updatedAt = now;
  // Fills a gap but never replaces a process ID that the record already holds.
  if (!record.claudePid) record.claudePid = claudePid;
  try {
    LiveStore::save(record);
  } catch (const std::exception& error) {
    // Unlike the hook, this command reports a failed save: later hook events do not set the
    // wrap-up time, so the user has to know it was lost.
    printError(L("Fehler: ", "Error: ") + error.what());
    return exitFailure;
  }
  // Murvo ends only a session whose wrap-up it started; any other is left for the user to end.
  auto minutes = std::to_string(std::chrono::duration_cast<std::chrono::minutes>(documentedEndWindow).count());
  // The minutes come from the constant the hook uses, 900 seconds giving 15, so text and behaviour
  // stay in step. The hook compares with a strict less-than: after a report at 12:00:00, an end at
  // 12:14:59 counts as documented and one at 12:15:00 does not.
  printLine(
      L("Abschluss gemeldet. Hat der Murvo den Abschluss gestartet, beendet er die Session gleich; sonst die "
        "Session mit /exit beenden – das Ende zählt " +
            minutes + " Minuten lang als dokumentiert.",
        "Wrap-up reported. If Murvo started the wrap-up, it ends the session shortly; otherwise end the session "
        "with /exit – the end counts as documented for " +
            minutes + " minutes."));
  return exitOK;
}

}  // namespace murvo::helper
