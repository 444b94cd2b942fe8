/*
 * Feeds JSON objects to StatusStore::apply and checks how each field of a project status is read,
 * cleared, clamped or refused. Most tests start from one filled status, so a field that was
 * cleared can be told from one that was left alone. Accepted input is checked on the resulting
 * status, refused input by the key the error carries. The time is passed in as a constant, which
 * makes stamps comparable.
 */
#include <gtest/gtest.h>

#include "Base/Dates.hpp"
#include "Support/IsoDate.hpp"
#include "Support/ScopedLanguage.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Stores.hpp"
#include "WayfellCore/Todos.hpp"

using namespace murvo;

namespace {

using test::at;
const Date inputNow = at("2026-03-01T12:00:00Z");

// Each field set here differs from what the tests feed in, and the stamp is a month before
// inputNow, so an update of updatedAt shows.
ProjectStatus base() {
  ProjectStatus s(ProjectRef{"app", "/w/app"}, at("2026-02-01T00:00:00Z"));
  s.title = "Old title";
  s.phase = ProjectPhase::waiting;
  s.progress = 50;
  s.nextSteps = {"old step"};
  s.waitingFor = "Review";
  return s;
}

// Works on its own copy: the caller's status stays as it was and can be reused for the next input.
ProjectStatus applied(const char* input, ProjectStatus s = base()) {
  StatusStore::apply(Json::parse(input), s, inputNow);
  return s;
}

// The canonical key of the refused field, or "" when the input was accepted.
std::string refusedKey(const char* input) {
  ProjectStatus s = base();
  try {
    StatusStore::apply(Json::parse(input), s, inputNow);
  } catch (const StatusStore::InputError& e) {
    return e.key();
  }
  return "";
}

}  // namespace

// Text is trimmed, and a value that is null, blank or not a string clears the field instead of
// being refused. When several aliases are present, the first in the field's alias order decides,
// even if it holds null.
TEST(StatusInput, TextFieldsAndAliases) {
  EXPECT_EQ(applied(R"({"titel":"  Import läuft \n"})").title, "Import läuft");
  EXPECT_EQ(applied(R"({"title":"A","titel":"B"})").title, "A");
  EXPECT_FALSE(applied(R"({"title":null,"titel":"B"})").title) << "a present null decides";
  EXPECT_FALSE(applied(R"({"title":42})").title);
  EXPECT_FALSE(applied(R"({"title":" \t "})").title);
  EXPECT_EQ(applied(R"({"Title":"ignored"})").title, "Old title") << "keys are case-sensitive";
  EXPECT_EQ(applied(R"({"blockedBy":"Lieferung"})").waitingFor, "Lieferung");
  EXPECT_FALSE(applied(R"({"wartetAuf":""})").waitingFor);
  EXPECT_EQ(applied(R"({"fürDich":"Bitte prüfen"})").userAction, "Bitte prüfen");
  EXPECT_EQ(applied(R"({"nextForUser":"x","duMusst":"y"})").userAction, "y") << "alias order decides, not input order";
  EXPECT_EQ(applied(R"({"notiz":"n"})").note, "n");
}

// Words match in German or English without regard to case, "Ä" included. Spaces and tabs around
// them are trimmed but a newline is not, so "done\n" is refused although a title would lose its
// newline. Values that are not strings clear the phase; unknown words are an error.
TEST(StatusInput, PhaseWords) {
  struct Case {
    const char* input;
    std::optional<ProjectPhase> phase;
  };
  const Case cases[] = {
      {R"({"zustand":"In ARBEIT"})", ProjectPhase::active},
      {R"({"state":"Fertig "})", ProjectPhase::done},
      {R"({"phase":"\tBLOCKIERT"})", ProjectPhase::waiting},
      {R"({"phase":"Läuft"})", ProjectPhase::active},
      {R"({"phase":3})", std::nullopt},
      {R"({"phase":null})", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(applied(c.input).phase, c.phase) << c.input;
  EXPECT_EQ(refusedKey(R"({"phase":"done\n"})"), "phase");
  EXPECT_EQ(refusedKey(R"({"zustand":"paused"})"), "phase") << "the canonical key, whichever alias carried it";
}

// Fractions are cut towards zero, so 42.9 gives 42, and the result is held within 0 to 100.
// Booleans count as 1 and 0, null clears, and other types are refused. 1e300 and
// 18446744073709551615 exceed a signed 64-bit integer, so the limit has to be applied before
// converting.
TEST(StatusInput, ProgressIsClampedNumber) {
  struct Case {
    const char* input;
    std::optional<std::int64_t> progress;
  };
  const Case cases[] = {
      {R"({"fortschritt":140})", 100},
      {R"({"progress":-5})", 0},
      {R"({"progress":42.9})", 42},
      {R"({"progress":-0.5})", 0},
      {R"({"progress":true})", 1},
      {R"({"progress":false})", 0},
      {R"({"progress":null})", std::nullopt},
      {R"({"progress":1e300})", 100},
      {R"({"progress":18446744073709551615})", 100},
      {R"({"progress":-9223372036854775808})", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(applied(c.input).progress, c.progress) << c.input;
  for (const char* bad : {R"({"progress":"42"})", R"({"progress":[1]})", R"({"fortschritt":{}})"})
    EXPECT_EQ(refusedKey(bad), "progress") << bad;

  ProjectStatus s = base();
  // JSON text has no spelling for NaN or infinity, so these values are put straight into the
  // object instead of being parsed.
  Json nonFinite = {{"progress", std::numeric_limits<double>::quiet_NaN()}};
  EXPECT_THROW(StatusStore::apply(nonFinite, s, inputNow), StatusStore::InputError);
  nonFinite["progress"] = std::numeric_limits<double>::infinity();
  EXPECT_THROW(StatusStore::apply(nonFinite, s, inputNow), StatusStore::InputError);
}

// A lone string counts as a list of one. Inside an array, blanks and values that are not strings
// are dropped, and the first ten remaining entries are kept. A blank lone string is refused,
// though, while null empties the list.
TEST(StatusInput, ListFields) {
  EXPECT_EQ(applied(R"({"next":"  only step "})").nextSteps, std::vector<std::string>{"only step"});
  EXPECT_EQ(applied(R"({"nextSteps":["a", 3, "", "  b  ", null, {}]})").nextSteps,
            (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(applied(R"({"naechsteSchritte":null})").nextSteps.empty());
  Json twelve = Json::array();
  for (int i = 1; i <= 12; ++i) twelve.push_back("s" + std::to_string(i));
  // The pointer into the dumped temporary holds until the end of this statement, by which time
  // applied has parsed it.
  auto steps = applied(Json{{"nextSteps", twelve}}.dump().c_str()).nextSteps;
  ASSERT_EQ(steps.size(), 10u);
  EXPECT_EQ(steps.back(), "s10");
  for (const char* bad : {R"({"nextSteps":"  "})", R"({"nextSteps":3})", R"({"next":true})", R"({"nextSteps":{}})"})
    EXPECT_EQ(refusedKey(bad), "nextSteps") << bad;
  EXPECT_EQ(refusedKey(R"({"erledigt":5})"), "done");
}

// New entries go in front in input order, and an old entry with the same text gives way: "x" moves
// up with the new stamp, "y" keeps its old one. Null and an empty array leave this list alone,
// unlike the next steps, which null empties.
TEST(StatusInput, DoneEntriesMergeNewestFirst) {
  ProjectStatus s = base();
  Date old = at("2026-02-01T00:00:00Z");
  s.done = {{"x", old}, {"y", old}};
  auto merged = applied(R"({"done":["z","x"]})", s).done;
  EXPECT_EQ(merged, (std::vector<DoneEntry>{{"z", inputNow}, {"x", inputNow}, {"y", old}}));
  EXPECT_EQ(applied(R"({"done":[]})", s).done, s.done);
  EXPECT_EQ(applied(R"({"erledigt":null})", s).done, s.done);
  EXPECT_EQ(applied(R"({"done":["a","a"]})", s).done.size(), 4u) << "duplicates within one input stay";

  // Now 31 old entries: x, y and old0 to old28. With n1 and n2 in front there are 33, cut to 30;
  // old0 sits at index 4, so index 29 holds old25.
  for (int i = 0; i < 29; ++i) s.done.push_back({"old" + std::to_string(i), old});
  auto cut = applied(R"({"done":["n1","n2"]})", s).done;
  ASSERT_EQ(cut.size(), 30u);
  EXPECT_EQ(cut[0].text, "n1");
  EXPECT_EQ(cut[29].text, "old25");
}

TEST(StatusInput, TodosAndOtherKeys) {
  ProjectStatus s = base();
  s.todos = {TodoItem(7, "keep", TodoState::open, false, inputNow)};
  EXPECT_TRUE(applied(R"({"todos":null})", s).todos.empty());
  auto todos = applied(R"({"aufgaben":["a","!b"]})", s).todos;
  ASSERT_EQ(todos.size(), 2u);
  EXPECT_TRUE(todos[1].important);

  // Jobs and reports cannot be set through apply; both keys are passed over without an error, even
  // with malformed content.
  ProjectStatus unchanged = applied(R"({"jobs":[{"id":"x"}],"reports":[1]})", s);
  EXPECT_EQ(unchanged.todos, s.todos);
  EXPECT_EQ(unchanged.updatedAt, inputNow);
  // With the stamp put back, one comparison of the whole status covers the fields not checked
  // singly.
  unchanged.updatedAt = s.updatedAt;
  EXPECT_EQ(unchanged, s) << "an empty input only stamps updatedAt";

  EXPECT_THROW(applied(R"({"todo":{"a":1}})"), TodoStore::TodoError);
}

// Fields are applied in place, one after another, and nothing is rolled back: the title before the
// bad progress stays changed, the note after it is never reached. A caller that needs all or
// nothing must apply to a copy.
TEST(StatusInput, ErrorStopsAtTheFailingFieldAndNamesIt) {
  ProjectStatus s = base();
  EXPECT_THROW(StatusStore::apply(Json::parse(R"({"title":"New","progress":"x","note":"n"})"), s, inputNow),
               StatusStore::InputError);
  EXPECT_EQ(s.title, "New");
  EXPECT_FALSE(s.note);

  test::ScopedLanguage language("en");
  EXPECT_STREQ(StatusStore::InputError("progress").what(), "Invalid value for \"progress\"");
  L10n::setSetting("de");
  EXPECT_EQ(StatusStore::InputError("phase").description(), "Ungültiger Wert für \"phase\"");
}
