/*
 * Builds the Markdown texts of the skills, in German or English, as lists of lines that are joined
 * first and have their placeholders filled last. Each skill function chooses its wording through L
 * and passes its list through lines and then filled. The status skill adds a section per enabled
 * feature, while the wrap-up skill collects its steps first and numbers them afterwards. skills
 * pairs each name with the function that makes its text, so nothing is built until a caller
 * invokes content with a command and the features. No text is kept between calls, so a changed
 * language or user name shows in the next one built.
 */
#include "WayfellCore/Templates.hpp"

#include "WayfellCore/L10n.hpp"

namespace murvo::Templates {
namespace {

// Replaces {CMD} and {USER} in one pass, so inserted values are never scanned again.
std::string filled(std::string_view text, const std::string& command) {
  // Fetched once per call, so one text names the user the same way throughout.
  std::string user = L10n::userName();
  std::string out;
  for (size_t at = 0; at < text.size();) {
    // Near the end substr returns a shorter piece, which cannot match, so no bounds check is
    // needed. In "`{CMD} show`" the match is at 1, the position moves to 6 and copying goes on
    // with " show`".
    if (text.substr(at, 5) == "{CMD}") {
      out += command;
      at += 5;
    } else if (text.substr(at, 6) == "{USER}") {
      out += user;
      at += 6;
    } else {
      // Other bytes are copied one at a time, so multi-byte UTF-8 characters come through whole
      // and braces that form no placeholder stay as they are.
      out += text[at++];
    }
  }
  return out;
}

// The lines joined, each followed by a line break.
std::string lines(const std::vector<std::string>& all) {
  std::string out;
  // An empty element becomes a blank line: {"a", "", "b"} gives "a\n\nb\n". The skill texts use
  // this to set off headings and lists.
  for (auto& line : all) out += line + "\n";
  return out;
}

// The order of the calls is the order of the sections in the finished text. Each call in
// murvoSkill starts its list with an empty line, to part the new heading from the section before.
void append(std::vector<std::string>& to, std::initializer_list<std::string> more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

// The front matter between the two "---" lines has to open the file for Claude Code to find the
// name and description, so the marker line comes after it. The general part is always present; the
// optional sections follow in a fixed order.
std::string murvoSkill(const std::string& command, const IntegrationFeatures& features) {
  std::string t1 = features.todos ? L(" (plus Todo-Liste)", " (plus todo list)") : "";
  std::string t2 = features.todos ? L(", als Plan größerer Aufgaben", ", as the plan for larger tasks") : "";
  // L receives both languages ready built, so a change to one wording needs the same change in its
  // partner. Options, commands and placeholders have to stay identical in the two.
  std::vector<std::string> text = {
      "---",
      "name: murvo",
      L("description: Projektstatus und nächste Schritte" + t1 +
            " im dunmerrow Murvo setzen – Desktop-Übersicht aller Claude-Projekte. Nach Meilensteinen, bei "
            "Wartezeiten" +
            t2 + ", vor Session-Ende.",
        "description: Set project status and next steps" + t1 +
            " in dunmerrow Murvo – the desktop overview of all Claude projects. After milestones, when waiting" + t2 +
            ", before ending a session."),
      "---",
      std::string(skillMarker),
      L("# Murvo-Status", "# Murvo status"),
      "",
      L("{USER} sieht den Status im Murvo-Fenster und verlässt sich darauf. Deutsch, kurz, konkret.",
        "{USER} sees the status in the Murvo window and relies on it. Short and concrete."),
      L("`{CMD} show` zeigt den Stand. Setzen – nur geänderte Felder, Texte in einfachen Anführungszeichen, ein "
        "leerer Wert (`''`) löscht:",
        "`{CMD} show` shows the current state. Set it – only changed fields, texts in single quotes, an empty "
        "value (`''`) clears:"),
      "```bash",
      L("{CMD} status --title 'Arbeitspaket, max. 60 Zeichen' --next 'Wichtigster nächster Schritt' --next '…' "
        "--done 'Neu erledigt'",
        "{CMD} status --title 'Work package, max. 60 chars' --next 'Most important next step' --next '…' "
        "--done 'Newly done'"),
      "```",
      L("- `--next` (je Schritt einmal) ersetzt die Liste (1–5, so konkret, dass eine neue Session ohne Rückfrage "
        "loslegt); `--done` wird ergänzt (nur Fertiges).",
        "- `--next` (once per step) replaces the list (1–5, concrete enough for a new session to start without "
        "asking); `--done` is appended (finished work only)."),
      L("- `--phase`: `active` · `waiting` (mit `--waiting-for`, z. B. 'Kunde: Freigabe Startseite') · `done` "
        "(Projekt fertig).",
        "- `--phase`: `active` · `waiting` (with `--waiting-for`, e.g. 'Client: approve homepage') · `done` "
        "(project finished)."),
      L("- `--user-action`: was {USER} als Nächstes tun muss · `--note`: kurze Info · `--progress` 0–100 nur ohne "
        "Todo-Liste.",
        "- `--user-action`: what {USER} has to do next · `--note`: short info · `--progress` 0–100 only without a "
        "todo list."),
      L("- Nie Passwörter, Tokens oder Kundendaten.", "- Never passwords, tokens or client data."),
  };
  // Raw strings keep the double quotes of the JSON and shell examples unescaped. Such a literal
  // ends at the first `)"`, so the text itself must not contain that pair; neighbouring literals
  // are joined into one line.
  if (features.todos)
    append(text, {"", L("## Todo-Liste", "## Todo list"),
                  L("Bei mehr als ~3 Schritten den Plan sofort anlegen und laufend pflegen (übersteht Abstürze, {USER} "
                    "sieht „jetzt: …“):",
                    "For more than ~3 steps create the plan right away and keep it current (survives crashes, {USER} "
                    "sees “now: …”):"),
                  L(R"(`echo '["Schritt 1", "Schritt 2"]' | {CMD} todo set` · `todo start N` vor Beginn · )"
                    R"(`todo done N` direkt danach · `todo add "…"` (`!` vorne = wichtig) · `todo` zeigt die Liste )"
                    R"(({USER} kann abhaken und ergänzen).)",
                    R"(`echo '["Step 1", "Step 2"]' | {CMD} todo set` · `todo start N` before starting · )"
                    R"(`todo done N` right after · `todo add "…"` (`!` first = important) · `todo` shows the list )"
                    R"(({USER} can check off and add items).)")});
  // The whole life of a run (start, update, done or fail) is explained here only, so with jobs off
  // neither skill mentions the `job` command.
  if (features.jobs)
    append(text, {"", L("## Läufe", "## Runs"),
                  L(R"(Lange Läufe (Build, Import, Messung > 2 Min.) melden, damit {USER} den Fortschritt sieht: )"
                    R"(`{CMD} job start "Name" --total N` · `job update "Name" N` nur bei Meilensteinen · )"
                    R"(`job done "Name"` bzw. `job fail "Name" "Grund"`. Skripte können `job update` selbst )"
                    R"(aufrufen (spart Tokens).)",
                    R"(Report long runs (build, import, measurement > 2 min) so {USER} sees the progress: )"
                    R"(`{CMD} job start "Name" --total N` · `job update "Name" N` only at milestones · )"
                    R"(`job done "Name"` or `job fail "Name" "reason"`. Scripts can call `job update` themselves )"
                    R"((saves tokens).)")});
  // The example quotes the heredoc word ('MD'), which stops the shell from expanding `$` and
  // backticks in the report, both common in Markdown.
  if (features.reports)
    append(text, {"", L("## Berichte", "## Reports"),
                  L("Längere Ergebnisse, die {USER} später lesen soll (Analyse, Recherche, Testergebnisse) – nur "
                    "wenn gewünscht oder klar nützlich – als Markdown ablegen: `{CMD} report \"Titel\" <<'MD'` … "
                    "`MD`. Der Murvo zeigt sie in den Details.",
                    "Longer results {USER} should read later (analysis, research, test results) – only if wanted "
                    "or clearly useful – as Markdown: `{CMD} report \"Title\" <<'MD'` … `MD`. Murvo shows them in "
                    "the details.")});
  // The heading is the same word in both languages and so goes without L. The options it refers to
  // are explained in the general part, which is there whatever features are on.
  if (features.links)
    append(text,
           {"", "## Links",
            L("Ziele in `--user-action` (auch `--waiting-for`, `--next`) anklickbar machen, wenn sie bekannt sind – "
              "nicht danach suchen:",
              "Make targets in `--user-action` (also `--waiting-for`, `--next`) clickable when they are known – don't "
              "search for them:"),
            L("`[Shop › Bestellungen](https://shop.example.com/admin?tab=orders)`, Dateien "
              "`[Angebot](angebote/a.pdf)` (relativ zum Projekt), Befehle in Backticks. Kurze Beschriftung, keine "
              "Zugangsdaten in Adressen.",
              "`[Shop › Orders](https://shop.example.com/admin?tab=orders)`, files `[Quote](quotes/q.pdf)` "
              "(relative to the project), commands in backticks. Short labels, no credentials in URLs.")});
  // Filling after joining covers the optional sections too, so a new section only has to write
  // {CMD} and {USER} and be appended before this point.
  return filled(lines(text), command);
}

std::string wrapUpSkill(const std::string& command, const IntegrationFeatures& features) {
  // Docs and memory have to stay first and second: the introduction below tells the session to
  // skip steps 1–2 when nothing notable happened.
  std::vector<std::string> steps = {
      L("**Doku** im Projekt-Root (vorhandener Stil, sonst anlegen): `CHANGELOG.md` – Eintrag mit Datum oben; "
        "`GEPLANTE-AENDERUNGEN.md` – Stand und „Offen / nächste Schritte“.",
        "**Docs** in the project root (existing style, otherwise create): `CHANGELOG.md` – entry with date on top; "
        "`GEPLANTE-AENDERUNGEN.md` (or the project's plan file) – state and open next steps."),
      L("**Memory**: Nutzt das Projekt Auto-Memory, Resume-Stand aktualisieren (Datum absolut).",
        "**Memory**: if the project uses auto memory, update the resume state (absolute dates)."),
      L("**Murvo-Status** (Skill `murvo`): `{CMD} status` mit `--title`, `--next`, `--done`, `--waiting-for`, "
        "`--user-action`.",
        "**Murvo status** (skill `murvo`): `{CMD} status` with `--title`, `--next`, `--done`, `--waiting-for`, "
        "`--user-action`."),
  };
  if (features.todos)
    steps.push_back(
        L("**Todo-Liste**: Erledigtes abhaken (`{CMD} todo done N`), Offenes bleibt als Einstieg; alles "
          "fertig → `{CMD} todo clear`.",
          "**Todo list**: check off what is done (`{CMD} todo done N`), open items stay as the entry "
          "point; all done → `{CMD} todo clear`."));
  steps.push_back(
      L("**Git**: nichts ungefragt committen; Uncommittetes/Ungepushtes als nächsten Schritt eintragen. "
        "`git push` nur, wenn eine CLAUDE.md das nach Arbeitsende verlangt und Commits vorliegen.",
        "**Git**: don't commit unasked; note uncommitted/unpushed work as a next step. `git push` only "
        "if a CLAUDE.md requires it after work and commits exist."));
  // Has to remain the last step, because it tells the session to use no more tools; a step placed
  // behind it could not be carried out.
  steps.push_back(
      L("**Fertig melden:** `{CMD} abschluss` – danach nur 2–3 Zeilen Abschlussnachricht, keine "
        "Werkzeuge mehr.",
        "**Report done:** `{CMD} abschluss` – then only a 2–3 line closing message, no more tools."));
  // The name line repeats the "abschluss" that skills pairs with this function, so the two change
  // together. The description also carries the phrases that tell Claude Code when the skill
  // applies. The closing empty line separates the introduction from the numbered list.
  std::vector<std::string> text = {
      "---",
      "name: abschluss",
      L("description: Session sauber abschließen – Doku (CHANGELOG, GEPLANTE-AENDERUNGEN, Memory), Murvo-Status, "
        "Abschluss melden. Ausgelöst vom Knopf „Beenden“ im Murvo; auch bei „Session abschließen“.",
        "description: Wrap up the session cleanly – docs (CHANGELOG, plan, memory), Murvo status, report done. "
        "Triggered by the “End” button in Murvo; also for “wrap up the session”."),
      "---",
      std::string(skillMarker),
      L("# Session abschließen", "# Wrap up the session"),
      "",
      L("Danach soll jede neue Session (und {USER}) ohne Rückfrage wissen, wo das Projekt steht. **Keine "
        "Rückfragen** –",
        "Afterwards every new session (and {USER}) must know where the project stands without asking. **Don't ask "
        "questions** –"),
      L("Offenes als nächsten Schritt oder `--waiting-for` festhalten. War nichts Nennenswertes, Schritte 1–2 "
        "überspringen.",
        "record open decisions as a next step or `--waiting-for`. If nothing notable happened, skip steps 1–2."),
      "",
  };
  // Numbers start at 1 while the index starts at 0: i = 2 gives "3. **Murvo status** …". The
  // numbers the introduction refers to come from here.
  for (size_t i = 0; i < steps.size(); ++i) text.push_back(std::to_string(i + 1) + ". " + steps[i]);
  return filled(lines(text), command);
}

// The features parameter is unnamed because the redirect reads the same for every setting; it is
// there so that the function fits Skill::content.
std::string legacyRedirectSkill(const std::string& command, const IntegrationFeatures&) {
  return filled(
      lines({"---", "name: wayfell", L("description: Alter Name von /murvo.", "description: Old name of /murvo."),
             "---", std::string(skillMarker),
             L("Heißt jetzt **/murvo** – Skill `murvo` verwenden (Hilfsprogramm `{CMD}`).",
               "Now called **/murvo** – use skill `murvo` (helper `{CMD}`).")}),
      command);
}

// Only legacyRedirect is decided here. The other features take effect when content is called, with
// the features passed to that call, so a caller should hand over the same set both times. A skill
// added here also needs its name in allSkillNames.
std::vector<Skill> skills(const IntegrationFeatures& features) {
  std::vector<Skill> all = {{"murvo", murvoSkill}, {"abschluss", wrapUpSkill}};
  if (features.legacyRedirect) all.push_back({"wayfell", legacyRedirectSkill});
  return all;
}

}  // namespace murvo::Templates
