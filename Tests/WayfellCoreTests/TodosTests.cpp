#include <gtest/gtest.h>

#include "Base/Dates.hpp"
#include "Base/Text.hpp"
#include "Support/IsoDate.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/ScopedTimeZone.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Stores.hpp"
#include "WayfellCore/Todos.hpp"

using namespace murvo;

namespace {

using test::at;
// Items are built with t0 and most changes are made with t1, so an item's time stamp tells whether
// a change touched it.
const Date t0 = at("2026-03-01T10:00:00Z");
const Date t1 = at("2026-03-01T11:00:00Z");

TodoItem item(std::int64_t id, const char* text, TodoState state = TodoState::open, bool important = false) {
  return TodoItem(id, text, state, important, t0);
}

std::vector<std::int64_t> ids(const std::vector<TodoItem>& items) {
  std::vector<std::int64_t> out;
  for (const auto& i : items) out.push_back(i.id);
  return out;
}

// The store takes a pointer, so that "no value at all" can be passed as well; `json` stays alive
// for the whole call.
std::vector<TodoItem> parse(const char* text) {
  Json json = Json::parse(text);
  return TodoStore::parse(&json, t0);
}

// Returns the message of the error, or an empty string if parsing succeeded, which then fails the
// caller's comparison. Exceptions of another type are not caught.
std::string parseError(const char* text) {
  try {
    parse(text);
  } catch (const TodoStore::TodoError& e) {
    EXPECT_EQ(e.kind(), TodoStore::TodoError::Kind::badInput);
    return e.what();
  }
  return "";
}

class Todos : public ::testing::Test {
 protected:
  test::ScopedLanguage language_{"de"};
};

}  // namespace

TEST_F(Todos, LooseStateWords) {
  struct Case {
    const char* word;
    std::optional<TodoState> state;
  };
  // Surrounding spaces and letter case are ignored, umlauts included ("LÄUFT"). A line break is
  // not trimmed, so "done\n" is unknown, while an empty word means open.
  const Case cases[] = {{"  DONE ", TodoState::done},
                        {"", TodoState::open},
                        {"In Arbeit", TodoState::active},
                        {"LÄUFT", TodoState::active},
                        {"in_progress", TodoState::active},
                        {"Offen", TodoState::open},
                        {"ok", TodoState::done},
                        {"done\n", std::nullopt},
                        {"paused", std::nullopt},
                        {"inprogress ", TodoState::active}};
  for (const auto& c : cases) EXPECT_EQ(looseTodoState(c.word), c.state) << c.word;
}

TEST_F(Todos, ParseLooseLists) {
  // A missing value, a JSON null and an empty list all give an empty list and no error.
  EXPECT_TRUE(TodoStore::parse(nullptr, t0).empty());
  EXPECT_TRUE(parse("null").empty());
  EXPECT_TRUE(parse("[]").empty());

  // The blank entry is skipped without using up a number, so "Wichtig" gets 1. The leading "!" is
  // removed from the text and sets the flag.
  auto items = parse(R"(["   ", "! Wichtig", "plain"])");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], TodoItem(1, "Wichtig", TodoState::open, true, t0));
  EXPECT_EQ(items[0].text, "Wichtig");
  EXPECT_EQ(items[1], item(2, "plain"));

  // Seven entries, five results. The one with only a state has no text, and the one with 42 is
  // dropped although it has a "titel": a text of the wrong type is not replaced by another key.
  // Numbers are given to the kept entries, so "Check" is 3. Its explicit "wichtig":false outweighs
  // the high priority.
  items = parse(R"([{"title":"Write","status":"In Arbeit","priority":"high"},
                    {"content":"no text key"},
                    {"state":"done"},
                    {"text":42,"titel":"ignored"},
                    {"titel":"Check","state":"erledigt","wichtig":false,"priority":"high"},
                    {"text":"x","important":"yes","priority":"High"},
                    {"text":"!y","important":false}])");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], TodoItem(1, "Write", TodoState::active, true, t0));
  EXPECT_EQ(items[1].text, "no text key");
  EXPECT_EQ(items[2], TodoItem(3, "Check", TodoState::done, false, t0));
  // "yes" does not count either, since it is a string and not a boolean.
  EXPECT_FALSE(items[3].important) << "priority is compared case-sensitively";
  EXPECT_TRUE(items[4].important) << "a leading ! marks the item important";
  EXPECT_EQ(ids(items), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));

  // A deeply nested value where a flag is expected is only looked at, never copied.
  std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // The priority is an array rather than the word "high", so the item is kept and stays
  // unimportant.
  items = parse((R"([{"text":"deep","priority":)" + deep + "}]").c_str());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_FALSE(items[0].important);
}

TEST_F(Todos, ParseErrors) {
  EXPECT_EQ(parseError(R"({"a":1})"), "Erwartet wird eine Liste, z. B. [\"Schritt 1\", \"Schritt 2\"]");
  EXPECT_EQ(parseError(R"("text")"), "Erwartet wird eine Liste, z. B. [\"Schritt 1\", \"Schritt 2\"]");
  // One entry of the wrong type rejects the whole list, whereas an object without a text was
  // merely skipped above.
  EXPECT_EQ(parseError(R"(["a", 3])"), "Ungültiger Eintrag in der Todo-Liste");
  EXPECT_EQ(parseError(R"([null])"), "Ungültiger Eintrag in der Todo-Liste");
  // The message quotes the state word as it was written, not in the lower-case form used for
  // comparing.
  EXPECT_EQ(parseError(R"([{"text":"a","state":"Pausiert"}])"),
            "Unbekannter Zustand \"Pausiert\" (open, active, done)");
  L10n::setSetting("en");
  EXPECT_EQ(parseError(R"([["nested"]])"), "Invalid entry in the todo list");
  EXPECT_EQ(parseError("1"), "Expected a list, e.g. [\"Step 1\", \"Step 2\"]");
  EXPECT_EQ(parseError(R"([{"text":"a","status":"Later"}])"), "Unknown state \"Later\" (open, active, done)");
}

TEST_F(Todos, AddNumbersOnFromTheLargestAndNeverRenumbers) {
  std::vector<TodoItem> items;
  TodoStore::add({"! urgent", "  ", "second"}, items, t1);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], TodoItem(1, "urgent", TodoState::open, true, t1));
  EXPECT_EQ(items[1].id, 2);

  // The next number is the largest plus one, here 7 + 1 = 8. Neither the length of the list (3)
  // nor the last item (5) decides it.
  items = {item(3, "c"), item(7, "g"), item(5, "e")};
  TodoStore::add({"new"}, items, t1);
  EXPECT_EQ(ids(items), (std::vector<std::int64_t>{3, 7, 5, 8}));

  items = {item(1, "a"), item(2, "b"), item(3, "c")};
  // The gap left by item 2 stays open, and the next item becomes 4.
  TodoStore::remove({2}, items);
  EXPECT_EQ(ids(items), (std::vector<std::int64_t>{1, 3}));
  TodoStore::add({"d"}, items, t1);
  EXPECT_EQ(ids(items), (std::vector<std::int64_t>{1, 3, 4}));

  items.clear();
  TodoStore::add({"!", " ! "}, items, t1);
  EXPECT_TRUE(items.empty()) << "the important mark alone is no text";

  // The largest number plus one would overflow a signed integer, which is undefined in C++. Only
  // the adding itself is checked, not the number the new item gets.
  items = {item(std::numeric_limits<std::int64_t>::max(), "top")};
  TodoStore::add({"more"}, items, t1);  // no overflow, even at the very top
  EXPECT_EQ(items.size(), 2u);
}

TEST_F(Todos, SetStates) {
  std::vector<TodoItem> items = {item(1, "a", TodoState::active), item(2, "b"), item(3, "c", TodoState::done)};
  // Making an item active puts the previously active one back to open and stamps it with t1. The
  // finished item 3 is left alone and keeps t0.
  TodoStore::set({2}, TodoState::active, items, t1);
  EXPECT_EQ(items[0].state, TodoState::open);
  EXPECT_EQ(items[0].updatedAt, t1);
  EXPECT_EQ(items[1].state, TodoState::active);
  EXPECT_EQ(items[2].updatedAt, t0);

  // Several items named in one call may be active together. Item 2 is not among them and falls
  // back to open; naming 1 twice changes nothing.
  TodoStore::set({1, 3, 1}, TodoState::active, items, t1);
  EXPECT_EQ(items[0].state, TodoState::active);
  EXPECT_EQ(items[1].state, TodoState::open);
  EXPECT_EQ(items[2].state, TodoState::active);

  auto before = items;
  try {
    // Item 2 exists, 9 and 8 do not. The error names the first unknown number in the order given,
    // and the comparison after the catch requires that even item 2 is unchanged.
    TodoStore::set({2, 9, 8}, TodoState::done, items, t1);
    ADD_FAILURE() << "no error";
  } catch (const TodoStore::TodoError& e) {
    EXPECT_EQ(e.kind(), TodoStore::TodoError::Kind::unknown);
    EXPECT_EQ(e.number(), 9);
    EXPECT_STREQ(e.what(), "Keinen Punkt Nr. 9 in der Todo-Liste");
    L10n::setSetting("en");
    // description() follows the language set at the time of the call, so the same error object now
    // answers in English.
    EXPECT_EQ(e.description(), "No item #9 in the todo list");
  }
  EXPECT_EQ(items, before);
}

TEST_F(Todos, ToggleRemoveAndEdit) {
  std::vector<TodoItem> items = {item(1, "a"), item(2, "b", TodoState::open, true)};
  // A repeated number is toggled once. Toggling item 1 twice would leave it unimportant again.
  TodoStore::toggleImportant({1, 2, 1}, items, t1);
  EXPECT_TRUE(items[0].important);
  EXPECT_FALSE(items[1].important);
  EXPECT_THROW(TodoStore::toggleImportant({3}, items, t1), TodoStore::TodoError);
  // Item 1 exists, but the unknown 4 stops the whole call and nothing is removed.
  EXPECT_THROW(TodoStore::remove({1, 4}, items), TodoStore::TodoError);
  EXPECT_EQ(items.size(), 2u);
  // Editing keeps the text exactly as given: no trimming, and "!" is not read as a mark, unlike in
  // add. The flag that was toggled off stays off.
  TodoStore::edit(2, "  !raw ", items, t1);
  EXPECT_EQ(items[1].text, "  !raw ");
  EXPECT_FALSE(items[1].important);
  EXPECT_THROW(TodoStore::edit(5, "x", items, t1), TodoStore::TodoError);
}

TEST_F(Todos, DerivedValuesOfAStatus) {
  ProjectStatus s(ProjectRef{"app", "/w/app"}, t0);
  EXPECT_FALSE(s.todoPercent());
  EXPECT_FALSE(s.currentTodo());
  EXPECT_FALSE(s.hasOpenTodos());
  // With nothing active, an important open item comes before an earlier ordinary one.
  s.todos = {item(1, "a"), item(2, "b", TodoState::open, true)};
  EXPECT_EQ(s.currentTodo()->id, 2);
  // An active item comes before an important open one, even when it stands later in the list.
  s.todos = {item(1, "a", TodoState::open, true), item(2, "b", TodoState::done), item(3, "c", TodoState::active)};
  EXPECT_EQ(s.currentTodo()->id, 3);
  EXPECT_EQ(s.todoPercent(), 33);
  EXPECT_EQ(s.todosDone(), 1);
  s.todos[0].state = TodoState::done;
  // Two of three is 66.7 percent and gives 67, so the value is rounded and not cut off; one of
  // three gave 33.
  EXPECT_EQ(s.todoPercent(), 67);
  s.todos[2].state = TodoState::done;
  EXPECT_FALSE(s.currentTodo());
  EXPECT_FALSE(s.hasOpenTodos());
  EXPECT_EQ(s.todoPercent(), 100);
}

TEST_F(Todos, SummaryAndRender) {
  ProjectStatus s(ProjectRef{"app", "/w/app"}, t0);
  EXPECT_EQ(TodoStore::render(s), "Todo-Liste app: leer");
  EXPECT_EQ(TodoStore::summary(s, "Todo"), "Todo · 0/0 erledigt");

  // 58 letters and two umlauts make 60 characters but 62 bytes. The text still appears in full, so
  // the limit counts characters.
  std::string sixty(58, 'x');
  sixty += "äö";
  s.todos = {item(1, "done", TodoState::done), item(4, (sixty).c_str(), TodoState::open, true)};
  EXPECT_EQ(TodoStore::summary(s, "Todo"), "Todo · 1/2 erledigt · als Nächstes: 4. ! " + sixty);
  // The 61st character is too many: 59 are kept and the ellipsis takes the last place.
  s.todos[1].text += "z";
  EXPECT_EQ(TodoStore::summary(s, "Todo"), "Todo · 1/2 erledigt · als Nächstes: 4. ! " + std::string(58, 'x') + "ä…");
  s.todos[1].state = TodoState::active;
  s.todos[1].important = false;
  s.todos[1].text = "short";
  EXPECT_EQ(TodoStore::render(s), "Todo-Liste app · 1/2 erledigt\n  ✓ 1. done\n  ▶ 4. short");

  L10n::setSetting("en");
  // An active item is introduced with "now", an open one with "next" (above in German). The number
  // shown is the item's own, 4, not its position.
  EXPECT_EQ(TodoStore::summary(s, "Added"), "Added · 1/2 done · now: 4. short");
  s.todos.clear();
  EXPECT_EQ(TodoStore::render(s), "Todo list app: empty");
}

TEST_F(Todos, UpdateAndSessionContext) {
  test::TempHome home;
  ProjectRef p{"app", "/w/app"};
  EXPECT_FALSE(TodoStore::sessionContext(p, "murvo"));
  // Nothing is saved for this project yet, so the change gets an empty list and item 1 is unknown.
  // The error passes through update to the caller.
  EXPECT_THROW(TodoStore::update(
                   p, [](auto& items) { TodoStore::set({1}, TodoState::done, items); }, t1),
               TodoStore::TodoError);
  EXPECT_FALSE(StatusStore::load(p)) << "a failing change writes nothing";

  auto saved = TodoStore::update(
      p,
      [](auto& items) {
        TodoStore::add({"first", "! second"}, items, t0);
      },
      t1);
  // The status carries the time given to update (t1), independent of the t0 that its items
  // received.
  EXPECT_EQ(saved.updatedAt, t1);
  EXPECT_EQ(StatusStore::load(p), saved);
  TodoStore::update(
      p, [](auto& items) { TodoStore::set({1}, TodoState::active, items, t1); }, t1);

  // The command arrives already quoted because its path holds a blank, and the last line has to
  // repeat it unchanged.
  auto text = TodoStore::sessionContext(p, "\"/home/a b/.murvo/bin/murvo\"");
  ASSERT_TRUE(text);
  auto lines = Text::splitLines(*text);
  ASSERT_EQ(lines.size(), 4u) << *text;
  // Only the start and the end of the heading are compared; what stands between them is left open
  // here.
  EXPECT_TRUE(lines[0].starts_with("Offene Todo-Punkte (dunmerrow Murvo, ")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(", 0/2 erledigt):")) << lines[0];
  EXPECT_EQ(lines[1], "▶ 1. first ← war in Arbeit");
  EXPECT_EQ(lines[2], "○ 2. ! second");
  EXPECT_EQ(lines[3],
            "Nach einem Abbruch erst den Stand prüfen (git status). Pflegen: `\"/home/a b/.murvo/bin/murvo\" todo "
            "start|done N`.");

  TodoStore::update(
      p,
      [](auto& items) {
        TodoStore::set({1, 2}, TodoState::done, items, t1);
      },
      t1);
  EXPECT_FALSE(TodoStore::sessionContext(p, "murvo")) << "every item is done";
}

TEST_F(Todos, SessionContextListsTheFirstOpenItemsOnly) {
  test::TempHome home;
  ProjectRef p{"app", "/w/app"};
  std::vector<std::string> texts;
  for (int i = 1; i <= 20000; ++i) texts.push_back("item " + std::to_string(i));
  TodoStore::update(
      p, [&](auto& items) { TodoStore::add(texts, items, t0); }, t1);
  // With item 1 done, 19999 items are open and the listing has to begin with number 2.
  TodoStore::update(
      p, [](auto& items) { TodoStore::set({1}, TodoState::done, items, t1); }, t1);
  auto text = TodoStore::sessionContext(p, "murvo");
  ASSERT_TRUE(text);
  auto lines = Text::splitLines(*text);
  // One heading, the listed items, then the line with the remaining count and the closing hint.
  ASSERT_EQ(lines.size(), 1 + TodoStore::sessionContextItems + 2);
  EXPECT_EQ(lines[1], "○ 2. item 2");
  EXPECT_EQ(lines[TodoStore::sessionContextItems], "○ " + std::to_string(TodoStore::sessionContextItems + 1) +
                                                       ". item " + std::to_string(TodoStore::sessionContextItems + 1));
  EXPECT_EQ(lines[TodoStore::sessionContextItems + 1],
            "… " + std::to_string(19999 - TodoStore::sessionContextItems) + " weitere");
  L10n::setSetting("en");
  // Here the count is written out: 19999 - 30 = 19969. The checks above follow the constant, but
  // this one fails when the limit changes.
  EXPECT_NE(TodoStore::sessionContext(p, "murvo")->find("\n… 19969 more\n"), std::string::npos);
}

TEST_F(Todos, SessionContextOfAnItemChangedInTheYear9999) {
  test::TempHome home;
  // The zone is fixed because east of UTC this moment already falls on 1 January of the year
  // 10000.
  test::ScopedTimeZone zone("UTC");
  ProjectRef p{"app", "/w/app"};
  TodoStore::update(
      p, [](auto& items) { TodoStore::add({"far ahead"}, items, at("9999-12-31T23:59:59Z")); }, t1);
  auto text = TodoStore::sessionContext(p, "murvo");
  ASSERT_TRUE(text);
  // The status itself was saved with t1, a day in March, so this date can only come from the
  // item's own time stamp.
  EXPECT_NE(text->find("31.12."), std::string::npos) << *text;
}
