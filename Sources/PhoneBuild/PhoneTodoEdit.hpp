#pragma once
// What a phone's todo command does to a project's list, alike on every machine.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "MurvoModels/MobileCommand.hpp"
#include "WayfellCore/Todos.hpp"

namespace murvo::PhoneTodoEdit {

// A todo edit that cannot be made; its text goes to the phone, and nothing is stored.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Toggling, adding, removing or marking a todo.
bool isTodoCommand(MobileCommand::Kind kind);

// What the phone is told when the todo a command names (0 when it names none) is not in the list.
using NotFoundText = std::function<std::string(std::int64_t id)>;

// The change a todo command makes (for TodoStore::update); it throws Refused when it cannot be made: an empty new
// text, a todo that is not in the list.
TodoStore::Change change(const MobileCommand& command, NotFoundText notFound);

}  // namespace murvo::PhoneTodoEdit
