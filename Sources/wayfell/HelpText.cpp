/*
 * Holds the helper's help page as two complete texts, one German and one English, and picks
 * between them by the interface language. Both are views over string literals, so they exist for
 * the whole run and nothing is built or copied when help is asked for. Including the header
 * matters for linkage: a const variable at namespace scope is private to its source file unless an
 * extern declaration comes first. The texts describe the commands but parse nothing, so a changed
 * command or option has to be carried into both by hand.
 */
#include "wayfell/HelpText.hpp"

#include "WayfellCore/L10n.hpp"

namespace murvo::helper {

// The last line has no line feed of its own; printing adds one.
const std::string_view helpTextDE = R"HELP(murvo – Hilfsprogramm von dunmerrow Murvo (AI Terminal Wayfell)

  murvo status [--project PFAD] [--title T] [--next S]… [--done S]… [--waiting-for T] [--user-action T]
               [--note T] [--phase P] [--progress N]   Status setzen ('' löscht ein Feld), ohne Optionen JSON über stdin
  murvo show   [--project PFAD] [--all]   Status anzeigen (kompakt; --all = alles)
  murvo abschluss                 Session als dokumentiert melden
  murvo inbox add "Text" [--project PFAD]   Notiz für die nächste Session ablegen
  murvo todo [list]               Todo-Liste des Projekts zeigen
  murvo todo set                  Liste ersetzen (JSON über stdin: ["Schritt 1", "Schritt 2"])
  murvo todo add "Text" ["Text"]… Punkte anhängen ("!Text" = wichtig)
  murvo todo prio N [N]…          Wichtig an/aus
  murvo todo start N              Punkt N ist jetzt in Arbeit
  murvo todo done N [N]…          Punkte erledigt
  murvo todo open N [N]…          Punkte wieder offen
  murvo todo remove N [N]…        Punkte löschen
  murvo todo clear [--all]        Erledigte (bzw. alle) Punkte entfernen
  murvo job start|update|done|fail "Name" [N] [--total N] [--label "…"]
                                  Langen Lauf melden (Karte zeigt Fortschritt, Mitteilung bei Ende)
  murvo report "Titel" [--file P]  Bericht ablegen (Markdown über stdin), im Murvo lesbar
  murvo index                     Transkripte indizieren, heutige Aktivität je Projekt zeigen
  murvo hook                      (für Claude-Code-Hooks)
  murvo statusline [--wrap]       Zeile für die Claude-Code-Statuszeile (stdin: Statuszeilen-JSON)
  murvo install [--root PFAD]… [--statusline] [--titles] [--agent]
                                      Hooks + Skills einrichten (+ Statuszeile, + Terminal-Titel, + Agent als Dienst)
  murvo uninstall                 Hooks + Skills entfernen
  murvo setup status              Zeigen, was eingerichtet ist (JSON)
  murvo setup statusline|titles on|off   Statuszeile bzw. Terminal-Titel an/aus
  murvo setup skills              Skills neu schreiben
  murvo feed                      Schnittstelle für den Murvo am Desktop (über SSH, JSON-Zeilen)
  murvo pair [--name N] [--relay URL]   Handy direkt koppeln (QR-Code, ohne Desktop; Murvo-Relay)
  murvo pair --list | --remove N | --reset   Gekoppelte Geräte zeigen, entfernen, alles trennen
  murvo pair --start on|off --replies on|off   Erlauben: Starten/Beenden bzw. Antworten/Todos vom Handy
  murvo pair --push on|off --details on|off    Mitteilungen ans Handy (mit Inhalt) · --test-push: Probe
  murvo agent                     Verbindung zum Handy halten (Dienst: murvo install --agent)
  murvo version                   Version zeigen
  murvo help                      Diese Hilfe zeigen
  murvo debug-git [ORDNER]        Was der Git-Leser in einem Ordner sieht
  murvo debug-phone …             Die Handy-Seite des Relays spielen (pair, state, send, probe, vectors)
  murvo debug-console-send PID "Text"   Nur unter Windows, wie debug-console-read PID, debug-console-key PID …

Alter Name `wayfell` funktioniert weiter.

Beispiele:
  murvo status --title 'Startseite' --next 'Logo einbauen' --done 'Farben festgelegt'
  murvo status <<'JSON'
  {"title": "Startseite", "nextSteps": ["Logo einbauen"], "done": ["Farben festgelegt"]}
  JSON)HELP";

// Must offer the same commands as the German text. Whatever the user types stays identical, such
// as abschluss, --waiting-for or the JSON key nextSteps; descriptions, sample values and
// placeholders are translated, so PFAD becomes PATH and ORDNER becomes FOLDER. The literal is raw:
// quotes and line breaks count as they stand, and it ends at the closing parenthesis followed by
// HELP and a quote. Indenting its lines to fit the code would therefore show up in the output.
// Align the columns by what is seen and not by bytes, since an ellipsis is one column but three
// bytes in UTF-8.
const std::string_view helpTextEN = R"HELP(murvo – helper of dunmerrow Murvo (AI Terminal Wayfell)

  murvo status [--project PATH] [--title T] [--next S]… [--done S]… [--waiting-for T] [--user-action T]
               [--note T] [--phase P] [--progress N]   Set status ('' clears a field), without options JSON via stdin
  murvo show   [--project PATH] [--all]   Show status (compact; --all = everything)
  murvo abschluss                 Report the session as documented
  murvo inbox add "Text" [--project PATH]   Leave a note for the next session
  murvo todo [list]               Show the project's todo list
  murvo todo set                  Replace the list (JSON via stdin: ["Step 1", "Step 2"])
  murvo todo add "Text" ["Text"]… Append items ("!Text" = important)
  murvo todo prio N [N]…          Toggle important
  murvo todo start N              Item N is in progress now
  murvo todo done N [N]…          Items done
  murvo todo open N [N]…          Reopen items
  murvo todo remove N [N]…        Delete items
  murvo todo clear [--all]        Remove completed (or all) items
  murvo job start|update|done|fail "Name" [N] [--total N] [--label "…"]
                                  Report a long run (card shows progress, notification at the end)
  murvo report "Title" [--file P]  Save a report (Markdown via stdin), readable in Murvo
  murvo index                     Index the transcripts, show today's activity per project
  murvo hook                      (for Claude Code hooks)
  murvo statusline [--wrap]       Line for the Claude Code status line (stdin: status line JSON)
  murvo install [--root PATH]… [--statusline] [--titles] [--agent]
                                  Set up hooks + skills (+ status line, + terminal titles, + agent service)
  murvo uninstall                 Remove hooks + skills
  murvo setup status              Show what is set up (JSON)
  murvo setup statusline|titles on|off   Status line or terminal titles on/off
  murvo setup skills              Write the skills afresh
  murvo feed                      Interface for Murvo on the desktop (over SSH, JSON lines)
  murvo pair [--name N] [--relay URL]   Pair a phone directly (QR code, no desktop; Murvo relay)
  murvo pair --list | --remove N | --reset   Show, remove paired devices, disconnect all
  murvo pair --start on|off --replies on|off   Allow start/end resp. replies/todos from the phone
  murvo pair --push on|off --details on|off    Notifications to the phone (with content) · --test-push: probe
  murvo agent                     Keep the connection to the phone (service: murvo install --agent)
  murvo version                   Show version
  murvo help                      Show this help
  murvo debug-git [FOLDER]        What the git reader sees in a folder
  murvo debug-phone …             Play the phone's side of the relay (pair, state, send, probe, vectors)
  murvo debug-console-send PID "Text"   Windows only, as are debug-console-read PID, debug-console-key PID …

The old name `wayfell` keeps working.

Examples:
  murvo status --title 'Homepage' --next 'Add logo' --done 'Colors defined'
  murvo status <<'JSON'
  {"title": "Homepage", "nextSteps": ["Add logo"], "done": ["Colors defined"]}
  JSON)HELP";

// The language is asked for on each call, so it has to be set before the call; a view fetched
// earlier keeps its text when the setting changes later. German is the fallback, returned whenever
// isEnglish() is false. The view points into static storage and can be kept or passed on by value
// without an owner.
std::string_view helpText() { return L10n::isEnglish() ? helpTextEN : helpTextDE; }

}  // namespace murvo::helper
