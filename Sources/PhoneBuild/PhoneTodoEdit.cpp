#include "PhoneBuild/PhoneTodoEdit.hpp"

#include <algorithm>

#include "Base/Text.hpp"
#include "PhoneBuild/PhoneReply.hpp"

namespace murvo::PhoneTodoEdit {
namespace {

using Kind = MobileCommand::Kind;

void toggleDone(std::int64_t id, std::vector<TodoItem>& items, const NotFoundText& notFound) {
  auto item = std::find_if(items.begin(), items.end(), [&](const TodoItem& t) { return t.id == id; });
  if (item == items.end()) throw Refused(notFound(id));
  TodoStore::set({id}, item->state == TodoState::done ? TodoState::open : TodoState::done, items);
}

}  // namespace

bool isTodoCommand(Kind kind) {
  return kind == Kind::todoToggle || kind == Kind::todoAdd || kind == Kind::todoRemove || kind == Kind::todoImportant;
}

TodoStore::Change change(const MobileCommand& command, NotFoundText notFound) {
  // Command and text function are captured by value, since the change may run after this call has
  // returned.
  return [command, notFound = std::move(notFound)](std::vector<TodoItem>& items) {
    if (command.kind == Kind::todoAdd) {
      std::string text = Text::trimWhitespaceAndNewlines(command.text.value_or(""));
      if (text.empty()) throw Refused(PhoneReply::noText());
      TodoStore::add({text}, items);
      return;
    }
    if (!command.todo) throw Refused(notFound(0));
    std::int64_t id = *command.todo;
    try {
      if (command.kind == Kind::todoToggle) {
        toggleDone(id, items, notFound);
      } else if (command.kind == Kind::todoRemove) {
        TodoStore::remove({id}, items);
      } else {
        // Any other kind lands here, so callers check isTodoCommand first.
        TodoStore::toggleImportant({id}, items);
      }
    } catch (const TodoStore::TodoError& error) {
      throw Refused(error.description());
    }
  };
}

}  // namespace murvo::PhoneTodoEdit
