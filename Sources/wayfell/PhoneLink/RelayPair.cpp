/*
 * Pairs phones with this machine over the relay and manages the saved pairing. dispatch picks
 * exactly one action from the options, and without a managing option it pairs. The managing
 * actions load the saved RelaySetup, act on it or on the relay, and print the outcome. Questions
 * are read from standard input, where anything but a clear yes counts as no. Exit code 2 stands
 * for input or a state the command cannot work with, 1 for a declined, expired or failed run.
 */
#include "wayfell/PhoneLink/RelayPair.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>

#include "Base/Text.hpp"
#include "RelayHost/RelayClient.hpp"
#include "RelayHost/RelayPairing.hpp"
#include "RelayHost/RelaySetup.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/MachineId.hpp"
#include "wayfell/CommandSupport.hpp"
#include "wayfell/Feed/Feed.hpp"

namespace murvo::RelayPair {
namespace {

using Args = std::vector<std::string>;

bool has(const Args& args, std::string_view name) { return std::find(args.begin(), args.end(), name) != args.end(); }

// An option given several times counts with its first value; a missing one gives nothing, which
// callers read as "not asked for".
std::optional<std::string> first(const Args& args, std::string_view name) {
  auto values = helper::option(name, args);
  if (values.empty()) return std::nullopt;
  return values.front();
}

// Knows German and English words, in lower case only. Another word gives nothing instead of off,
// so permissions() can refuse it.
std::optional<bool> onOff(const std::string& word) {
  static const std::vector<std::string> on{"on", "an", "ja", "yes", "1"};
  static const std::vector<std::string> off{"off", "aus", "nein", "no", "0"};
  if (std::find(on.begin(), on.end(), word) != on.end()) return true;
  if (std::find(off.begin(), off.end(), word) != off.end()) return false;
  return std::nullopt;
}

// Accepts both languages whatever the display language, after trimming and lowercasing: " JA "
// counts as yes, an empty answer as no.
bool isYes(const std::string& answer) {
  std::string word = Text::lowercased(Text::trimWhitespaceAndNewlines(answer));
  return word == "j" || word == "ja" || word == "y" || word == "yes";
}

std::string notPaired() { return L("Noch nicht gekoppelt (murvo pair).", "Not paired yet (murvo pair)."); }

// The longer of the two formats, the German one, needs 17 characters and the closing zero, so 32
// bytes are enough.
std::string localDate(std::chrono::system_clock::time_point time) {
  std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, L10n::isEnglish() ? "%Y-%m-%d %H:%M" : "%d.%m.%Y, %H:%M", &local);
  return text;
}

// One line of standard input without its line feed; nothing at its end. Read byte by byte: what follows the line is
// left for the next question.
std::optional<std::string> readLine() {
  std::string line;
  char c = 0;
  while (true) {
    ssize_t n = ::read(STDIN_FILENO, &c, 1);
    // A signal may interrupt the read before a byte arrives; that is not the end of the input.
    if (n < 0 && errno == EINTR) continue;
    // At the end of input a last line without a line feed still counts, so a piped "j" is an
    // answer. An empty line ended by a line feed returns an empty string instead of nothing.
    if (n <= 0) return line.empty() ? std::nullopt : std::optional(line);
    if (c == '\n') return line;
    line += c;
  }
}

// End of input counts as no.
bool askYes(const std::string& question) {
  helper::writeAll(STDOUT_FILENO, question);
  auto answer = readLine();
  return answer && isYes(*answer);
}

// Pairing through another relay than the saved one disconnects every paired phone, so it is asked first.
bool confirmRelayChange(const std::optional<std::string>& relay) {
  auto saved = RelaySetup::load();
  // There is nothing to lose, and so no question, when no relay is named, nothing is saved, no
  // device is paired or the relay stays the same. The two addresses are compared as plain text.
  if (!relay || !saved || saved->devices.empty() || *relay == saved->relay) return true;
  std::string n = std::to_string(saved->devices.size());
  return askYes(
      L("Anderes Relay als bisher – die " + n + " gekoppelten Gerät(e) werden getrennt. Fortfahren? [j/N] ",
        "Different relay than before – the " + n + " paired device(s) will be disconnected. Continue? [y/N] "));
}

// Opens a pairing, shows its link as a QR code and as text, then waits for a phone. With yes set,
// neither question is asked and no terminal is needed; without it, a standard input that is no
// terminal is refused before anything is opened.
int pair(const std::optional<std::string>& relay, const std::optional<std::string>& name, bool yes) {
  if (!yes && !::isatty(STDIN_FILENO)) {
    helper::printError(L("murvo pair fragt im Terminal nach – bitte direkt in einem Terminal aufrufen (oder --yes).",
                         "murvo pair asks for confirmation – run it in a terminal (or pass --yes)."));
    return 2;
  }
  if (!yes && !confirmRelayChange(relay)) {
    helper::printLine(L("Abgelehnt.", "Declined."));
    return 1;
  }
  auto pairing = RelayPairing::open(relay, name, std::nullopt);
  // The question about the relay change comes before open(), because by this point the old devices
  // are already dropped. This message also reaches a run with --yes, which was never asked.
  if (pairing->droppedDevices() > 0) {
    std::string n = std::to_string(pairing->droppedDevices());
    helper::printLine(L("Anderes Relay – die bisherigen " + n + " Gerät(e) müssen neu gekoppelt werden.",
                        "Different relay – the " + n + " paired device(s) need to pair again."));
  }
  std::string link = pairing->link().url();
  helper::printLine("");
  printQR(link);
  helper::printLine("\n" +
                    L("Mit der Kamera des iPhones scannen (öffnet die Murvo-App) – oder in der App unter",
                      "Scan with the iPhone camera (opens the Murvo app) – or paste the link in the app under") +
                    "\n" + L("Einstellungen › Rechner koppeln den Link einfügen:", "Settings › Pair a computer:") +
                    "\n  " + link + "\n\n" +
                    L("Gültig für 10 Minuten. Warte auf das Handy … (Abbrechen: Ctrl+C)",
                      "Valid for 10 minutes. Waiting for the phone … (cancel: Ctrl+C)"));

  while (!pairing->isExpired()) {
    auto requests = pairing->waitForRequests();
    // A wait can end without a request; the loop then checks the expiry again before it waits once
    // more.
    if (requests.empty()) continue;
    // Only the first request is handled: accepting or declining it ends the command, and another
    // phone needs a new run.
    const auto& request = requests.front();
    if (!yes) {
      helper::printLine("");
      if (!askYes(L("„" + request.deviceName + "“ möchte sich koppeln. Erlauben? [j/N] ",
                    "“" + request.deviceName + "” wants to pair. Allow? [y/N] "))) {
        pairing->decline(request);
        helper::printLine(L("Abgelehnt.", "Declined."));
        return 1;
      }
    }
    auto device = pairing->accept(request, MachineId::readOrCreate());
    helper::printLine(L("✓ Gekoppelt: ", "✓ Paired: ") + request.deviceName + " (" + device.platform + ")\n" +
                      L("Jetzt den Agent starten: murvo agent", "Now start the agent: murvo agent"));
    return 0;
  }
  helper::printLine(L("Zeit abgelaufen – noch einmal: murvo pair", "Timed out – try again: murvo pair"));
  return 1;
}

// Not being paired is a valid answer here, hence exit code 0, while testPush and permissions
// return 2 because they cannot do their work.
int list() {
  auto setup = RelaySetup::load();
  if (!setup) {
    helper::printLine(notPaired());
    return 0;
  }
  std::map<std::string, std::chrono::system_clock::time_point> lastSeen;
  // The last-seen times are an extra from the relay. When it cannot be reached, the list still
  // appears, without them.
  try {
    lastSeen = setup->lastSeen(RelayClient(setup->relay));
  } catch (const std::exception&) {
    lastSeen.clear();
  }
  auto word = [](bool on) { return on ? L("erlaubt", "allowed") : L("aus", "off"); };
  // Unset push settings count as on, and the detail setting only shows while push itself is on.
  std::string notifications = !setup->push.value_or(true)         ? L("aus", "off")
                              : setup->pushDetails.value_or(true) ? L("mit Inhalt", "with content")
                                                                  : L("ohne Inhalt", "without content");
  std::string text = setup->displayName() + " · " + setup->relay + "\n" + L("Starten/Beenden: ", "Start/end: ") +
                     word(setup->allowStartStop) + " · " + L("Antworten/Todos: ", "Replies/todos: ") +
                     word(setup->allowReplies) + " · " + L("Mitteilungen: ", "Notifications: ") + notifications + "\n";
  if (setup->devices.empty()) text += L("Keine Geräte gekoppelt.", "No devices paired.") + "\n";
  for (std::size_t i = 0; i < setup->devices.size(); ++i) {
    const auto& device = setup->devices[i];
    // The number shown starts at 1 and is the one that --remove accepts.
    text += "  " + std::to_string(i + 1) + ". " + device.name + " (" + device.platform + ") · " +
            L("gekoppelt ", "paired ") + localDate(device.pairedAt);
    if (auto seen = lastSeen.find(device.id); seen != lastSeen.end()) {
      text += " · " + L("zuletzt ", "last seen ") + localDate(seen->second);
    }
    text += "\n";
  }
  helper::writeAll(STDOUT_FILENO, text);
  return 0;
}

// Takes a list number, a device id or a name regardless of case. With nothing paired there is
// nothing to remove, which counts as done.
int remove(const std::string& target) {
  auto setup = RelaySetup::load();
  if (!setup) return 0;
  const auto& devices = setup->devices;
  const RelaySetup::Device* device = nullptr;
  // The number is tried first: with three devices, "2" means devices[1]. "7" is out of range and
  // is then looked up as an id or a name like other text, where the first match wins.
  if (auto n = wholeNumber(target); n && *n >= 1 && *n <= static_cast<std::int64_t>(devices.size())) {
    device = &devices[static_cast<std::size_t>(*n - 1)];
  } else {
    auto found = std::find_if(devices.begin(), devices.end(), [&](const auto& d) {
      return d.id == target || Text::localizedCaseInsensitiveCompare(d.name, target, L10n::locale()) == 0;
    });
    if (found != devices.end()) device = &*found;
  }
  if (!device) {
    helper::printError(L("Kein solches Gerät – murvo pair --list", "No such device – murvo pair --list"));
    return 2;
  }
  // Copied first, because device points into the setup's own list, which the removal is about to
  // change.
  std::string name = device->name;
  RelayClient client(setup->relay);
  setup->removingDevice(device->id, client);
  helper::printLine(L("Entfernt: " + name + " (neuer Schlüssel für die übrigen Geräte)",
                      "Removed: " + name + " (new key for the remaining devices)"));
  return 0;
}

int reset() {
  auto setup = RelaySetup::load();
  if (!setup) return 0;
  RelayClient client(setup->relay);
  setup->reset(client);
  helper::printLine(L("Kopplung gelöscht – beim Relay und auf diesem Rechner. Alle Geräte sind getrennt.",
                      "Pairing deleted – on the relay and on this machine. All devices are disconnected."));
  return 0;
}

// Sends a real alert through the same notify call of the setup, which returns how many devices it
// reached. Reaching none is reported but still exits with 0.
int testPush() {
  auto setup = RelaySetup::load();
  if (!setup) {
    helper::printLine(notPaired());
    return 2;
  }
  RelayAlert alert{L("Testmitteilung von ", "Test notification from ") + setup->displayName(),
                   L("Mitteilungen übers Murvo-Relay kommen an.", "Notifications via the Murvo relay arrive."), "",
                   "test"};
  RelayClient client(setup->relay);
  std::int64_t reached = setup->notify(alert, client, setup->displayName());
  if (reached < 1) {
    helper::printLine(L("Kein gekoppeltes Gerät hat Push eingeschaltet.", "No paired device has push enabled."));
  } else {
    std::string n = std::to_string(reached);
    helper::printLine(L("✓ an " + n + " Gerät(e) mit Push geschickt", "✓ sent to " + n + " device(s) with push"));
  }
  return 0;
}

// Applies only the options that were given and leaves the other settings as they are.
int permissions(const std::optional<std::string>& start, const std::optional<std::string>& replies,
                const std::optional<std::string>& push, const std::optional<std::string>& details) {
  auto setup = RelaySetup::load();
  if (!setup) {
    helper::printLine(notPaired());
    return 2;
  }
  std::optional<bool> values[4];
  const std::optional<std::string>* words[4] = {&start, &replies, &push, &details};
  // Parses all the words before the first setting changes. With "--start on --push maybe" the
  // second word is unknown, so the function returns 2 and nothing is saved, not even the start
  // permission.
  for (int i = 0; i < 4; ++i) {
    if (!*words[i]) continue;
    values[i] = onOff(**words[i]);
    if (!values[i]) return 2;
  }
  if (values[0]) setup->allowStartStop = *values[0];
  if (values[1]) setup->allowReplies = *values[1];
  if (values[2]) setup->push = *values[2];
  if (values[3]) setup->pushDetails = *values[3];
  // Saved before list() runs, since that loads the setup again and so prints what is really
  // stored.
  setup->save();
  return list();
}

// The order decides when options are combined: "--list --reset" only lists and deletes nothing.
// The four settings are gathered first, so one call can change several of them.
int dispatch(const Args& args) {
  if (has(args, "--list")) return list();
  if (auto target = first(args, "--remove")) return remove(*target);
  if (has(args, "--reset")) return reset();
  if (has(args, "--test-push")) return testPush();
  auto start = first(args, "--start"), replies = first(args, "--replies"), push = first(args, "--push"),
       details = first(args, "--details");
  if (start || replies || push || details) return permissions(start, replies, push, details);
  std::optional<std::string> relay = first(args, "--relay");
  // A relay named on the command line wins over the configured one.
  if (!relay) relay = RelayPairing::configuredRelay();
  return pair(relay, first(args, "--name"), has(args, "--yes"));
}

}  // namespace

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  std::size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (start == text.size() || text.size() - start > 18) return std::nullopt;
  if (!std::all_of(text.begin() + start, text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return std::stoll(std::string(text));
}

// Failures inside the actions arrive here as exceptions and end in one error line and exit code 1.
int main(const std::vector<std::string>& arguments) {
  try {
    return dispatch(arguments);
  } catch (const std::exception& error) {
    // A relay's refusal carries the text of its reply.
    helper::printError(L("Fehler: ", "Error: ") + error.what());
  }
  return 1;
}

}  // namespace murvo::RelayPair
