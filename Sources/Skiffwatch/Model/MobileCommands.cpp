// The phones' commands, carried out through the model's own actions: each kind checks its permission and what it
// needs, calls the action the panel would call and says in one line how it went.
#include <algorithm>
#include <filesystem>

#include "Base/Text.hpp"
#include "Skiffwatch/Model/MobileBridge.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

using Kind = MobileCommand::Kind;
using std::chrono::seconds;

constexpr std::size_t maxReply = 4000;
// Ids of the commands carried out lately, so that one arriving again (over the other link, or fetched again after
// a lost change token) is not carried out twice. A command lives two minutes; this covers far more than that.
constexpr std::size_t rememberedCommands = 512;
constexpr seconds remoteProblemFresh{3};

// A todo edit that cannot be made: its text goes to the phone, and nothing is stored.
struct RefusedEdit : std::runtime_error {
  using std::runtime_error::runtime_error;
};

bool needsStartStop(Kind kind) {
  return kind == Kind::start || kind == Kind::resume || kind == Kind::end || kind == Kind::endNow;
}
bool isTodo(Kind kind) {
  return kind == Kind::todoToggle || kind == Kind::todoAdd || kind == Kind::todoRemove || kind == Kind::todoImportant;
}

std::string noText() { return L("Kein Text", "No text"); }
std::string todoNotFound() { return L("Todo nicht gefunden", "Todo not found"); }

// One command's view of the model: its project and its session, found once.
struct Target {
  const ProjectItem* project = nullptr;
  const SessionItem* session = nullptr;
  std::string name;
};

// The session a command names, or the project's first one when it names none. A named session that no longer runs
// is no session: another one of the project could be ended or typed into by mistake.
Target find(const MobileCommand& command, const AppModel& model) {
  Target target;
  const auto& items = model.items();
  auto item = std::find_if(items.begin(), items.end(), [&](const ProjectItem& p) { return p.path == command.project; });
  target.name = std::filesystem::path(command.project).filename().string();
  if (item == items.end()) return target;
  target.project = &*item;
  target.name = item->name;
  const auto& sessions = item->sessions;
  if (command.session) {
    auto named = std::find_if(sessions.begin(), sessions.end(), [&](const SessionItem& s) { return s.id == *command.session; });
    if (named != sessions.end()) target.session = &*named;
  } else if (!sessions.empty()) {
    target.session = &sessions.front();
  }
  return target;
}

// The edit a todo command makes in the project's list; it throws what the phone is told when it cannot be made.
TodoStore::Change todoEdit(const MobileCommand& command) {
  return [command](std::vector<TodoItem>& items) {
    if (command.kind == Kind::todoAdd) {
      std::string text = Text::trimWhitespaceAndNewlines(command.text.value_or(""));
      if (text.empty()) throw RefusedEdit(noText());
      TodoStore::add({text}, items);
      return;
    }
    if (!command.todo) throw RefusedEdit(todoNotFound());
    std::int64_t n = *command.todo;
    try {
      if (command.kind == Kind::todoToggle) {
        auto item = std::find_if(items.begin(), items.end(), [&](const TodoItem& t) { return t.id == n; });
        if (item == items.end()) throw RefusedEdit(todoNotFound());
        TodoStore::set({n}, item->state == TodoState::done ? TodoState::open : TodoState::done, items);
      } else if (command.kind == Kind::todoRemove) {
        TodoStore::remove({n}, items);
      } else {
        TodoStore::toggleImportant({n}, items);
      }
    } catch (const TodoStore::TodoError& error) {
      throw RefusedEdit(error.description());
    }
  };
}

}  // namespace

std::optional<MobileResult> MobileBridge::executeOnce(const MobileCommand& command) {
  if (!executed_.insert(command.id).second) return std::nullopt;
  executedOrder_.push_back(command.id);
  if (executedOrder_.size() > rememberedCommands) {
    executed_.erase(executedOrder_.front());
    executedOrder_.pop_front();
  }
  return execute(command);
}

MobileResult MobileBridge::execute(const MobileCommand& command) {
  AppModel* model = model_.data();
  auto result = [&](bool ok, std::string message) {
    return MobileResult{command.id, ok, std::move(message), model ? MobileDate(model->currentTime()) : MobileDate::now()};
  };
  if (!model) return result(false, L("Computer nicht bereit", "Computer not ready"));
  const MobileSettings& allowed = model->config().mobile;
  if (command.isExpired(MobileDate(model->currentTime()))) {
    return result(false, L("Befehl verfallen (älter als 2 Min.)", "Command expired (older than 2 min)"));
  }
  Target target = find(command, *model);
  const std::string& name = target.name;
  Kind kind = command.kind;
  if (kind == Kind::hello) return result(true, "");
  bool permitted = needsStartStop(kind) ? allowed.allowStartStop : allowed.allowReplies;
  if (!permitted) {
    return result(false, L("Am Computer nicht erlaubt (Einstellungen › Handy-App)",
                           "Not allowed on the computer (Settings › Phone app)"));
  }
  // What a failed action leaves: a server's refusal of a moment ago, else the terminal's last problem.
  auto failed = [&] {
    const auto& remote = model->remoteProblem();
    if (remote && model->currentTime() - remote->second < remoteProblemFresh) return result(false, remote->first);
    return result(false, model->terminalProblemText());
  };

  if (kind == Kind::start || kind == Kind::resume) {
    if (!model->isKnownProject(command.project)) return result(false, L("Projekt nicht gefunden", "Project not found"));
    bool started = kind == Kind::start ? model->newSession(command.project, command.profile)
                                       : model->resume(command.project, command.profile);
    return started ? result(true, L(name + ": Session startet", name + ": session starting")) : failed();
  }
  if (isTodo(kind)) {
    if (!target.project) return result(false, L("Projekt nicht gefunden", "Project not found"));
    std::optional<std::string> refused;
    TodoStore::Change edit = todoEdit(command);
    bool changed = model->changeTodos(*target.project, [&](std::vector<TodoItem>& items) {
      try {
        edit(items);
      } catch (const RefusedEdit& error) {
        refused = error.what();
        throw;
      }
    });
    if (refused) return result(false, *refused);
    return changed ? result(true, L(name + ": Todo-Liste geändert", name + ": todo list updated")) : failed();
  }

  const SessionItem* session = target.session;
  if (!session) return result(false, L("Keine laufende Session", "No running session"));
  switch (kind) {
    case Kind::end:
    case Kind::endNow: {
      bool now = kind == Kind::endNow;
      if (!model->endRemotely(session->id, now)) return failed();
      return result(true, now ? L(name + ": wird sofort beendet", name + ": ending now")
                              : L(name + ": wird dokumentiert und beendet", name + ": documenting, then ending"));
    }
    case Kind::reply: {
      if (!target.project) return result(false, L("Keine laufende Session", "No running session"));
      std::string text = Text::trimWhitespaceAndNewlines(command.text.value_or(""));
      if (text.empty() || Text::length(text) > maxReply) return result(false, noText());
      if (!model->sendReply(text, *session, *target.project)) return failed();
      return result(true, L("An " + name + " gesendet", "Sent to " + name));
    }
    case Kind::compact: {
      auto pending = model->pendingCompact();
      pending.insert(session->id);
      model->setPendingCompact(std::move(pending));
      model->flushModelSwitches();
      return result(true, L(name + ": /compact, sobald die Session wartet", name + ": /compact once the session waits"));
    }
    case Kind::status: {
      model->markStatusRequested(session->id);
      if (!session->tty) return failed();
      std::string skill = "/" + std::string(Brand::skill);
      if (model->type(skill, session->id, *session->tty, session->server)) return failed();
      return result(true, L("Status in " + name + " angefragt (/murvo)", "Status requested in " + name + " (/murvo)"));
    }
    default: break;
  }
  return result(true, "");
}

}  // namespace murvo
