#pragma once
// A project's numbered todo list: the forgiving parser of loose input, the list operations, the
// load-change-save of a project's list, and the texts built from a list.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Base/FileLock.hpp"
#include "WayfellCore/Models.hpp"

namespace murvo {

// A free word for a state ("offen", "in arbeit", "DONE "...), or nothing.
std::optional<TodoState> looseTodoState(std::string_view word);

namespace TodoStore {

// The most open items a new session is told about; the rest are counted.
inline constexpr std::size_t sessionContextItems = 30;

class TodoError : public LocalizedError {
 public:
  enum class Kind { unknown, badInput };
  static TodoError unknown(std::int64_t number) { return TodoError(Kind::unknown, number, {}); }
  static TodoError badInput(std::string message) { return TodoError(Kind::badInput, 0, std::move(message)); }

  Kind kind() const { return kind_; }
  std::int64_t number() const { return number_; }
  // The message in the interface language as it is when the description is read.
  std::string description() const override;

 private:
  TodoError(Kind kind, std::int64_t number, std::string message)
      : kind_(kind), number_(number), message_(std::move(message)) {}
  Kind kind_;
  std::int64_t number_;
  std::string message_;
};

using Change = std::function<void(std::vector<TodoItem>&)>;

// Whether a typed text leaves an item text once trimmed and rid of its leading "!" (the important mark).
bool hasText(std::string_view typed);
// Items from one loose JSON value (null or absent: empty), numbered 1...n; entries without text are skipped.
// Throws TodoError::badInput.
std::vector<TodoItem> parse(const Json* value, Date now = currentTime());
// Loads the project's status (or starts an empty one), runs the change on its todo list and saves it, all
// under the status's lock (StatusStore::update, waiting at most `patience` when one is given). The change's error
// propagates and nothing is written then.
ProjectStatus update(const ProjectRef& project, const Change& change, Date now = currentTime(),
                     LockPatience patience = std::nullopt);

// Appends an item for every text that hasText.
void add(const std::vector<std::string>& texts, std::vector<TodoItem>& items, Date now = currentTime());
void set(const std::vector<std::int64_t>& ids, TodoState state, std::vector<TodoItem>& items, Date now = currentTime());
void toggleImportant(const std::vector<std::int64_t>& ids, std::vector<TodoItem>& items, Date now = currentTime());
void remove(const std::vector<std::int64_t>& ids, std::vector<TodoItem>& items);
void edit(std::int64_t id, const std::string& text, std::vector<TodoItem>& items, Date now = currentTime());

// "<prefix> · 2/5 erledigt · jetzt: 3. text"
std::string summary(const ProjectStatus& status, std::string_view prefix);
// The listing the helper prints: a heading and one line per item.
std::string render(const ProjectStatus& status);
// The open items for a new session (the first sessionContextItems, then their number), or nothing when the
// project has no readable status with open items.
std::optional<std::string> sessionContext(const ProjectRef& project, std::string_view cli);

}  // namespace TodoStore

}  // namespace murvo
