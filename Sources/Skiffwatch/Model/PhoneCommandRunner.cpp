// Each kind of command checks its permission and what it needs, calls the action the panel would call and says in
// one line how it went.
#include "Skiffwatch/Model/PhoneCommandRunner.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "Base/Text.hpp"
#include "Base/Tmux.hpp"
#include "PhoneBuild/PhoneReply.hpp"
#include "PhoneBuild/PhoneTodoEdit.hpp"
#include "Skiffwatch/Model/ActionTexts.hpp"
#include "Skiffwatch/Model/AppModel.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo {

namespace {

using Kind = MobileCommand::Kind;
using std::chrono::seconds;

// Ids of the commands carried out lately, so that one arriving again (over the other link, or fetched again after
// a lost change token) is not carried out twice. A command lives two minutes; this covers far more than that.
constexpr std::size_t rememberedCommands = 512;
constexpr seconds remoteProblemFresh{3};

bool needsStartStop(Kind kind) {
  return kind == Kind::start || kind == Kind::resume || kind == Kind::end || kind == Kind::endNow;
}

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
  const auto& items = model.projects().items();
  auto item = std::find_if(items.begin(), items.end(), [&](const ProjectItem& p) { return p.path == command.project; });
  target.name = std::filesystem::path(command.project).filename().string();
  if (item == items.end()) return target;
  target.project = &*item;
  target.name = item->name;
  const auto& sessions = item->sessions;
  if (command.session) {
    auto named =
        std::find_if(sessions.begin(), sessions.end(), [&](const SessionItem& s) { return s.id == *command.session; });
    if (named != sessions.end()) target.session = &*named;
  } else if (!sessions.empty()) {
    target.session = &sessions.front();
  }
  return target;
}

// When the phone made the command. It is at most two minutes off now, or it was refused as too old.
Instant madeAt(const MobileCommand& command) {
  return Instant(std::chrono::milliseconds(std::llround(command.createdAt.secondsSinceUnix() * 1000)));
}

}  // namespace

void PhoneCommandRunner::setModel(AppModel* model) { model_ = model; }

bool PhoneCommandRunner::executeOnce(const MobileCommand& command, Reply reply) {
  if (!executed_.insert(command.id).second) return false;
  executedOrder_.push_back(command.id);
  if (executedOrder_.size() > rememberedCommands) {
    executed_.erase(executedOrder_.front());
    executedOrder_.pop_front();
  }
  execute(command, std::move(reply));
  return true;
}

void PhoneCommandRunner::execute(const MobileCommand& command, Reply reply) {
  AppModel* model = model_.data();
  auto result = [id = command.id, model = QPointer<AppModel>(model)](bool ok, std::string message) {
    return MobileResult{id, ok, std::move(message), model ? MobileDate(model->currentTime()) : MobileDate::now()};
  };
  auto answer = [&](bool ok, std::string message) { reply(result(ok, std::move(message))); };
  if (!model) return answer(false, L("Computer nicht bereit", "Computer not ready"));
  const MobileSettings& allowed = model->settings().config().mobile;
  if (command.isExpired(MobileDate(model->currentTime()))) {
    return answer(false, L("Befehl verfallen (älter als 2 Min.)", "Command expired (older than 2 min)"));
  }
  Target target = find(command, *model);
  const std::string& name = target.name;
  Kind kind = command.kind;
  if (kind == Kind::hello) return answer(true, "");
  bool permitted = needsStartStop(kind) ? allowed.allowStartStop : allowed.allowReplies;
  if (!permitted) {
    return answer(false, L("Am Computer nicht erlaubt (Einstellungen › Handy-App)",
                           "Not allowed on the computer (Settings › Phone app)"));
  }
  // How an action that reaches a terminal ended, told once it has: on failure a server's refusal of a moment ago,
  // else the terminal's last problem.
  auto once = [result, reply, model = QPointer<AppModel>(model)](std::string success) {
    return [result, reply, model, success = std::move(success)](bool ok) {
      if (ok) return reply(result(true, success));
      if (!model) return reply(result(false, L("Computer nicht bereit", "Computer not ready")));
      const auto& remote = model->sessionControl().remoteProblem();
      if (remote && model->currentTime() - remote->second < remoteProblemFresh)
        return reply(result(false, remote->first));
      reply(result(false, model->sessionControl().terminalProblemText()));
    };
  };

  if (kind == Kind::start || kind == Kind::resume) {
    if (!model->projects().isKnownProject(command.project))
      return answer(false, L("Projekt nicht gefunden", "Project not found"));
    auto started = once(L(name + ": Session startet", name + ": session starting"));
    if (kind == Kind::start) model->sessionControl().newSession(command.project, command.profile, started);
    else model->sessionControl().resume(command.project, command.profile, started);
    return;
  }
  if (PhoneTodoEdit::isTodoCommand(kind)) {
    if (!target.project) return answer(false, L("Projekt nicht gefunden", "Project not found"));
    std::optional<std::string> refused;
    TodoStore::Change edit =
        PhoneTodoEdit::change(command, [](std::int64_t) { return L("Todo nicht gefunden", "Todo not found"); });
    ProjectActions::TodoChange change =
        model->projectActions().changeTodos(*target.project, [&](std::vector<TodoItem>& items) {
          try {
            edit(items);
          } catch (const PhoneTodoEdit::Refused& error) {
            refused = error.what();
            throw;
          }
        });
    if (!refused) refused = change.problem;
    if (refused) return answer(false, *refused);
    return once(L(name + ": Todo-Liste geändert", name + ": todo list updated"))(change.made);
  }

  const SessionItem* session = target.session;
  if (!session) return answer(false, L("Keine laufende Session", "No running session"));
  switch (kind) {
    case Kind::end:
    case Kind::endNow: {
      bool now = kind == Kind::endNow;
      model->endRemotely(target.project->path, session->id, now,
                         once(now ? L(name + ": wird sofort beendet", name + ": ending now")
                                  : L(name + ": wird dokumentiert und beendet", name + ": documenting, then ending")));
      return;
    }
    case Kind::reply: {
      if (!target.project) return answer(false, L("Keine laufende Session", "No running session"));
      // Text from the phone reaches the session as keys: no control character of it may act there.
      std::string text = Text::trimWhitespaceAndNewlines(Tmux::typeableText(command.text.value_or("")));
      if (text.empty()) return answer(false, PhoneReply::noText());
      if (Text::length(text) > PhoneReply::maxLength) return answer(false, PhoneReply::tooLong());
      model->sessionControl().sendReply(text, *session, *target.project,
                                        once(L("An " + name + " gesendet", "Sent to " + name)), madeAt(command));
      return;
    }
    case Kind::compact: {
      model->advisor().requestCompact(*session);
      return answer(true,
                    L(name + ": /compact, sobald die Session wartet", name + ": /compact once the session waits"));
    }
    case Kind::status: {
      if (!session->tty) return answer(false, ActionTexts::noTerminalOf(session->server));
      model->automation().markStatusRequested(session->id);
      auto requested =
          once(L("Status in " + name + " angefragt (/murvo)", "Status requested in " + name + " (/murvo)"));
      std::string skill = "/" + std::string(Brand::skill);
      model->sessionControl().type(skill, *session,
                                   [requested](const std::optional<std::string>& problem) { requested(!problem); });
      return;
    }
    default:
      break;
  }
  answer(true, "");
}

}  // namespace murvo
