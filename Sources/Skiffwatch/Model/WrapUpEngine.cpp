/*
 * Moves the ending of sessions through phases kept in a map by session key. A tap, a direct start
 * or an immediate end puts an entry in, and repeated calls of advance() carry it on until it is
 * erased or fails. Changes are made on a copy of the map and handed to set(), which swaps it in,
 * publishes it and logs new phases. Commands are typed after set(), because the typing's callback
 * compares the stored phase with the one it was started for.
 */
#include "Skiffwatch/Model/WrapUpEngine.hpp"

#include "Skiffwatch/Model/ActionTexts.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/ProcessUtil.hpp"
#include "WayfellCore/WrapUpRule.hpp"

namespace murvo {

namespace {

using namespace std::chrono_literals;

// A confirming phase stores its deadline, not the time of the tap; documenting and exiting store
// when they began.
constexpr auto confirmWindow = 4000ms;
// A second tap this soon after the first is the same tap, not the confirmation.
constexpr auto doubleTapRest = 3500ms;

using Phase = WrapUp::Phase;

// The wrap-up of `session` in `phase`, with when its local process started, read while it runs.
WrapUp wrapUpOf(const SessionItem& session, const std::string& projectName, Phase phase) {
  // A missing terminal becomes an empty string, which advanceExiting later takes to mean that
  // there is no tab to close.
  WrapUp wrapUp{std::move(phase), session.id, session.pid, session.tty.value_or(""), projectName, session.server};
  // The pid of a server session counts on that server, so it is not looked up here. When the
  // lookup finds nothing, processStarted keeps its default.
  if (!session.server && session.pid > 0) {
    if (auto process = ProcessUtil::kinfo(session.pid)) wrapUp.processStarted = process->startTicks;
  }
  return wrapUp;
}

}  // namespace

WrapUpEngine::WrapUpEngine(ModelContext& context, Hands hands) : context_(context), hands_(std::move(hands)) {}

// Hands out a copy, so the result outlives a later set(); startDocumenting relies on this to keep
// the former entry.
std::optional<WrapUp> WrapUpEngine::find(const std::string& key) const {
  auto found = wrapUps_.find(key);
  if (found == wrapUps_.end()) return std::nullopt;
  return found->second;
}

// Replaces the whole map, so iterators and references into the former one must not be used after
// the call. An erased entry leaves no log line, since the loop walks the new map.
void WrapUpEngine::set(std::map<std::string, WrapUp> wrapUps) {
  std::map<std::string, WrapUp> old = std::move(wrapUps_);
  wrapUps_ = std::move(wrapUps);
  context_.publish(ModelValue::wrapUps);
  for (const auto& [key, wrapUp] : wrapUps_) {
    auto before = old.find(key);
    if (before == old.end() || !(before->second.phase == wrapUp.phase))
      context_.log("Wayfell: " + wrapUp.projectName + " \u2192 " + wrapUp.phase.description());
  }
}

void WrapUpEngine::endTapped(const SessionItem& session, const std::string& projectName) {
  Instant at = context_.now();
  auto next = wrapUps_;
  auto current = next.find(sessionKey(session));
  std::optional<Typing> typing;
  // A tap confirms while the deadline still lies ahead. Whatever else is stored, such as an
  // expired window or a failure, gives way to a new confirmation.
  if (current != next.end() && current->second.phase.kind == Phase::Kind::confirming &&
      current->second.phase.time > at) {
    // This compares the time left, not the time passed. After a tap at 0 ms the deadline is 4000:
    // a tap at 300 leaves 3700 and is dropped, one at 600 leaves 3400 and goes on.
    if (current->second.phase.time - at >= doubleTapRest) return;
    if (!session.tty) {
      current->second.phase = Phase::failed(ActionTexts::noTerminalOf(session.server));
    } else {
      current->second.phase = Phase::documenting(at);
      typing = Typing{"/abschluss", current->second};
    }
  } else {
    next[sessionKey(session)] = wrapUpOf(session, projectName, Phase::confirming(at + confirmWindow));
    // A mark left by an earlier immediate end would make the final message leave out that this one
    // was documented.
    immediateEnds_.erase(sessionKey(session));
  }
  set(std::move(next));
  if (typing) typeFor(*typing);
}

void WrapUpEngine::typeFor(const Typing& typing) {
  const WrapUp& wrapUp = typing.wrapUp;
  // The callback holds its own copy of the wrap-up, since the Typing may be gone when it runs. The
  // immediate answer is not used, because `done` reports a refusal too.
  hands_.type(typing.command, wrapUp, [this, wrapUp](const std::optional<std::string>& problem) {
    if (!problem) return;
    auto current = wrapUps_.find(sessionKey(wrapUp));
    // The problem belongs to the phase that typed the command. If the wrap-up was cancelled or
    // moved on meanwhile, a late answer changes nothing.
    if (current == wrapUps_.end() || current->second.phase != wrapUp.phase) return;
    auto next = wrapUps_;
    next[sessionKey(wrapUp)].phase = Phase::failed(*problem);
    set(std::move(next));
  });
}

void WrapUpEngine::cancel(const std::string& key) {
  if (!wrapUps_.count(key)) return;
  auto next = wrapUps_;
  next.erase(key);
  set(std::move(next));
}

bool WrapUpEngine::underWay(const std::string& key) const {
  auto current = wrapUps_.find(key);
  return current != wrapUps_.end() &&
         (current->second.phase.kind == Phase::Kind::documenting || current->second.phase.kind == Phase::Kind::exiting);
}

bool WrapUpEngine::startDocumenting(const SessionItem& session, const std::string& projectName,
                                    std::function<void(bool)> done) {
  // Under way from now on, so that a second request types nothing; a typing that fails puts back what was there.
  std::optional<WrapUp> before = find(sessionKey(session));
  WrapUp started = wrapUpOf(session, projectName, Phase::documenting(context_.now()));
  auto next = wrapUps_;
  next[sessionKey(session)] = started;
  immediateEnds_.erase(sessionKey(session));
  set(std::move(next));
  auto refused =
      hands_.type("/abschluss", started,
                  [this, started, before, done = std::move(done)](const std::optional<std::string>& problem) {
                    // The whole entry must still be the one started here, so a cancel or a later
                    // step is not undone. A restored confirmation keeps its old deadline and may
                    // expire at the next advance().
                    if (problem && find(sessionKey(started)) == started) {
                      auto restored = wrapUps_;
                      if (before) restored[sessionKey(started)] = *before;
                      else restored.erase(sessionKey(started));
                      set(std::move(restored));
                    }
                    if (done) done(!problem);
                  });
  return !refused;
}

void WrapUpEngine::endedAtOnce(const SessionItem& session, const std::string& projectName,
                               std::uint64_t processStarted) {
  auto next = wrapUps_;
  // wrapUpOf would read the start time now, when the process may already be gone, so the caller's
  // earlier reading is used.
  WrapUp ending{Phase::exiting(context_.now()), session.id,  session.pid,
                session.tty.value_or(""),       projectName, session.server};
  ending.processStarted = processStarted;
  next[sessionKey(session)] = std::move(ending);
  immediateEnds_.insert(sessionKey(session));
  set(std::move(next));
}

void WrapUpEngine::advance() {
  if (wrapUps_.empty()) return;
  Instant at = context_.now();
  // The steps write to `next` while the loop walks wrapUps_, so erasing an entry does not disturb
  // the iteration.
  auto next = wrapUps_;
  std::vector<Typing> typings;
  for (const auto& [key, wrapUp] : wrapUps_) {
    switch (wrapUp.phase.kind) {
      case Phase::Kind::confirming:
        if (wrapUp.phase.time < at) next.erase(key);
        break;
      case Phase::Kind::documenting:
        advanceDocumenting(wrapUp, at, next, typings);
        break;
      case Phase::Kind::exiting:
        advanceExiting(wrapUp, at, next);
        break;
      case Phase::Kind::failed:
        // Its note is shown on the session's card; a session that ended since has no card to show it on.
        if (!hands_.probe(wrapUp).alive) next.erase(key);
        break;
    }
  }
  if (next != wrapUps_) set(std::move(next));
  // Typing waits until the new map is stored: a callback that answers at once would otherwise find
  // the old phase, and its set() would replace the map under the loop.
  for (const auto& typing : typings) typeFor(typing);
}

void WrapUpEngine::advanceDocumenting(const WrapUp& wrapUp, Instant at, std::map<std::string, WrapUp>& next,
                                      std::vector<Typing>& typings) {
  auto session = hands_.probe(wrapUp);
  if (!session.alive) {
    next.erase(sessionKey(wrapUp));  // ended in its terminal meanwhile
    return;
  }
  // `seen` points into `session`, which therefore has to outlive the call of the rule.
  WrapUpRule::Seen seen{session.busy, session.statusDate, session.live ? &*session.live : nullptr};
  switch (WrapUpRule::documentingStep(wrapUp.phase.time, at, seen)) {
    case WrapUpRule::Documenting::goesOn:
      break;
    case WrapUpRule::Documenting::exits:
      // The clock starts anew here, so the limit for exiting does not include the time spent
      // documenting.
      next[sessionKey(wrapUp)].phase = Phase::exiting(at);
      // Copied after the phase changed, so that typeFor finds the stored phase equal to the one it
      // carries.
      typings.push_back({"/exit", next[sessionKey(wrapUp)]});
      break;
    case WrapUpRule::Documenting::tooLong:
      next[sessionKey(wrapUp)].phase =
          Phase::failed(L("Abschluss dauert ungewöhnlich lange – bitte im Terminal nachsehen",
                          "Wrap-up is taking unusually long – please check the terminal"));
      break;
  }
}

void WrapUpEngine::advanceExiting(const WrapUp& wrapUp, Instant at, std::map<std::string, WrapUp>& next) {
  bool alive = wrapUp.server ? hands_.probe(wrapUp).alive : ProcessUtil::stillRuns(wrapUp.pid, wrapUp.processStarted);
  if (alive) {
    if (WrapUpRule::exitingTooLong(wrapUp.phase.time, at))
      next[sessionKey(wrapUp)].phase = Phase::failed(L("Claude hat sich nicht beendet – bitte im Terminal nachsehen",
                                                       "Claude did not exit – please check the terminal"));
    return;
  }
  if (!wrapUp.server && !wrapUp.tty.empty()) hands_.closeTab(wrapUp.tty, wrapUp.processStarted);
  next.erase(sessionKey(wrapUp));
  // erase() returns the number of marks removed: 0 means the session was documented, 1 that it was
  // ended at once. The mark is used up here, so it cannot affect a later wrap-up.
  bool documented = immediateEnds_.erase(sessionKey(wrapUp)) == 0;
  const std::string& name = wrapUp.projectName;
  context_.toast(documented ? L(name + ": dokumentiert und beendet", name + ": documented and ended")
                            : L(name + ": beendet", name + ": ended"));
}

}  // namespace murvo
