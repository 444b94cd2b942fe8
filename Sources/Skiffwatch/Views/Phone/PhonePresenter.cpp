/*
 * Supplies the texts for the phone settings, each in German and English through L, German first.
 * The functions keep no state: status, devices and the current time come in as arguments, so the
 * same input gives the same line in a given language. Status functions pair the text with a theme
 * colour: green for a working connection, orange for trouble, grey tones for the rest. Some texts
 * are built from others, so that a label reads the same wherever it is quoted.
 */
#include "Skiffwatch/Views/Phone/PhonePresenter.hpp"

#include "Base/Text.hpp"
#include "WayfellCore/Fmt.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo::PhoneTexts {

namespace {

std::string ago(Instant date, Instant now) { return Fmt::ago(date, now); }

}  // namespace

// Also quoted in noRelay as part of the way to the address field.
std::string header() { return L("Handy-App", "Phone app"); }
std::string cloudSwitch() { return L("iPhone über iCloud verbinden", "Connect iPhone via iCloud"); }
std::string noCloudAccount() {
  return L("Auf diesem System gibt es kein Cloud-Konto – das Handy verbindet sich über das Murvo-Relay.",
           "There is no cloud account on this system – the phone connects through the Murvo relay.");
}
// Picks text and colour by the connection's state, then adds the phone's last visit, if known, as
// a second line. That line appears in every state, even when the connection is off, and keeps the
// colour of the first.
Line cloudStatus(const CloudBridge::Status& status, const std::optional<Instant>& phoneSeen, Instant now) {
  using Kind = CloudBridge::Status::Kind;
  Line line;
  switch (status.kind) {
    case Kind::connected:
      line = {L("Verbunden · abgeglichen ", "Connected · synced ") + ago(status.since, now), &Theme::green};
      break;
    case Kind::problem:
      // "Problem" is the same word in both languages and needs no L; the status text follows as it
      // is.
      line = {"Problem: " + status.text, &Theme::orange};
      break;
    case Kind::off:
      line = {L("Aus", "Off"), &Theme::fg2};
      break;
    case Kind::missingEntitlement:
      // Uses the sentence of noCloudAccount, so both places say the same.
      line = {noCloudAccount(), &Theme::orange};
      break;
    case Kind::checking:
      line = {L("Verbinde mit iCloud …", "Connecting to iCloud …"), &Theme::fg2};
      break;
    case Kind::notSignedIn:
      line = {L("Nicht bei iCloud angemeldet.", "Not signed in to iCloud."), &Theme::orange};
      break;
    case Kind::notDeployed:
      line = {L("iCloud-Bereich des Murvon ist noch nicht eingerichtet.", "Murvo's iCloud area isn't set up yet."),
              &Theme::orange};
      break;
  }
  if (phoneSeen) line.text += "\n" + L("iPhone-App zuletzt offen: ", "iPhone app last open: ") + ago(*phoneSeen, now);
  return line;
}

std::string cloudDataLabel() { return L("Murvo-Daten in iCloud", "Murvo data in iCloud"); }
std::string deleteButton() { return L("Löschen …", "Delete …"); }
std::string deleteTitle() { return L("Murvo-Daten aus iCloud löschen?", "Delete Murvo data from iCloud?"); }
std::string deleteMessage() {
  // Neighbouring literals join into one string, so each piece carries its own space at the break.
  // The one comma parts German from English; without it both would become a single argument.
  return L(
      "Löscht Projektstand, Befehle und Mitteilungen, die der Murvo in deiner privaten iCloud abgelegt hat – auch "
      "die anderer Rechner. Die Verbindung zur iPhone-App wird dabei ausgeschaltet. Ausschalten allein löscht nichts.",
      "Deletes the project state, commands and notifications Murvo stored in your private iCloud – including "
      "those of other computers. The connection to the iPhone app is switched off. Switching off alone deletes "
      "nothing.");
}
std::string deleteConfirm() { return L("Löschen", "Delete"); }

// Gives no line when there is no deletion to report. Only a failure is orange and carries the text
// of the error; the other states use fixed sentences.
std::optional<Line> deletionLine(const std::optional<CloudBridge::Deletion>& deletion) {
  using Kind = CloudBridge::Deletion::Kind;
  if (!deletion) return std::nullopt;
  switch (deletion->kind) {
    case Kind::running:
      return Line{L("Wird aus iCloud gelöscht …", "Deleting from iCloud …"), &Theme::fg2};
    case Kind::done:
      return Line{L("Aus iCloud gelöscht. Die iPhone-App zeigt keine Projekte mehr.",
                    "Deleted from iCloud. The iPhone app no longer shows any projects."),
                  &Theme::fg2};
    // Has its own text because the user did not start this deletion here: it explains why the
    // connection is off and what switching on does.
    case Kind::deletedInSettings:
      return Line{
          L("In den iCloud-Einstellungen gelöscht – Verbindung ausgeschaltet. Einschalten lädt den Stand neu hoch.",
            "Deleted in iCloud settings – connection switched off. Switching on uploads the state again."),
          &Theme::fg2};
    case Kind::failed:
      return Line{L("Löschen fehlgeschlagen: ", "Deleting failed: ") + deletion->text, &Theme::orange};
  }
  // Reached only by a value outside the cases above; it then counts as nothing to report.
  return std::nullopt;
}

std::string relayTitle() {
  return L("Über das Murvo-Relay (Android, iPhone)", "Via the Murvo relay (Android, iPhone)");
}

// Unlike the cloud line, this one has no wording for a relay that is off.
Line relayStatus(const RelayBridge::Status& status, Instant now) {
  using Kind = RelayBridge::Status::Kind;
  switch (status.kind) {
    case Kind::connected:
      return {L("Verbunden · gesendet ", "Connected · sent ") + ago(status.since, now), &Theme::green};
    case Kind::problem:
      return {"Problem: " + status.text, &Theme::orange};
    // Both states leave the switch and share the text about connecting below.
    case Kind::off:
    case Kind::connecting:
      break;
  }
  return {L("Verbinde mit dem Relay …", "Connecting to the relay …"), &Theme::fg2};
}

std::string noPhoneYet() {
  return L("Noch kein Handy über das Relay gekoppelt.", "No phone paired via the relay yet.");
}

// Case is ignored for the comparison only: "iOS" and "IOS" give "iPhone", while an unknown
// "Tablet" comes back exactly as it was spelled.
std::string platformLabel(const std::string& platform) {
  std::string lower = Text::lowercased(platform);
  if (lower == "android") return "Android";
  if (lower == "ios") return "iPhone";
  return platform;
}

// A device named "Work" with the platform "ios" gives "Work · iPhone".
std::string phoneTitle(const RelaySetup::Device& device) {
  return device.name + " · " + platformLabel(device.platform);
}

// Looks the device up by its id, not its name. A paired phone without an entry is normal and reads
// as not seen yet.
std::string lastSeenLine(const std::map<std::string, Instant>& lastSeen, const std::string& deviceId, Instant now) {
  auto seen = lastSeen.find(deviceId);
  if (seen == lastSeen.end()) return L("noch nicht gemeldet", "not seen yet");
  return L("zuletzt ", "last seen ") + ago(seen->second, now);
}

std::string relayAddressLabel() { return L("Relay-Adresse", "Relay address"); }
// Tells the user where to enter the address. The names of the section and the field come from
// header and relayAddressLabel, so the directions still match when those labels change.
std::string noRelay() {
  return L(
      "Noch keine Relay-Adresse, \u00fcber die sich das Handy erreichen l\u00e4sst. Trag die Adresse deines "
      "Murvo-Relays (https://\u2026) in den Einstellungen unter \u201e" +
          header() + "\u201c \u203a \u201e" + relayAddressLabel() + "\u201c ein und kopple dann erneut.",
      "No relay address the phone can be reached through yet. Enter the address of your Murvo relay "
      "(https://\u2026) in the settings under \u201c" +
          header() + "\u201d \u203a \u201c" + relayAddressLabel() + "\u201d, then pair again.");
}
std::string pairButton() { return L("Handy koppeln …", "Pair a phone …"); }
std::string removeButton() { return L("Entfernen", "Remove"); }
// The name goes into both versions unchanged, each with the quotation marks of its language.
std::string removeTitle(const std::string& name) { return L("„" + name + "“ entfernen?", "Remove “" + name + "”?"); }
std::string removeMessage() {
  return L("Das Handy wird getrennt und kann nichts mehr lesen. Die übrigen Geräte bekommen einen neuen Schlüssel.",
           "The phone is disconnected and can't read anything anymore. The remaining devices get a new key.");
}
std::string cancel() { return L("Abbrechen", "Cancel"); }

// With the phone settings off, the group stays visible as long as a device is left, so that it can
// still be seen; it disappears only when both are false.
bool showsPhoneGroup(const MobileSettings& settings, bool hasDevices) { return settings.enabled || hasDevices; }

std::string startStopSwitch() {
  return L("Sessions vom Handy starten und beenden", "Start and end sessions from the phone");
}
std::string repliesSwitch() {
  return L("Antworten, /compact und Todos vom Handy", "Replies, /compact and todos from the phone");
}
std::string pushSwitch() { return L("Mitteilungen aufs Handy", "Notifications on the phone"); }
std::string awaySwitch() {
  // The five minutes are plain text here: a different limit has to be changed in both languages by
  // hand.
  return L("Nur, wenn du nicht am Rechner bist (5 Min. ohne Eingabe)",
           "Only when you're away from the computer (5 min without input)");
}
std::string detailsSwitch() { return L("Projektname und Text zeigen", "Show project name and text"); }
// Describes the switch when it is off, and quotes the neutral sentence then shown instead of
// project name and text.
std::string detailsCaption() {
  return L("Aus: nur „Ein Projekt braucht dich“. Über das Relay sind Titel und Text verschlüsselt.",
           "Off: only “A project needs you”. Via the relay, title and text are encrypted.");
}
std::string keepAwakeSwitch() { return L("Rechner nicht einschlafen lassen", "Keep the computer awake"); }
// Names the limit of the switch: it concerns the computer's sleep, not the display.
std::string keepAwakeCaption() {
  return L("Nur ein wacher Rechner kann Befehle vom Handy ausführen. Der Bildschirm darf trotzdem ausgehen.",
           "Only an awake computer can run commands from the phone. The display may still turn off.");
}
std::string footer() {
  return L(
      "Das Murvo-Relay verbindet Android-Handys und iPhones und trägt alles Ende-zu-Ende-verschlüsselt – es sieht "
      "keine Inhalte. Angenommen werden nur feste Befehle für bekannte Projekte. Kostet keine Tokens.",
      "The Murvo relay connects Android phones and iPhones and carries everything end-to-end encrypted – it sees "
      "no content. Only fixed commands for known projects are accepted. Costs no tokens.");
}

}  // namespace murvo::PhoneTexts
