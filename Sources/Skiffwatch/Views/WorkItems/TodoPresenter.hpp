#pragma once
// What the todo line and the todo section show and which change each of their controls hands the model, as
// pure functions of a project's status. The list is shown in its stored order and never renumbered.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "WayfellCore/Todos.hpp"

namespace murvo {

struct TodoLineLook {
  std::string symbol;  // "checklist" while items are open, else "checkmark.circle"
  ThemeColor symbolColor;
  bool important = false;  // the current item is marked important: a red "!"
  std::string label;       // "now: …", "next: …" or "all 3 tasks done"
  std::string tooltip;     // the current item's plain text; empty when all are done
};
// None without a status or with an empty list.
std::optional<TodoLineLook> todoLineLook(const ProjectItem& item);

// "TASKS", or "TASKS · 2/5" for a list with items.
std::string todoHeader(const std::optional<ProjectStatus>& status);
bool showsRemoveCompleted(const std::optional<ProjectStatus>& status);
// The hint below the add field: only without a status or with an empty list.
std::optional<std::string> todoEmptyHint(const std::optional<ProjectStatus>& status);
std::string todoPlaceholder();
std::string removeCompletedTitle();

struct TodoRowLook {
  std::int64_t id = 0;
  std::string symbol;
  ThemeColor symbolColor;
  std::string symbolHelp;  // "Reopen" for a done item, else "Done"
  std::string number;      // "3."
  bool important = false;  // important and not done
  ThemeColor textColor;
  bool struckThrough = false;
  bool medium = false;  // the active item
};
TodoRowLook todoRowLook(const TodoItem& item);

enum class TodoAction { start, done, reopen, toggleImportant, remove };
struct TodoMenuEntry {
  std::string title;
  TodoAction action;
  bool destructive = false;  // after a divider
};
std::vector<TodoMenuEntry> todoMenu(const TodoItem& item);

// The change of a menu entry on item `id`.
TodoStore::Change todoChange(TodoAction action, std::int64_t id);
// A click on the state icon: a done item opens again, any other is done (never active).
TodoStore::Change iconClickChange(const TodoItem& item);
TodoStore::Change removeCompletedChange();
// The change of a submitted add field; none when the text is blank.
std::optional<TodoStore::Change> addChange(const std::string& typed);

}  // namespace murvo
