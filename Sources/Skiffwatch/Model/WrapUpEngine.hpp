#pragma once
// The documented wrap-up of sessions ended from the application: confirming (a second tap within 4 seconds),
// documenting ("/abschluss" typed, until the session stamped its wrap-up and went idle), exiting ("/exit" typed,
// until the process is gone, then its tab closes), or failed with the reason; and the immediate ends that skip
// documenting. A typed command moves a wrap-up on at once; when its typing fails later, the wrap-up fails. Wrap-ups
// are kept by their session's key (`sessionKey`): one conversation may run on two machines under one id.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/ModelValue.hpp"
#include "WayfellCore/Models.hpp"

namespace murvo {

class WrapUpEngine {
 public:
  // What the last refresh knows of a wrap-up's session: whether its process runs, whether it is busy and since
  // when, and its live record.
  struct Probe {
    bool alive = false;
    std::optional<bool> busy;
    std::optional<Instant> statusDate;
    std::optional<LiveRecord> live;
  };
  // Nothing when the command was handed on, else what went wrong as the user reads it.
  using Typed = std::function<void(const std::optional<std::string>& problem)>;

  // What the engine works with; each is set by the model that owns it.
  struct Hands {
    // Types a command and Enter into the wrap-up's session; answers at once when it was refused, and tells the
    // outcome through `done` in every case.
    std::function<std::optional<std::string>(const std::string& command, const WrapUp& wrapUp, Typed done)> type;
    std::function<Probe(const WrapUp& wrapUp)> probe;
    // Closes the local tab the session ran in, once nothing else runs there: the tab on `tty` that was open
    // before the session's process started (`WrapUp::processStarted`).
    std::function<void(const std::string& tty, std::uint64_t processStarted)> closeTab;
  };

  WrapUpEngine(ModelContext& context, Hands hands);

  const std::map<std::string, WrapUp>& all() const { return wrapUps_; }
  // Where the engine announces what it publishes.
  ModelContext& context() const { return context_; }
  std::optional<WrapUp> find(const std::string& key) const;
  // The session's wrap-up; every card asks on every look, mostly while none is under way.
  std::optional<WrapUp> find(const SessionItem& session) const {
    return wrapUps_.empty() ? std::nullopt : find(sessionKey(session));
  }
  // Publishes the wrap-ups and logs each phase change.
  void set(std::map<std::string, WrapUp> wrapUps);

  // The end button: the first tap asks for confirmation, a second one within the window starts documenting.
  void endTapped(const SessionItem& session, const std::string& projectName);
  void endTapped(const SessionItem& session, const ProjectItem& project) { endTapped(session, project.name); }
  void cancel(const std::string& key);
  // "/abschluss" was typed or the exit was seen: documenting or exiting, not waiting for confirmation.
  bool underWay(const std::string& key) const;
  // Starts documenting a session that has a terminal, without confirmation; a typing that fails puts back what
  // was there. False when the typing was refused at once; `done` tells whether it was typed.
  bool startDocumenting(const SessionItem& session, const std::string& projectName, std::function<void(bool)> done);
  // The session was ended at once (without documenting): it is followed until its process is gone.
  // `processStarted` is when that process started (`WrapUp::processStarted`), read before it was ended.
  void endedAtOnce(const SessionItem& session, const std::string& projectName, std::uint64_t processStarted);
  // One step of every wrap-up, from the tick and the fast refresh.
  void advance();

 private:
  // A typing that a wrap-up step started: its wrap-up fails with the problem unless it moved on meanwhile.
  struct Typing {
    std::string command;
    WrapUp wrapUp;  // as the step left it
  };
  void typeFor(const Typing& typing);
  void advanceDocumenting(const WrapUp& wrapUp, Instant now, std::map<std::string, WrapUp>& next,
                          std::vector<Typing>& typings);
  void advanceExiting(const WrapUp& wrapUp, Instant now, std::map<std::string, WrapUp>& next);

  ModelContext& context_;
  Hands hands_;
  std::map<std::string, WrapUp> wrapUps_;
  std::set<std::string> immediateEnds_;  // wrap-ups that end without documenting (the phone's immediate end)
};

}  // namespace murvo
