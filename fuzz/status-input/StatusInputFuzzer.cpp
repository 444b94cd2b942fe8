// A session's status report and todo list (the JSON `murvo status` and `murvo todo set` read), and a status
// file as the store finds it: any bytes are refused or taken without a crash, and whatever is taken survives
// the status file's own form unchanged; a todo list is numbered 1, 2, 3...
#include <optional>

#include "Base/JSONInput.hpp"
#include "Fuzzing.hpp"
#include "WayfellCore/JSONIO.hpp"
#include "WayfellCore/Stores.hpp"
#include "WayfellCore/Todos.hpp"

using namespace murvo;

namespace {

const Date now{std::chrono::seconds(1'780'000'000)};

void requireStoredAsIs(const ProjectStatus& status) {
  auto decoded = JSONIO::decode(JSONIO::encode(status.toJSON()));
  fuzz::require(decoded && ProjectStatus::fromJSON(*decoded) == status, "a status reads back as it was written");
}

void checkTodoList(const Json& input) {
  std::vector<TodoItem> todos;
  try {
    todos = TodoStore::parse(&input, now);
  } catch (const TodoStore::TodoError&) {
    return;
  }
  for (std::size_t i = 0; i < todos.size(); ++i) {
    fuzz::require(todos[i].id == static_cast<std::int64_t>(i + 1), "todos are numbered from 1 without gaps");
    fuzz::require(TodoItem::fromJSON(todos[i].toJSON()) == todos[i], "a todo reads back as it was written");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Json input = JSONInput::parse(fuzz::text(data, size));
  if (input.is_discarded()) return 0;

  ProjectStatus reported(ProjectRef{"app", "/w/app"}, now);
  try {
    StatusStore::apply(input, reported, now);
  } catch (const LocalizedError&) {
    // Refused: the fields before the bad one stay applied, and what stands must still be storable.
  }
  requireStoredAsIs(reported);

  checkTodoList(input);

  std::optional<ProjectStatus> stored;
  try {
    stored = ProjectStatus::fromJSON(input);
  } catch (const std::exception&) {
    // Not a status file: the store treats it as none.
  }
  if (stored) requireStoredAsIs(*stored);
  return 0;
}
