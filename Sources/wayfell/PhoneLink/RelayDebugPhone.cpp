/*
 * Acts as a paired phone from the command line, so the relay link can be tried without a real
 * device. run() settles the state file and hands over to one command. Pairing writes the
 * credentials to that file, and push, state and send read them back, so pairing has to come first;
 * probe and vectors work without it. Wrong usage exits with 2. Exceptions pass through the
 * commands up to main, which prints them and exits with 1.
 */
#include "wayfell/PhoneLink/RelayDebugPhone.hpp"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "Base/AtomicFile.hpp"
#include "MurvoModels/MobileSnapshot.hpp"
#include "MurvoModels/RelayLink.hpp"
#include "MurvoModels/RelayTestVectors.hpp"
#include "RelayAPI/RelayAPI.hpp"
#include "RelayHost/RelayClient.hpp"
#include "RelayHost/RelayDeviceLink.hpp"
#include "RelayHost/RelayDevicePairing.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/Paths.hpp"
#include "wayfell/CommandSupport.hpp"
#include "wayfell/PhoneLink/RelayPair.hpp"

namespace murvo::RelayDebugPhone {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr std::string_view usage =
    "murvo debug-phone pair LINK | state | send ART PROJEKT [TEXT] | probe URL | vectors [--file DATEI]";
// The state command lists at most this many projects; its first line still gives the full count.
constexpr std::size_t shownProjects = 12;

int wrongUsage(std::string_view text) {
  helper::printError(text);
  return 2;
}

// A missing file and malformed JSON both throw, which main turns into an error line and exit code
// 1.
RelayDevicePairing::Result loadState(const fs::path& file) {
  auto text = AtomicFile::read(file);
  if (!text) throw std::runtime_error("Zustandsdatei nicht lesbar: " + file.string());
  return RelayDevicePairing::Result::fromJSON(nlohmann::json::parse(*text));
}

RelayDeviceLink openLink(const fs::path& file) { return RelayDeviceLink(loadState(file)); }

// Uses the enum value as an index into the wire names, so the names must stand in the order of the
// enumerators. kindNamed relies on the same order in the other direction.
std::string stateName(MobileState state) { return std::string(wireNames(state)[static_cast<std::size_t>(state)]); }

// Counts bytes and never cuts: "abc" at width 15 gains 12 spaces, while a longer text stays as it
// is.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// positional[0] is the command word itself, so the link is the second entry. A missing link and
// one that does not parse are refused alike.
int pair(const Args& positional, const fs::path& file) {
  std::optional<RelayLink> link = positional.size() > 1 ? RelayLink::parse(positional[1]) : std::nullopt;
  if (!link) return wrongUsage("Link fehlt/ungültig");
  auto result = RelayDevicePairing::pair(*link, "Test-Handy", "test", std::string(Brand::version),
                                         [] { helper::printLine("… warte auf Bestätigung am Rechner"); });
  // The default state file lies in the data directory, which must exist before the write. Mode
  // 0600 keeps the stored key and token readable by the owner only.
  Paths::ensureDirs();
  AtomicFile::write(file, result.toJSON().dump(), 0600);
  helper::printLine("✓ gekoppelt mit " + result.machineName + " (" + result.machineId + ") → " + file.string());
  return 0;
}

// Without a third word the token is registered for apns; "fcm" selects fcm, and another word
// selects the sandbox. For "off" the service plays no part, and an empty token unregisters the
// phone.
int push(const Args& positional, const fs::path& file) {
  if (positional.size() < 2) return wrongUsage("push TOKEN [sandbox|fcm] | push off");
  RelayDeviceLink link = openLink(file);
  RelayAPI::PushService service = positional.size() < 3    ? RelayAPI::PushService::apns
                                  : positional[2] == "fcm" ? RelayAPI::PushService::fcm
                                                           : RelayAPI::PushService::apnsSandbox;
  if (positional[1] == "off") {
    link.setPush(std::nullopt);
    helper::printLine("Push abgemeldet");
  } else {
    link.setPush(RelayAPI::PushToken{service, positional[1]});
    helper::printLine("Push-Token gesetzt (" + std::string(wireNames(service)[static_cast<std::size_t>(service)]) +
                      ")");
  }
  return 0;
}

int state(const fs::path& file) {
  RelayDeviceLink link = openLink(file);
  auto fetched = link.state(0, 5);
  // No snapshot is an expected outcome and not an exception, but it still exits with 1 so a script
  // can notice it.
  if (!fetched) {
    helper::printLine("kein Stand");
    return 1;
  }
  const auto& [version, snapshot] = *fetched;
  auto flag = [](bool value) { return value ? "true" : "false"; };
  std::string text = "Stand v" + std::to_string(version) + " · " + snapshot.macName + " · " +
                     std::to_string(snapshot.projects.size()) + " Projekte · " +
                     std::to_string(snapshot.folders.size()) +
                     " Ordner · Rechte MobilePermissions(startStop: " + flag(snapshot.permissions.startStop) +
                     ", replies: " + flag(snapshot.permissions.replies) + ")\n";
  for (std::size_t i = 0; i < std::min(snapshot.projects.size(), shownProjects); ++i) {
    const auto& project = snapshot.projects[i];
    text += "  " + padded(stateName(project.state), 15) + " " + project.name + " · " +
            std::to_string(project.sessions.size()) + " Sessions · " + std::to_string(project.todos.size()) +
            " Todos · " + project.id + "\n";
  }
  for (const auto& result : snapshot.results) {
    text += "  Ergebnis " + std::string(result.ok ? "ok" : "FEHLER") + ": " + result.message + "\n";
  }
  helper::writeAll(STDOUT_FILENO, text);
  return 0;
}

// Finds the name's position among the wire names and casts it back to the enum. The hello argument
// only tells wireNames which enum is meant; an unknown name gives nothing.
std::optional<MobileCommand::Kind> kindNamed(const std::string& name) {
  auto names = wireNames(MobileCommand::Kind::hello);
  auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return std::nullopt;
  return static_cast<MobileCommand::Kind>(it - names.begin());
}

// The kind is looked up only when a project follows it, so a missing project and an unknown kind
// end in the same usage message.
int send(const Args& positional, const fs::path& file) {
  auto kind = positional.size() >= 3 ? kindNamed(positional[1]) : std::nullopt;
  if (!kind) return wrongUsage("send ART PROJEKT [TEXT]");
  // Loaded here instead of through openLink, because the command also needs the machine id from
  // the pairing.
  auto result = loadState(file);
  RelayDeviceLink link(result);
  std::optional<std::string> body;
  std::optional<std::int64_t> todo;
  if (positional.size() > 3) {
    todo = RelayPair::wholeNumber(positional[3]);
    if (!todo) body = positional[3];
  }
  MobileCommand command(*kind, result.machineId, positional[2], std::nullopt, body, std::nullopt, todo, "Test-Handy");
  link.send(command);
  helper::printLine("gesendet: " + command.id);
  return 0;
}

// Reports whatever status the relay answers and exits with 0, so even an error status counts as a
// reply. Only an exception from the call leads to exit code 1.
int probe(const Args& positional) {
  if (positional.size() < 2) return wrongUsage("probe URL");
  RelayClient client(positional[1]);
  RelayClient::Reply reply = client.call(RelayClient::Request{"GET", ""});
  helper::printLine("HTTP " + std::to_string(reply.status) + " · " + std::to_string(reply.data.size()) + " Bytes");
  return 0;
}

int run(const Args& arguments) {
  std::vector<std::string> files;
  // Collects the value after each "--file" and skips over it; the first one is used. The bound i +
  // 1 leaves out a "--file" at the very end, which has no value to read.
  for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--file") files.push_back(arguments[++i]);
  }
  fs::path file = files.empty() ? defaultStateFile() : fs::absolute(files.front()).lexically_normal();
  Args positional;
  for (const auto& argument : arguments) {
    if (argument != "--file" && argument != file.string()) positional.push_back(argument);
  }
  // No command at all becomes an empty word, matches nothing below and ends in the usage text.
  std::string command = positional.empty() ? "" : positional[0];
  if (command == "pair") return pair(positional, file);
  if (command == "push") return push(positional, file);
  if (command == "vectors") {
    helper::printLine(RelayTestVectors::json());
    return 0;
  }
  if (command == "state") return state(file);
  if (command == "send") return send(positional, file);
  if (command == "probe") return probe(positional);
  return wrongUsage(usage);
}

}  // namespace

fs::path defaultStateFile() { return Paths::base() / "murvo-debug-phone.json"; }

// The arguments begin with the subcommand, without the program name.
int main(const std::vector<std::string>& arguments) {
  try {
    return run(arguments);
  } catch (const std::exception& error) {
    helper::printError(std::string("Fehler: ") + error.what());
  }
  return 1;
}

}  // namespace murvo::RelayDebugPhone
