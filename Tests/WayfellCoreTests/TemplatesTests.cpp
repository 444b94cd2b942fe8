/*
 * Compares the generated skill texts with expected ones, partly word for word and partly by
 * telling passages. The helper command and the feature switches are passed in, whereas the
 * language and the user's name come from global settings and the saved configuration, so both must
 * be set before a text is built. The tests also cover how sections and step numbers change with
 * the features and how inserted values are treated.
 */
#include <gtest/gtest.h>

#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Templates.hpp"

using namespace murvo;

namespace {

// This path appears literally in the expected texts below, so a change here has to be made there
// too.
const std::string cmd = "/h/.murvo/bin/murvo";

const std::string englishStatusSkill =
    "---\n"
    "name: murvo\n"
    "description: Set project status and next steps (plus todo list) in dunmerrow Murvo – the desktop overview of all "
    "Claude projects. After milestones, when waiting, as the plan for larger tasks, before ending a session.\n"
    "---\n"
    "<!-- dunmerrow-murvo -->\n"
    "# Murvo status\n"
    "\n"
    "Anna sees the status in the Murvo window and relies on it. Short and concrete.\n"
    "`/h/.murvo/bin/murvo show` shows the current state. Set it – only changed fields, texts in single quotes, an "
    "empty value (`''`) clears:\n"
    "```bash\n"
    "/h/.murvo/bin/murvo status --title 'Work package, max. 60 chars' --next 'Most important next step' --next '…' "
    "--done 'Newly done'\n"
    "```\n"
    "- `--next` (once per step) replaces the list (1–5, concrete enough for a new session to start without "
    "asking); `--done` is appended (finished work only).\n"
    "- `--phase`: `active` · `waiting` (with `--waiting-for`, e.g. 'Client: approve homepage') · `done` (project "
    "finished).\n"
    "- `--user-action`: what Anna has to do next · `--note`: short info · `--progress` 0–100 only without a todo "
    "list.\n"
    "- Never passwords, tokens or client data.\n"
    "\n"
    "## Todo list\n"
    "For more than ~3 steps create the plan right away and keep it current (survives crashes, Anna sees “now: "
    "…”):\n"
    "`echo '[\"Step 1\", \"Step 2\"]' | /h/.murvo/bin/murvo todo set` · `todo start N` before starting · `todo done "
    "N` right after · `todo add \"…\"` (`!` first = important) · `todo` shows the list (Anna can check off and add "
    "items).\n"
    "\n"
    "## Runs\n"
    "Report long runs (build, import, measurement > 2 min) so Anna sees the progress: `/h/.murvo/bin/murvo job "
    "start \"Name\" --total N` · `job update \"Name\" N` only at milestones · `job done \"Name\"` or `job fail "
    "\"Name\" \"reason\"`. Scripts can call `job update` themselves (saves tokens).\n"
    "\n"
    "## Links\n"
    "Make targets in `--user-action` (also `--waiting-for`, `--next`) clickable when they are known – don't "
    "search for them:\n"
    "`[Shop › Orders](https://shop.example.com/admin?tab=orders)`, files `[Quote](quotes/q.pdf)` (relative to the "
    "project), commands in backticks. Short labels, no credentials in URLs.\n";

const std::string germanWrapUpWithoutTodos =
    "---\n"
    "name: abschluss\n"
    "description: Session sauber abschließen – Doku (CHANGELOG, GEPLANTE-AENDERUNGEN, Memory), Murvo-Status, "
    "Abschluss melden. Ausgelöst vom Knopf „Beenden“ im Murvo; auch bei „Session abschließen“.\n"
    "---\n"
    "<!-- dunmerrow-murvo -->\n"
    "# Session abschließen\n"
    "\n"
    "Danach soll jede neue Session (und Anna) ohne Rückfrage wissen, wo das Projekt steht. **Keine Rückfragen** –\n"
    "Offenes als nächsten Schritt oder `--waiting-for` festhalten. War nichts Nennenswertes, Schritte 1–2 "
    "überspringen.\n"
    "\n"
    "1. **Doku** im Projekt-Root (vorhandener Stil, sonst anlegen): `CHANGELOG.md` – Eintrag mit Datum oben; "
    "`GEPLANTE-AENDERUNGEN.md` – Stand und „Offen / nächste Schritte“.\n"
    "2. **Memory**: Nutzt das Projekt Auto-Memory, Resume-Stand aktualisieren (Datum absolut).\n"
    "3. **Murvo-Status** (Skill `murvo`): `/h/.murvo/bin/murvo status` mit `--title`, `--next`, `--done`, "
    "`--waiting-for`, `--user-action`.\n"
    "4. **Git**: nichts ungefragt committen; Uncommittetes/Ungepushtes als nächsten Schritt eintragen. `git push` "
    "nur, wenn eine CLAUDE.md das nach Arbeitsende verlangt und Commits vorliegen.\n"
    "5. **Fertig melden:** `/h/.murvo/bin/murvo abschluss` – danach nur 2–3 Zeilen Abschlussnachricht, keine "
    "Werkzeuge mehr.\n";

class TemplatesTest : public ::testing::Test {
 protected:
  // The blanks around the name are deliberate input: the expected texts contain plain "Anna", so
  // they match only if the name is trimmed. It has to be saved before a test builds a text,
  // because the template functions take no name as an argument.
  void SetUp() override {
    WayfellConfig config;
    config.userName = "  Anna ";
    config.save();
  }
  test::TempHome home_;
  test::ScopedLanguage language_{"en"};
};

}  // namespace

TEST_F(TemplatesTest, EnglishStatusSkillWithDefaultFeatures) {
  L10n::setSetting("en");
  EXPECT_EQ(Templates::murvoSkill(cmd, IntegrationFeatures{}), englishStatusSkill);
}

// Claude Code asks before it runs a command holding a brace together with a quote, despite the helper's
// permission: no command the skills give a session may hold a brace.
TEST_F(TemplatesTest, NoSkillGivesASessionACommandWithABrace) {
  // Each language has its own wording, so a brace could slip into just one of them.
  for (const char* language : {"en", "de"}) {
    L10n::setSetting(language);
    IntegrationFeatures all;
    // Switches on the optional sections so that the commands in them are searched too. The
    // redirect skill is on by default and is therefore part of the list.
    all.todos = all.jobs = all.links = all.reports = true;
    for (const auto& skill : Templates::skills(all)) {
      auto text = skill.content(cmd, all);
      // The search covers the whole text and not just its commands. A brace in the prose, or a
      // placeholder such as {USER} left unfilled, would fail as well; the message names the
      // language and the skill.
      EXPECT_EQ(text.find('{'), std::string::npos) << language << " /" << skill.name << "\n" << text;
    }
  }
}

TEST_F(TemplatesTest, GermanWrapUpWithoutTodosHasFiveSteps) {
  L10n::setSetting("de");
  IntegrationFeatures features;
  features.todos = false;
  EXPECT_EQ(Templates::wrapUpSkill(cmd, features), germanWrapUpWithoutTodos);
  features.todos = true;
  auto withTodos = Templates::wrapUpSkill(cmd, features);
  EXPECT_NE(withTodos.find("\n4. **Todo-Liste**: Erledigtes abhaken (`/h/.murvo/bin/murvo todo done N`), Offenes "
                           "bleibt als Einstieg; alles fertig → `/h/.murvo/bin/murvo todo clear`.\n5. **Git**"),
            std::string::npos);
  EXPECT_NE(withTodos.find("\n6. **Fertig melden:**"), std::string::npos);
}

TEST_F(TemplatesTest, StatusSkillSectionsFollowFeatures) {
  L10n::setSetting("de");
  IntegrationFeatures features;
  // The reverse of the defaults: the three usual sections are off and reports are on.
  features.todos = features.jobs = features.links = false;
  features.reports = true;
  auto text = Templates::murvoSkill(cmd, features);
  EXPECT_NE(
      text.find("description: Projektstatus und nächste Schritte im dunmerrow Murvo setzen – "
                "Desktop-Übersicht aller Claude-Projekte. Nach Meilensteinen, bei Wartezeiten, vor Session-Ende.\n"),
      std::string::npos);
  EXPECT_NE(text.find("\nAnna sieht den Status im Murvo-Fenster und verlässt sich darauf. Deutsch, kurz, konkret.\n"),
            std::string::npos);
  // Comparing the end of the text shows that the reports section follows the general rules
  // directly, with nothing left behind by the three sections switched off, and that it comes last.
  EXPECT_TRUE(text.ends_with(
      "- Nie Passwörter, Tokens oder Kundendaten.\n\n## Berichte\nLängere Ergebnisse, die Anna später lesen soll "
      "(Analyse, Recherche, Testergebnisse) – nur wenn gewünscht oder klar nützlich – als Markdown ablegen: "
      "`/h/.murvo/bin/murvo report \"Titel\" <<'MD'` … `MD`. Der Murvo zeigt sie in den Details.\n"));
  for (auto* absent : {"## Todo-Liste", "## Läufe", "## Links", "(plus Todo-Liste)"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

TEST_F(TemplatesTest, RedirectSkillAndSkillList) {
  L10n::setSetting("en");
  // The command is inserted exactly as passed, including the shell quotes that a path with a blank
  // needs.
  EXPECT_EQ(Templates::legacyRedirectSkill("'/a b/murvo'", {}),
            "---\nname: wayfell\ndescription: Old name of /murvo.\n---\n<!-- dunmerrow-murvo -->\n"
            "Now called **/murvo** – use skill `murvo` (helper `'/a b/murvo'`).\n");
  IntegrationFeatures features;
  EXPECT_EQ(Templates::skills(features).size(), 3u);
  // Without the redirect two skills remain, and their order is checked as well as their names.
  features.legacyRedirect = false;
  auto skills = Templates::skills(features);
  ASSERT_EQ(skills.size(), 2u);
  EXPECT_EQ(skills[0].name, "murvo");
  EXPECT_EQ(skills[1].name, "abschluss");
}

TEST_F(TemplatesTest, InsertedValuesAreNotScannedAgain) {
  L10n::setSetting("en");
  WayfellConfig config;
  // Name and command each hold the other's placeholder. This save replaces the name written by the
  // fixture.
  config.userName = "{CMD}";
  config.save();
  auto text = Templates::legacyRedirectSkill("{USER}", {});
  // If the inserted command were scanned again, `{USER}` would turn into the saved name, giving
  // `{CMD}`. It has to appear unchanged.
  EXPECT_NE(text.find("(helper `{USER}`)"), std::string::npos);
}
