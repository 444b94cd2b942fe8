#include "WayfellCore/Todos.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "Base/Text.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/ShortDates.hpp"
#include "WayfellCore/Stores.hpp"

namespace murvo {

// German, English and several spellings map to the three states. The array size is written out, so
// adding a word means raising 19 as well, or the extra entry does not compile.
std::optional<TodoState> looseTodoState(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, TodoState>, 19> words{{
      {"open", TodoState::open},
      {"offen", TodoState::open},
      {"pending", TodoState::open},
      {"todo", TodoState::open},
      {"", TodoState::open},
      {"active", TodoState::active},
      {"in_progress", TodoState::active},
      {"in-progress", TodoState::active},
      {"inprogress", TodoState::active},
      {"doing", TodoState::active},
      {"in arbeit", TodoState::active},
      {"aktiv", TodoState::active},
      {"läuft", TodoState::active},
      {"done", TodoState::done},
      {"completed", TodoState::done},
      {"complete", TodoState::done},
      {"erledigt", TodoState::done},
      {"fertig", TodoState::done},
      {"ok", TodoState::done},
  }};
  return lookUpLooseWord(words, word);
}

// ---- derived values of a status ----

std::int64_t ProjectStatus::todosDone() const {
  return std::count_if(todos.begin(), todos.end(), [](const TodoItem& t) { return t.state == TodoState::done; });
}

// An active item counts as open here, and an empty list has none.
bool ProjectStatus::hasOpenTodos() const {
  return std::any_of(todos.begin(), todos.end(), [](const TodoItem& t) { return t.state != TodoState::done; });
}

// Looks for an active item, then an important open one, then any open one; within each group the
// list order decides. With 1 open, 2 open and important and 3 active it returns 3, and once 3 is
// done, 2. The result is a copy, so later changes to the list don't reach it.
std::optional<TodoItem> ProjectStatus::currentTodo() const {
  auto first = [&](auto predicate) -> std::optional<TodoItem> {
    auto it = std::find_if(todos.begin(), todos.end(), predicate);
    if (it == todos.end()) return std::nullopt;
    return *it;
  };
  if (auto active = first([](const TodoItem& t) { return t.state == TodoState::active; })) return active;
  if (auto important = first([](const TodoItem& t) { return t.state == TodoState::open && t.important; }))
    return important;
  return first([](const TodoItem& t) { return t.state == TodoState::open; });
}

// An empty list has no percentage, which also avoids dividing by zero. The value is rounded: 2 of
// 3 gives 67, and 299 of 300 already gives 100, so use hasOpenTodos to tell whether everything is
// finished.
std::optional<int> ProjectStatus::todoPercent() const {
  if (todos.empty()) return std::nullopt;
  return static_cast<int>(std::lround(static_cast<double>(todosDone()) / static_cast<double>(todos.size()) * 100.0));
}

namespace TodoStore {

std::string TodoError::description() const {
  // A badInput error carries wording fixed when it was thrown; only the sentence for an unknown
  // number is put together here.
  if (kind_ == Kind::badInput) return message_;
  std::string n = std::to_string(number_);
  return L("Keinen Punkt Nr. " + n + " in der Todo-Liste", "No item #" + n + " in the todo list");
}

namespace {

// The text is checked before the state, so an entry without usable text is skipped even if its
// state word is unknown. A text that is not a JSON string counts as missing.
std::optional<TodoItem> parseObject(const Json& object, std::int64_t number, Date now) {
  const Json* textValue = firstPresent(object, {"text", "content", "titel", "title"});
  std::string text = textValue && textValue->is_string() ? textValue->get<std::string>() : std::string();
  if (!hasText(text)) return std::nullopt;
  const Json* stateValue = firstPresent(object, {"state", "status"});
  // A missing or non-string state means open; only a string that matches no known word makes the
  // parse fail.
  std::string word = stateValue && stateValue->is_string() ? stateValue->get<std::string>() : "open";
  auto state = looseTodoState(word);
  if (!state)
    throw TodoError::badInput(L("Unbekannter Zustand", "Unknown state") + " \"" + word + "\" (open, active, done)");
  const Json* importantValue = firstPresent(object, {"important", "wichtig"});
  const Json* priority = firstPresent(object, {"priority"});
  // A boolean importance outweighs the priority: {"important": false, "priority": "high"} gives an
  // unimportant item. Without a boolean, only the priority "high" marks it.
  bool important =
      importantValue && importantValue->is_boolean() ? importantValue->get<bool>() : priority && *priority == "high";
  return TodoItem(number, text, *state, important, now);
}

// Fails with `unknown` for the first id that no item carries.
void checkIds(const std::vector<std::int64_t>& ids, const std::vector<TodoItem>& items) {
  // Runs over all ids before the caller changes its first item, so a bad id among good ones cannot
  // leave half a change behind.
  for (std::int64_t id : ids)
    if (std::none_of(items.begin(), items.end(), [&](const TodoItem& t) { return t.id == id; }))
      throw TodoError::unknown(id);
}

bool listed(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::string countText(const ProjectStatus& status) {
  return std::to_string(status.todosDone()) + "/" + std::to_string(status.todos.size()) + " " + L("erledigt", "done");
}

std::string importanceMark(const TodoItem& item) { return item.important ? "! " : ""; }

}  // namespace

// Builds a throwaway item so that the test uses the very cleaning a real item's text gets; the id
// and date are mere fillers.
bool hasText(std::string_view typed) { return !TodoItem(0, typed, TodoState::open, false, Date{}).text.empty(); }

std::vector<TodoItem> parse(const Json* value, Date now) {
  if (!value || value->is_null()) return {};
  if (!value->is_array())
    throw TodoError::badInput(L("Erwartet wird eine Liste, z. B. [\"Schritt 1\", \"Schritt 2\"]",
                                "Expected a list, e.g. [\"Step 1\", \"Step 2\"]"));
  std::vector<TodoItem> items;
  for (const Json& element : *value) {
    // Counts the items kept so far, not the elements read, so skipped entries leave no gap: ["a",
    // " ", "b"] becomes items 1 and 2.
    auto number = static_cast<std::int64_t>(items.size()) + 1;
    if (element.is_string()) {
      const auto& text = element.get_ref<const std::string&>();
      if (hasText(text)) items.emplace_back(number, text, TodoState::open, false, now);
    } else if (element.is_object()) {
      if (auto item = parseObject(element, number, now)) items.push_back(std::move(*item));
    } else {
      // One number, null or nested list among the elements rejects the whole input; no partial
      // list is returned.
      throw TodoError::badInput(L("Ungültiger Eintrag in der Todo-Liste", "Invalid entry in the todo list"));
    }
  }
  return items;
}

ProjectStatus update(const ProjectRef& project, const Change& change, Date now, LockPatience patience) {
  return StatusStore::update(
      project,
      [&](ProjectStatus& status) {
        // The stamp follows the change, so a change that throws leaves before it. It is set even
        // when the change altered no item.
        change(status.todos);
        status.updatedAt = now;
      },
      now, patience);
}

// Numbers continue from the highest id rather than the count: after items 1, 2 and 5 comes 6. The
// highest is searched for, so the list need not be sorted by id.
void add(const std::vector<std::string>& texts, std::vector<TodoItem>& items, Date now) {
  constexpr auto largest = std::numeric_limits<std::int64_t>::max();
  std::int64_t next = 1;
  if (!items.empty()) {
    std::int64_t top = std::max_element(items.begin(), items.end(), [](auto& a, auto& b) { return a.id < b.id; })->id;
    // Adding 1 to the largest 64-bit value would be signed overflow, which is undefined, so the
    // number stops at that limit.
    next = top == largest ? largest : top + 1;
  }
  for (const std::string& text : texts) {
    if (!hasText(text)) continue;
    items.emplace_back(next, text, TodoState::open, false, now);
    if (next < largest) ++next;
  }
}

// Starting an item sets other active ones back to open: with 1 active, setting 3 to active reopens
// 1 and stamps both. All ids listed in one call become active together, and setting open or done
// leaves unlisted items alone.
void set(const std::vector<std::int64_t>& ids, TodoState state, std::vector<TodoItem>& items, Date now) {
  checkIds(ids, items);
  for (TodoItem& item : items) {
    if (listed(ids, item.id)) {
      item.state = state;
      item.updatedAt = now;
    } else if (state == TodoState::active && item.state == TodoState::active) {
      item.state = TodoState::open;
      item.updatedAt = now;
    }
  }
}

// Walks the items rather than the ids, so an id given twice still flips its item once.
void toggleImportant(const std::vector<std::int64_t>& ids, std::vector<TodoItem>& items, Date now) {
  checkIds(ids, items);
  for (TodoItem& item : items) {
    if (!listed(ids, item.id)) continue;
    item.important = !item.important;
    item.updatedAt = now;
  }
}

// The remaining items keep their ids, so numbers a user or session has already seen still point to
// the same items.
void remove(const std::vector<std::int64_t>& ids, std::vector<TodoItem>& items) {
  checkIds(ids, items);
  std::erase_if(items, [&](const TodoItem& item) { return listed(ids, item.id); });
}

// State, importance and id stay as they are; only the text and its time change.
void edit(std::int64_t id, const std::string& text, std::vector<TodoItem>& items, Date now) {
  auto it = std::find_if(items.begin(), items.end(), [&](const TodoItem& t) { return t.id == id; });
  if (it == items.end()) throw TodoError::unknown(id);
  it->text = text;
  it->updatedAt = now;
}

std::string summary(const ProjectStatus& status, std::string_view prefix) {
  std::string line = std::string(prefix) + " · " + countText(status);
  if (auto current = status.currentTodo()) {
    // Up to 60 characters stay whole; a longer text keeps 59 plus the ellipsis, so the result is
    // 60 again.
    std::string text = Text::length(current->text) > 60 ? Text::prefix(current->text, 59) + "…" : current->text;
    line += " · " + (current->state == TodoState::active ? L("jetzt", "now") : L("als Nächstes", "next")) + ": " +
            std::to_string(current->id) + ". " + importanceMark(*current) + text;
  }
  return line;
}

// Shows finished items as well, in list order rather than by state.
std::string render(const ProjectStatus& status) {
  std::string heading = L("Todo-Liste", "Todo list") + " " + status.projectName;
  if (status.todos.empty()) return heading + L(": leer", ": empty");
  std::string out = heading + " · " + countText(status);
  for (const TodoItem& item : status.todos)
    out += "\n  " + std::string(symbol(item.state)) + " " + std::to_string(item.id) + ". " + importanceMark(item) +
           item.text;
  return out;
}

std::optional<std::string> sessionContext(const ProjectRef& project, std::string_view cli) {
  auto status = StatusStore::load(project);
  if (!status || !status->hasOpenTodos()) return std::nullopt;
  // hasOpenTodos has ruled out an empty list, so there is a latest item to dereference. Finished
  // items count too, so ticking one off also moves the date.
  auto latest = std::max_element(status->todos.begin(), status->todos.end(),
                                 [](auto& a, auto& b) { return a.updatedAt < b.updatedAt; });
  std::string date = ShortDates::dayMonthAndTime(latest->updatedAt, L10n::lang());
  std::string out = L("Offene Todo-Punkte", "Open todo items") + " (" + std::string(Brand::name) + ", " + date + ", " +
                    countText(*status) + "):";
  std::size_t open = 0;
  for (const TodoItem& item : status->todos) {
    if (item.state == TodoState::done) continue;
    // Counting goes on past the limit without adding lines: 32 open items give 30 lines and then
    // "… 2 more".
    if (++open > sessionContextItems) continue;  // counted for the line below
    bool active = item.state == TodoState::active;
    out += "\n" + std::string(symbol(item.state)) + " " + std::to_string(item.id) + ". " + importanceMark(item) +
           item.text + (active ? L(" ← war in Arbeit", " ← was in progress") : "");
  }
  if (open > sessionContextItems) {
    std::string more = std::to_string(open - sessionContextItems);
    out += "\n… " + L(more + " weitere", more + " more");
  }
  out += "\n" +
         L("Nach einem Abbruch erst den Stand prüfen (git status). Pflegen: ",
           "After an interruption check the state first (git status). Maintain with: ") +
         "`" + std::string(cli) + " todo start|done N`.";
  return out;
}

}  // namespace TodoStore

}  // namespace murvo
