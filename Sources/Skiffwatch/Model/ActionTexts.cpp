/*
 * Each text is built anew on every call from a German and an English wording, so none keeps the
 * language of an earlier call.
 */
#include "Skiffwatch/Model/ActionTexts.hpp"

#include "WayfellCore/L10n.hpp"

namespace murvo::ActionTexts {

std::string serverNotConnected() { return L("Server nicht verbunden", "Server not connected"); }

std::string runsOnServerWithoutTmux() {
  return L("Läuft auf dem Server ohne tmux – nur Anzeige (in tmux starten oder mit --rc in der Claude-App)",
           "Runs on the server without tmux – view only (start in tmux, or use --rc in the Claude app)");
}

std::string terminalTabNotFound() { return L("Terminal-Tab nicht gefunden", "Terminal tab not found"); }

// Only the presence of `server` counts: even an empty name gives the tmux text, and nullopt gives
// the missing tab's.
std::string noTerminalOf(const std::optional<std::string>& server) {
  return server ? runsOnServerWithoutTmux() : terminalTabNotFound();
}

std::string commandNotShown(const std::string& command) {
  return L(command + " kam in Claude Code nicht an", command + " did not show in Claude Code");
}

}  // namespace murvo::ActionTexts
