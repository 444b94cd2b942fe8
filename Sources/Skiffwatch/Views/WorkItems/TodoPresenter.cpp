#include "Skiffwatch/Views/WorkItems/TodoPresenter.hpp"

#include <algorithm>

#include "Base/Text.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/TaskLinks.hpp"

namespace murvo {

namespace {

// A missing status and one with an empty list count as the same; callers dereference the status
// only after this holds.
bool hasItems(const std::optional<ProjectStatus>& status) { return status && !status->todos.empty(); }

}  // namespace

std::optional<TodoLineLook> todoLineLook(const ProjectItem& item) {
  if (!hasItems(item.status)) return std::nullopt;
  const ProjectStatus& status = *item.status;
  TodoLineLook look;
  bool open = status.hasOpenTodos();
  look.symbol = open ? "checklist" : "checkmark.circle";
  look.symbolColor = open ? &Theme::indigo : &Theme::green;
  std::optional<TodoItem> current = status.currentTodo();
  // Without a current item the label counts the whole list, so the empty list has to be ruled out
  // above.
  if (!current) {
    look.label = L(static_cast<std::int64_t>(status.todos.size()), {"{} Aufgabe erledigt", "alle {} Aufgaben erledigt"},
                   {"{} task done", "all {} tasks done"});
    return look;
  }
  std::string text = TaskLinkParser::plain(current->text, item.path);
  look.label =
      current->state == TodoState::active ? L("jetzt: ", "now: ") + text : L("als Nächstes: ", "next: ") + text;
  look.important = current->important;
  look.tooltip = TaskLinkParser::plain(current->text, std::nullopt);
  return look;
}

// With 2 of 5 items done this gives "TASKS · 2/5"; without items the bare word stands, never
// "0/0".
std::string todoHeader(const std::optional<ProjectStatus>& status) {
  std::string word = L("AUFGABEN", "TASKS");
  if (!hasItems(status)) return word;
  return word + " \u00b7 " + std::to_string(status->todosDone()) + "/" + std::to_string(status->todos.size());
}

bool showsRemoveCompleted(const std::optional<ProjectStatus>& status) { return status && status->todosDone() > 0; }

std::optional<std::string> todoEmptyHint(const std::optional<ProjectStatus>& status) {
  if (hasItems(status)) return std::nullopt;
  return L(
      "Claude legt bei größeren Aufgaben hier den Plan an und hakt ab. Nach einem Absturz bekommt die neue "
      "Session die offenen Punkte automatisch.",
      "For larger tasks Claude puts the plan here and checks items off. After a crash the new session gets the "
      "open items automatically.");
}

std::string todoPlaceholder() { return L("Aufgabe hinzufügen …", "Add task …"); }

std::string removeCompletedTitle() { return L("Erledigte entfernen", "Remove completed"); }

TodoRowLook todoRowLook(const TodoItem& item) {
  TodoRowLook look;
  look.id = item.id;
  look.number = std::to_string(item.id) + ".";
  bool done = item.state == TodoState::done;
  switch (item.state) {
    case TodoState::open:
      look.symbol = "circle", look.symbolColor = &Theme::fg3;
      break;
    case TodoState::active:
      look.symbol = "circle.lefthalf.filled", look.symbolColor = &Theme::orange;
      break;
    case TodoState::done:
      look.symbol = "checkmark.circle.fill", look.symbolColor = &Theme::green;
      break;
  }
  // The help names what a click does, not the present state, so it must stay in step with
  // `iconClickChange`.
  look.symbolHelp = done ? L("Wieder offen", "Reopen") : L("Erledigt", "Done");
  // A done item loses its important mark in the row, though the item itself keeps the flag.
  look.important = item.important && !done;
  look.textColor = done ? &Theme::fg3 : &Theme::fg;
  look.struckThrough = done;
  look.medium = item.state == TodoState::active;
  return look;
}

// The action leading to the state the item already has is left out: an open item gets start and
// done but not reopen.
std::vector<TodoMenuEntry> todoMenu(const TodoItem& item) {
  std::vector<TodoMenuEntry> entries;
  if (item.state != TodoState::active) entries.push_back({L("Jetzt in Arbeit", "In progress now"), TodoAction::start});
  if (item.state != TodoState::done) entries.push_back({L("Erledigt", "Done"), TodoAction::done});
  if (item.state != TodoState::open) entries.push_back({L("Wieder offen", "Reopen"), TodoAction::reopen});
  entries.push_back({item.important ? L("Nicht mehr wichtig", "Not important") : L("Wichtig", "Important"),
                     TodoAction::toggleImportant});
  entries.push_back({L("Löschen", "Delete"), TodoAction::remove, true});
  return entries;
}

TodoStore::Change todoChange(TodoAction action, std::int64_t id) {
  // Captures by value, since the change runs after this function has returned.
  auto setTo = [id](TodoState state) {
    return [id, state](std::vector<TodoItem>& items) { TodoStore::set({id}, state, items); };
  };
  switch (action) {
    case TodoAction::start:
      return setTo(TodoState::active);
    case TodoAction::done:
      return setTo(TodoState::done);
    case TodoAction::reopen:
      return setTo(TodoState::open);
    case TodoAction::toggleImportant:
      return [id](std::vector<TodoItem>& items) { TodoStore::toggleImportant({id}, items); };
    case TodoAction::remove:
      return [id](std::vector<TodoItem>& items) { TodoStore::remove({id}, items); };
  }
  // Reached only by a value outside the cases above; the caller still gets a callable change,
  // which leaves the list alone.
  return [](std::vector<TodoItem>&) {};
}

// An active item goes to done, just like an open one; only a done item is reopened.
TodoStore::Change iconClickChange(const TodoItem& item) {
  return todoChange(item.state == TodoState::done ? TodoAction::reopen : TodoAction::done, item.id);
}

// Picks by state when it runs, so an item finished after the menu was opened goes too.
TodoStore::Change removeCompletedChange() {
  return [](std::vector<TodoItem>& items) {
    std::erase_if(items, [](const TodoItem& item) { return item.state == TodoState::done; });
  };
}

// Typing only spaces or line breaks yields no change at all, so no blank item is added; " tidy up
// " is added as "tidy up".
std::optional<TodoStore::Change> addChange(const std::string& typed) {
  std::string text = Text::trimWhitespaceAndNewlines(typed);
  if (text.empty()) return std::nullopt;
  return [text](std::vector<TodoItem>& items) { TodoStore::add({text}, items); };
}

}  // namespace murvo
