// The agent's hands: the phone's commands, documented wrap-ups and queued compactions.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "Base/Text.hpp"
#include "PhoneBuild/PhoneReply.hpp"
#include "PhoneBuild/PhoneTodoEdit.hpp"
#include "WayfellCore/ClaudeScreen.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/ProjectResolver.hpp"
#include "WayfellCore/Todos.hpp"
#include "WayfellCore/WrapUpRule.hpp"
#include "wayfell/PhoneLink/PhoneSnapshot.hpp"
#include "wayfell/PhoneLink/RelayAgent.hpp"

namespace murvo {
namespace {

using std::chrono::seconds;
using Kind = MobileCommand::Kind;
using Phase = RelayAgent::WrapUp::Phase;

// A failed wrap-up stays listed this long, so the phone can show it, before advanceWrapUps drops
// the entry.
constexpr seconds failedShown{600};

// Kinds that need allowStartStop. needsReplies is the complement apart from hello, so a kind added
// later falls under allowReplies unless it is listed here.
bool needsStartStop(Kind kind) {
  return kind == Kind::start || kind == Kind::resume || kind == Kind::end || kind == Kind::endNow;
}
bool needsReplies(Kind kind) { return !needsStartStop(kind) && kind != Kind::hello; }
// executeKind checks for a missing session only for these kinds. A case that dereferences the
// session pointer must therefore have its kind listed here.
bool needsSession(Kind kind) {
  return kind == Kind::end || kind == Kind::endNow || kind == Kind::reply || kind == Kind::compact ||
         kind == Kind::status;
}

// The running session a command means, in the process the phone shows for it; without a name, the one the phone
// shows for the project (the session whose state its card shows). A named session that is not running is no session:
// acting on another session of the project instead could end or type into the wrong one.
const FeedSession* findSession(const MobileCommand& command, const FeedState& latest) {
  if (!command.session) return MobileBuild::firstSession(latest, command.project);
  return MobileBuild::shownSession(latest, command.project, *command.session);
}

bool isKnownProject(const std::string& path, const FeedState& latest) {
  auto any = [&](const auto& list, auto member) {
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.*member == path; });
  };
  return any(latest.folders, &FeedFolder::path) || any(latest.statuses, &ProjectStatus::projectPath) ||
         any(latest.sessions, &FeedSession::projectPath) || latest.recent.contains(path);
}

// Carries the command's own id, which ties the outcome to the request; the date is the moment the
// result is made.
MobileResult result(const MobileCommand& command, bool ok, std::string message) {
  return MobileResult{command.id, ok, std::move(message), MobileDate::now()};
}

// These words reach the snapshot through extras(). The return after the switch covers a value
// outside the enum.
std::string_view phaseName(Phase phase) {
  switch (phase) {
    case Phase::documenting:
      return "documenting";
    case Phase::exiting:
      return "exiting";
    case Phase::failed:
      return "failed";
  }
  return "failed";
}

}  // namespace

// typing_ is held for the whole send and is separate from lock_, so extras() and other readers of
// the state need not wait for a slow pane. Callers release lock_ before they come here.
Feed::Outcome RelayAgent::type(const FeedSession& session, const std::string& text) {
  std::lock_guard typing(typing_);
  return feed_.execute(FeedCommand::forProcess(FeedCommand::Kind::send, session.sessionId, session.pid, text));
}

// Copies the setup and the latest state under the lock, then works on the copies without it.
// executeKind takes lock_ itself in several cases, and a std::mutex must not be locked twice by
// one thread.
MobileResult RelayAgent::execute(const MobileCommand& command, Time now) {
  RelaySetup setup;
  FeedState latest;
  {
    std::lock_guard guard(lock_);
    setup = setup_;
    latest = latest_;
  }
  if (command.isExpired(MobileDate(now))) {
    return result(command, false, L("Befehl war zu alt (über 2 Minuten)", "Command was too old (over 2 minutes)"));
  }
  return executeKind(command, setup, latest);
}

// Runs the checks in a fixed order: permission, then session, then project, and only then the
// action. Each refusal becomes a result with ok = false. latest is the caller's own copy, so a
// newer state set meanwhile does not change what the session pointer was chosen from.
MobileResult RelayAgent::executeKind(const MobileCommand& command, const RelaySetup& setup, const FeedState& latest) {
  Kind kind = command.kind;
  if (kind == Kind::hello) return result(command, true, "");
  ProjectRef project = ProjectResolver::resolve(command.project, WayfellConfig::load().projectRoots);
  const std::string& name = project.name;

  if ((needsStartStop(kind) && !setup.allowStartStop) || (needsReplies(kind) && !setup.allowReplies)) {
    return result(command, false,
                  L("Am Rechner nicht erlaubt (murvo pair --start/--replies)",
                    "Not allowed on this machine (murvo pair --start/--replies)"));
  }
  const FeedSession* session = findSession(command, latest);
  if (needsSession(kind) && !session) return result(command, false, L("Keine laufende Session", "No running session"));
  // These kinds work by path instead of by session, so the session check above does not cover
  // them.
  if ((kind == Kind::start || kind == Kind::resume || PhoneTodoEdit::isTodoCommand(kind)) &&
      !isKnownProject(command.project, latest)) {
    return result(command, false, L("Unbekanntes Projekt", "Unknown project"));
  }

  switch (kind) {
    case Kind::start:
    case Kind::resume: {
      // Start and resume differ only in the last argument. The path goes on as the phone sent it;
      // the resolved project only supplies the name for the message.
      FeedCommand start(FeedCommand::Kind::start, std::nullopt, std::nullopt, command.project, std::nullopt,
                        kind == Kind::resume);
      Feed::Outcome outcome = feed_.start(start);
      if (!outcome.ok) return result(command, false, outcome.message);
      return result(command, true, L("Gestartet: ", "Started: ") + name);
    }
    // Ends the process without documenting. The kill goes straight to the feed and not through
    // type(), so it does not wait for a typing in progress.
    case Kind::endNow: {
      Feed::Outcome outcome =
          feed_.execute(FeedCommand::forProcess(FeedCommand::Kind::kill, session->sessionId, session->pid));
      if (!outcome.ok) return result(command, false, outcome.message);
      std::lock_guard guard(lock_);
      // Replaces a wrap-up that may already be under way for this session. advanceWrapUps removes
      // the entry once the process is gone from the feed state.
      wrapUps_[session->sessionId] = WrapUp{Phase::exiting, currentTime(), name, session->pid};
      return result(command, true, L(name + " wird beendet", "Ending " + name));
    }
    // First step of a documented wrap-up: the closing command is typed and the entry starts in
    // documenting. advanceWrapUps later types /exit and follows the session to its end.
    case Kind::end: {
      {
        std::lock_guard guard(lock_);
        auto it = wrapUps_.find(session->sessionId);
        // A second request while one is documenting or exiting types nothing and still reports ok.
        // A failed entry does not block, so the wrap-up can be tried again.
        if (it != wrapUps_.end() && it->second.phase != Phase::failed) {
          return result(command, true, L(name + " wird schon beendet", name + " is already ending"));
        }
      }
      Feed::Outcome outcome = type(*session, "/abschluss");
      if (!outcome.ok) return result(command, false, outcome.message);
      std::lock_guard guard(lock_);
      wrapUps_[session->sessionId] = WrapUp{Phase::documenting, currentTime(), name, session->pid};
      return result(command, true, L(name + ": dokumentieren, dann beenden", name + ": documenting, then ending"));
    }
    // The text is trimmed before both checks, so a reply of blanks counts as empty and surrounding
    // blanks do not count towards the maximum length.
    case Kind::reply: {
      std::string text = Text::trimWhitespaceAndNewlines(command.text.value_or(""));
      if (text.empty()) return result(command, false, PhoneReply::noText());
      if (Text::length(text) > PhoneReply::maxLength) return result(command, false, PhoneReply::tooLong());
      // An answer meant for an earlier approval prompt must not land on the one open now. The
      // check therefore uses the time the command was created, not the time it arrived.
      auto asked = MobileBuild::approvalAskedSince(latest, *session);
      if (asked && ClaudeScreen::answersANewerPrompt(text, command.createdAt, *asked))
        return result(command, false, ClaudeScreen::newerPrompt());
      Feed::Outcome outcome = type(*session, text);
      if (!outcome.ok) return result(command, false, outcome.message);
      return result(command, true, L("Antwort an " + name + " gesendet", "Reply sent to " + name));
    }
    // Nothing is typed here; advanceCompacts does that once the session waits. The map holds one
    // process per session id, so asking twice still leaves one queued compaction.
    case Kind::compact: {
      std::lock_guard guard(lock_);
      compacts_[session->sessionId] = session->pid;
      return result(
          command, true,
          L(name + ": /compact, sobald die Session wartet", name + ": /compact as soon as the session waits"));
    }
    case Kind::status: {
      Feed::Outcome outcome = type(*session, "/murvo");
      if (!outcome.ok) return result(command, false, outcome.message);
      return result(command, true, L(name + ": Status angefragt", name + ": status requested"));
    }
    case Kind::todoToggle:
    case Kind::todoAdd:
    case Kind::todoRemove:
    case Kind::todoImportant:
      return todoChange(command, project);
    // Already answered at the top of executeKind; the case keeps the switch complete.
    case Kind::hello:
      break;
  }
  return result(command, true, "");
}

MobileResult RelayAgent::todoChange(const MobileCommand& command, const ProjectRef& project) {
  try {
    TodoStore::update(project, PhoneTodoEdit::change(command, [](std::int64_t id) {
                        return TodoStore::TodoError::unknown(id).description();
                      }));
  } catch (const TodoStore::TodoError& error) {
    return result(command, false, error.description());
  } catch (const std::exception& error) {  // a refused edit, or the status file's error
    return result(command, false, error.what());
  }
  return result(command, true, L("Todos von " + project.name + " geändert", "Todos of " + project.name + " changed"));
}

// A queued compaction goes to the process it was asked for once that process waits. Where Claude Code did not take
// it because a question or the user's draft is open, it stays queued for a later pass.
void RelayAgent::advanceCompacts(const FeedState& state) {
  // compacts() returns a copy, so entries can be erased during the loop and lock_ is free while
  // text is typed.
  for (const auto& queued : compacts()) {
    const std::string& id = queued.first;
    auto session = std::find_if(state.sessions.begin(), state.sessions.end(),
                                [&](const auto& s) { return s.sessionId == id && s.pid == queued.second; });
    // A busy session keeps its entry and is looked at again on the next pass.
    if (session != state.sessions.end() && session->busy) continue;
    if (session != state.sessions.end()) {
      Feed::Outcome outcome = type(*session, "/compact");
      // Only a screen that waits for the user keeps the entry. After another failure, or when the
      // process is gone, it is dropped below, so it is not retried forever.
      if (!outcome.ok && ClaudeScreen::waitsForUser(outcome.message)) continue;
    }
    std::lock_guard guard(lock_);
    compacts_.erase(id);
    if (session != state.sessions.end()) uploads_.sendSoon();
  }
}

// Changes the entry only if it still equals the one the decision was based on. Example: a pass
// decides on a documenting entry while endNow replaces it with an exiting one; the two differ, so
// the decision is discarded. An empty next removes the entry.
void RelayAgent::applyWrapUp(const std::string& sessionId, const WrapUp& decidedOn, std::optional<Phase> next,
                             Time now) {
  std::lock_guard guard(lock_);
  auto it = wrapUps_.find(sessionId);
  // A command may have replaced the entry since the decision was made: then the decision no longer applies.
  if (it == wrapUps_.end() || it->second != decidedOn) return;
  if (next) {
    it->second.phase = *next;
    // Restarts the clock, because the time limits in advanceWrapUps count from the start of the
    // current phase.
    it->second.since = now;
  } else {
    wrapUps_.erase(it);
  }
  uploads_.sendSoon();
}

// Moves each wrap-up by at most one phase per pass. It works on a copy of the entries and holds no
// lock while it decides or types; applyWrapUp then checks that the entry is unchanged.
void RelayAgent::advanceWrapUps(const FeedState& state, Time now) {
  std::map<std::pair<std::string, std::int32_t>, const FeedSession*> sessions;  // by id and process
  for (const auto& session : state.sessions) sessions.try_emplace({session.sessionId, session.pid}, &session);
  std::unordered_map<std::string, const LiveRecord*> lives;
  // Keyed by session id alone; where several records share an id, try_emplace keeps the first.
  for (const auto& live : state.lives) lives.try_emplace(live.sessionId, &live);

  for (const auto& [id, wrapUp] : wrapUps()) {
    auto found = sessions.find({id, wrapUp.pid});
    // The process is gone, so the wrap-up is finished whatever its phase, a failed one included.
    if (found == sessions.end()) {
      applyWrapUp(id, wrapUp, std::nullopt, now);
      continue;
    }
    const FeedSession& session = *found->second;
    Time t = wrapUp.since;
    switch (wrapUp.phase) {
      case Phase::documenting: {
        auto live = lives.find(id);
        // The live record is a null pointer when the session has none, and the status date stays
        // empty when the feed gives none.
        WrapUpRule::Seen seen{session.busy, std::nullopt, live == lives.end() ? nullptr : live->second};
        if (session.statusDate) seen.statusDate = Time(*session.statusDate);
        switch (WrapUpRule::documentingStep(t, now, seen)) {
          case WrapUpRule::Documenting::goesOn:
            break;
          case WrapUpRule::Documenting::exits:
            // The /exit is typed before applyWrapUp takes the lock, and its outcome picks the next
            // phase.
            applyWrapUp(id, wrapUp, type(session, "/exit").ok ? Phase::exiting : Phase::failed, now);
            break;
          case WrapUpRule::Documenting::tooLong:
            applyWrapUp(id, wrapUp, Phase::failed, now);
            break;
        }
        break;
      }
      case Phase::exiting:
        // Success shows as the missing process above, so only the time limit is left to watch
        // here.
        if (WrapUpRule::exitingTooLong(t, now)) applyWrapUp(id, wrapUp, Phase::failed, now);
        break;
      case Phase::failed:
        // With a failure at 12:00:00 the entry is still kept at exactly 12:10:00 and goes on the
        // first pass after that.
        if (now - t > failedShown) applyWrapUp(id, wrapUp, std::nullopt, now);
        break;
    }
  }
}

// Copies everything under one lock, so results, wrap-ups and queued compactions belong to the same
// moment.
MobileBuild::Extras RelayAgent::extras() const {
  std::lock_guard guard(lock_);
  MobileBuild::Extras out;
  // The id saved in the setup wins, then the one from the feed's hello; without either, it is
  // derived from the channel, so channel "abc" gives "srv-abc".
  out.machineId = setup_.machineId ? *setup_.machineId : hello_.machineId ? *hello_.machineId : "srv-" + setup_.channel;
  out.name = setup_.displayName();
  out.tmux = hello_.tmux;
  out.permissions = MobilePermissions{setup_.allowStartStop, setup_.allowReplies};
  out.results = results_;
  for (const auto& [id, wrapUp] : wrapUps_) out.ending[id] = std::string(phaseName(wrapUp.phase));
  // Only the session id is passed on; the process stays the agent's own concern.
  for (const auto& [id, pid] : compacts_) out.compactQueued.insert(id);
  return out;
}

}  // namespace murvo
