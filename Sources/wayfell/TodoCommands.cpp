#include "wayfell/TodoCommands.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

#include "Base/JSONInput.hpp"
#include "WayfellCore/Jobs.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Stores.hpp"
#include "WayfellCore/Todos.hpp"
#include "wayfell/HelpText.hpp"

namespace murvo::helper {

namespace {

// The arguments without the named options and their values.
Args withoutOptions(const Args& args, std::initializer_list<std::string_view> names) {
  Args rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (std::find(names.begin(), names.end(), args[i]) != names.end()) {
      // Steps over the option's value as well: "add --project X Milk" leaves "add Milk". An option
      // at the very end has no value to skip, and the loop simply stops.
      ++i;
      continue;
    }
    rest.push_back(args[i]);
  }
  return rest;
}

std::string joined(const std::vector<std::int64_t>& numbers) {
  std::vector<std::string> texts;
  for (std::int64_t number : numbers) texts.push_back(std::to_string(number));
  return join(texts, ", ");
}

// The value a "set" reads: a list, or the "todos" / "aufgaben" list of an object.
const nlohmann::json& todoListValue(const nlohmann::json& input) {
  if (input.is_object()) {
    for (const char* key : {"todos", "aufgaben"})
      if (auto found = input.find(key); found != input.end()) return *found;
  }
  return input;
}

// The operands keep all words after the verb, including those also read into numbers or
// outOfRange. A word that is no number appears in operands alone.
struct TodoRequest {
  ProjectRef project;
  std::string verb;
  Args operands;
  std::vector<std::int64_t> numbers;
  Args outOfRange;  // operands written as numbers beyond the 64-bit range
};

// An operand read as a number: its value, or why it is none.
struct NumberReading {
  std::int64_t value = 0;
  // The default makes a plain {} mean "not a number"; a value counts only when the error equals
  // std::errc().
  std::errc error = std::errc::invalid_argument;
};

// Marks around a number are dropped, so "#3," and "3." both read as 3. Text left over after the
// digits makes the whole operand no number.
NumberReading readNumber(std::string_view operand) {
  auto isMark = [](char c) { return c == '#' || c == '.' || c == ','; };
  while (!operand.empty() && isMark(operand.front())) operand.remove_prefix(1);
  while (!operand.empty() && isMark(operand.back())) operand.remove_suffix(1);
  if (operand.empty() || operand.starts_with("+-")) return {};  // one sign only
  // from_chars accepts a minus but no plus, so the plus is removed here. Without the check above,
  // "+-3" would pass as -3.
  if (operand.starts_with('+')) operand.remove_prefix(1);
  NumberReading reading;
  auto [end, error] = std::from_chars(operand.data(), operand.data() + operand.size(), reading.value);
  // Tested before the error is used: from_chars runs past all digits even when the value is too
  // large, so a purely numeric operand keeps result_out_of_range, while digits followed by letters
  // count as text.
  if (end != operand.data() + operand.size()) return {};
  reading.error = error;
  return reading;
}

// Runs one change through the store and prints the summary with the headline it returns.
int changeTodos(const TodoRequest& request, const TodoStore::Change& change,
                const std::function<std::string()>& headline) {
  try {
    auto status = TodoStore::update(request.project, change);
    // The headline is built only now because the callers' change functions fill the variables it
    // reads, such as the count or the new numbers.
    printLine(TodoStore::summary(status, headline()));
    return exitOK;
  } catch (const std::exception& error) {
    printError(L("Fehler: ", "Error: ") + error.what());
    return exitFailure;
  }
}

int numberMissing(std::string_view example) {
  printError(L("Fehler: Nummer fehlt", "Error: number missing") + " – murvo todo " + std::string(example) + " N");
  return exitUsage;
}

int numberOutOfRange(const std::string& operand) {
  printError(L("Fehler: Nummer außerhalb des gültigen Bereichs", "Error: number out of range") + " – " + operand);
  return exitUsage;
}

int textMissing() {
  printError(L("Fehler: Text fehlt", "Error: text missing") + " – murvo todo add \"Text\"");
  return exitUsage;
}

int setTodos(const TodoRequest& request) {
  auto input = JSONInput::parse(readAll(STDIN_FILENO));
  // Stops before the store is touched, so unreadable input leaves the existing list as it was.
  if (input.is_discarded()) {
    printError(L("Fehler: ", "Error: ") + L("Ungültiges JSON über stdin.", "Invalid JSON via stdin."));
    return exitFailure;
  }
  size_t count = 0;
  return changeTodos(
      request,
      [&](std::vector<TodoItem>& todos) {
        todos = TodoStore::parse(&todoListValue(input));
        // Counts the items the parser returned, which need not match the number of entries in the
        // input.
        count = todos.size();
      },
      [&] {
        return L("Todo-Liste gesetzt: " + std::to_string(count) + " Punkte",
                 "Todo list set: " + std::to_string(count) + " items");
      });
}

int addTodos(const TodoRequest& request) {
  // One operand with text is enough; blank ones beside it are passed on to the store. No operands
  // at all also ends here, since none_of is true for an empty range.
  if (std::none_of(request.operands.begin(), request.operands.end(), TodoStore::hasText)) return textMissing();
  std::vector<std::int64_t> added;
  return changeTodos(
      request,
      [&](std::vector<TodoItem>& todos) {
        // New items are recognised by a number above the highest one present before. With items 2
        // and 5, the highest is 5, and additions numbered 6 and 7 give the headline "+ 6, 7". This
        // relies on the store numbering upwards from there.
        std::int64_t highest = 0;
        for (const auto& item : todos) highest = std::max(highest, item.id);
        TodoStore::add(request.operands, todos);
        // Starting empty keeps the headline right even if the change function runs more than once.
        added.clear();
        for (const auto& item : todos)
          if (item.id > highest) added.push_back(item.id);
      },
      [&] { return "+ " + joined(added); });
}

int clearTodos(const TodoRequest& request) {
  // The flag is still among the operands because runTodo strips only "--project".
  bool all = std::find(request.operands.begin(), request.operands.end(), "--all") != request.operands.end();
  return changeTodos(
      request,
      [&](std::vector<TodoItem>& todos) {
        if (all) todos.clear();
        else std::erase_if(todos, [](const TodoItem& item) { return item.state == TodoState::done; });
      },
      [&] {
        return all ? L("Todo-Liste geleert", "Todo list cleared") : L("Erledigte entfernt", "Completed items removed");
      });
}

// The verbs that act on item numbers.
struct NumberVerb {
  Words words;
  std::string_view example;  // the verb named in the "number missing" hint
  std::string_view mark;     // the headline's symbol
  // "start 4 5" starts item 4 alone when this is set; otherwise the change gets all the numbers.
  bool firstOnly;
  // A plain function pointer, so the table's lambdas must not capture anything; that also lets the
  // table be constexpr.
  void (*change)(const std::vector<std::int64_t>&, std::vector<TodoItem>&);
};

// A new row is enough to add a verb, as runTodo searches this table. Its words must not repeat
// those of list, set or add, which are tested earlier and would win.
constexpr NumberVerb numberVerbs[] = {
    {{"start", "active", "doing"},
     "start",
     "▶",
     true,
     [](const std::vector<std::int64_t>& ids, std::vector<TodoItem>& todos) {
       TodoStore::set(ids, TodoState::active, todos);
     }},
    {{"done", "erledigt", "check"},
     "done",
     "✓",
     false,
     [](const std::vector<std::int64_t>& ids, std::vector<TodoItem>& todos) {
       TodoStore::set(ids, TodoState::done, todos);
     }},
    {{"open", "offen", "uncheck", "reopen"},
     "open",
     "○",
     false,
     [](const std::vector<std::int64_t>& ids, std::vector<TodoItem>& todos) {
       TodoStore::set(ids, TodoState::open, todos);
     }},
    {{"prio", "important", "wichtig"},
     "prio",
     "!",
     false,
     [](const std::vector<std::int64_t>& ids, std::vector<TodoItem>& todos) {
       TodoStore::toggleImportant(ids, todos);
     }},
    {{"remove", "rm", "delete"},
     "remove",
     "−",
     false,
     [](const std::vector<std::int64_t>& ids, std::vector<TodoItem>& todos) { TodoStore::remove(ids, todos); }},
};

int changeNumbered(const TodoRequest& request, const NumberVerb& verb) {
  // One number beyond the range refuses the whole command, even when the others are valid, so
  // nothing is changed halfway.
  if (!request.outOfRange.empty()) return numberOutOfRange(request.outOfRange.front());
  // Words that are no numbers are passed over: "done 2 milk" acts on item 2, while "done milk"
  // ends in this hint.
  if (request.numbers.empty()) return numberMissing(verb.example);
  std::vector<std::int64_t> ids = verb.firstOnly ? std::vector<std::int64_t>{request.numbers.front()} : request.numbers;
  return changeTodos(
      request, [&](std::vector<TodoItem>& todos) { verb.change(ids, todos); },
      [&] { return std::string(verb.mark) + " " + joined(ids); });
}

int listTodos(const ProjectRef& project) {
  try {
    printLine(TodoStore::render(StatusStore::loadOrEmpty(project)));
    return exitOK;
  } catch (const std::exception& error) {
    printError(L("Fehler: ", "Error: ") + error.what());
    return exitFailure;
  }
}

}  // namespace

// Folds both failures of readNumber, not a number and out of range, into no value; runTodo calls
// readNumber itself to keep them apart.
std::optional<std::int64_t> todoNumber(std::string_view operand) {
  auto reading = readNumber(operand);
  if (reading.error != std::errc()) return std::nullopt;
  return reading.value;
}

std::optional<double> jobFigure(std::string_view text) {
  std::string decimal(text);
  // from_chars expects a point whatever the locale, so "2,5" becomes 2.5. A comma is never a
  // thousands separator: "1,000" reads as 1, and "1,000.5" is refused at its second point.
  std::replace(decimal.begin(), decimal.end(), ',', '.');
  std::string_view digits = decimal;
  if (digits.starts_with("+-")) return std::nullopt;  // one sign only
  if (digits.starts_with('+')) digits.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text has to be consumed, which rejects "5x". from_chars also understands "inf" and
  // "nan", hence the test for a finite value.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

int runTodo(const Args& args) {
  auto rest = withoutOptions(args, {"--project"});
  TodoRequest request;
  // Needs the full arguments, since the project option has already been removed from the rest.
  request.project = currentProject(args);
  request.verb = rest.empty() ? "list" : rest.front();
  if (!rest.empty()) request.operands.assign(rest.begin() + 1, rest.end());
  for (const auto& operand : request.operands) {
    // Operands are read as numbers for all verbs, but only the numbered ones use the result; "add
    // 3" still adds the text "3".
    auto reading = readNumber(operand);
    if (reading.error == std::errc()) request.numbers.push_back(reading.value);
    else if (reading.error == std::errc::result_out_of_range) request.outOfRange.push_back(operand);
  }

  const auto& verb = request.verb;
  if (isOneOf(verb, {"list", "show", "ls"})) return listTodos(request.project);
  if (isOneOf(verb, {"set", "plan"})) return setTodos(request);
  if (verb == "add") return addTodos(request);
  for (const auto& numbered : numberVerbs)
    if (isOneOf(verb, numbered.words)) return changeNumbered(request, numbered);
  if (verb == "clear") return clearTodos(request);
  printError(L("Unbekannter Unterbefehl", "Unknown subcommand") + " \"" + verb + "\".\n\n" + std::string(helpText()));
  return exitUsage;
}

namespace {

// For a failed job the word after the name is the reason, for a started or updated one it is the
// count; runJob fills both fields from it and changeJob picks by verb.
struct JobRequest {
  ProjectRef project;
  std::string verb;
  std::string name;
  std::optional<double> current;
  std::optional<double> total;
  std::optional<std::string> label;
  std::optional<std::string> failureReason;
};

void changeJob(const JobRequest& request, JobItem& job) {
  auto now = currentTime();
  if (request.verb == "start") {
    job.state = JobState::running;
    job.startedAt = now;
    job.finishedAt.reset();
    // Assigned even when none was given, so a restarted job does not carry over its earlier count.
    // Its earlier total stays unless a new one is given below.
    job.current = request.current;
    job.label.reset();
  } else if (request.verb == "update") {
    job.state = JobState::running;
    if (request.current) job.current = request.current;
  } else if (request.verb == "done") {
    job.state = JobState::done;
    job.finishedAt = now;
    if (job.total) job.current = job.total;
  } else {
    // Covers both "fail" and "failed"; runJob lets no other verb reach this branch.
    job.state = JobState::failed;
    job.finishedAt = now;
    if (request.failureReason) job.label = request.failureReason;
  }
  if (request.total) job.total = request.total;
  // Comes after the verb's own changes, so an explicit label survives the reset on start and takes
  // precedence over the failure reason.
  if (request.label) job.label = request.label;
  // Needs the total set just above: "start build --total 8" has no count yet and begins at 0 of 8.
  if (job.state == JobState::running && !job.current && job.total) job.current = 0.0;
}

int listJobs(const ProjectRef& project) {
  std::optional<ProjectStatus> status;
  try {
    status = StatusStore::loadOwn(project);
  } catch (const std::exception& error) {
    printError(L("Fehler: ", "Error: ") + error.what());
    return exitFailure;
  }
  // A project without a stored status and one without jobs get the same answer, and both count as
  // success.
  if (!status || status->jobs.empty()) {
    printLine(L("Keine Läufe.", "No runs."));
    return exitOK;
  }
  std::vector<std::string> lines;
  for (const auto& job : status->jobs) lines.push_back(JobStore::line(job));
  printLine(join(lines, "\n"));
  return exitOK;
}

int clearJobs(const ProjectRef& project) {
  try {
    // Removes failed jobs as well as completed ones; only running jobs stay.
    JobStore::remove(project, [](const JobItem& job) { return job.state != JobState::running; });
  } catch (const std::exception& error) {
    printError(L("Fehler: ", "Error: ") + error.what());
    return exitFailure;
  }
  printLine(L("Fertige Läufe entfernt.", "Finished runs removed."));
  return exitOK;
}

}  // namespace

int runJob(const Args& args) {
  // Stripping the options first keeps the positions fixed: in "start --total 8 build" the name is
  // still the second word.
  auto rest = withoutOptions(args, {"--project", "--total", "--label"});
  JobRequest request;
  request.verb = rest.empty() ? "list" : rest[0];
  request.name = rest.size() > 1 ? rest[1] : "";
  if (rest.size() > 2) {
    // The same word is read both ways: "disk full" gives no count but serves as a reason, while
    // "3" gives both.
    request.current = jobFigure(rest[2]);
    request.failureReason = rest[2];
  }
  // The first occurrence counts. A total that jobFigure cannot read becomes none, and changeJob
  // then leaves the stored total alone.
  if (auto totals = option("--total", args); !totals.empty()) request.total = jobFigure(totals.front());
  if (auto labels = option("--label", args); !labels.empty()) request.label = labels.front();
  request.project = currentProject(args);

  if (isOneOf(request.verb, {"list", "ls"})) return listJobs(request.project);
  if (request.verb == "clear") return clearJobs(request.project);
  // Has to come before the update, because changeJob treats an unfamiliar verb as a failure.
  if (!isOneOf(request.verb, {"start", "update", "done", "fail", "failed"})) {
    printError(L("Unbekannter Unterbefehl", "Unknown subcommand") + " \"" + request.verb +
               "\" – start, update, done, fail, list, clear");
    return exitUsage;
  }
  // Checked after list and clear, which need no name. An empty string given as the name is refused
  // too.
  if (request.name.empty()) {
    printError(L("Fehler: Name fehlt", "Error: name missing") + " – murvo job " + request.verb + " \"Name\"");
    return exitUsage;
  }
  try {
    auto [status, job] =
        JobStore::update(request.project, request.name, [&](JobItem& item) { changeJob(request, item); });
    printLine(JobStore::line(job));
    return exitOK;
  } catch (const std::exception& error) {
    printError(L("Fehler: ", "Error: ") + error.what());
    return exitFailure;
  }
}

}  // namespace murvo::helper
