#pragma once
// The model advisor and compaction: a session on an expensive model that has only been reading for a long stretch
// is offered a switch to Sonnet; accepted switches and requested compactions wait until the session neither works
// nor waits for an approval, so that the slash command never lands in the middle of a turn. They wait by the session's
// key (`sessionKey`), so that they reach the session of the machine they were asked for.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Skiffwatch/Model/ModelContext.hpp"
#include "Skiffwatch/Model/ModelTypes.hpp"
#include "Skiffwatch/Model/ModelValue.hpp"
#include "WayfellCore/Insights.hpp"

namespace murvo {

class ModelAdvisor {
 public:
  using Found = std::optional<std::pair<const ProjectItem*, const SessionItem*>>;

  // What the advisor works with; each is set by the model that owns it.
  struct Hands {
    // The project and session of this key (`sessionKey`) in the list.
    std::function<Found(const std::string& key)> findSession;
  };

  ModelAdvisor(ModelContext& context, Hands hands);

  const std::map<std::string, ModelHint>& hints() const { return hints_; }
  const std::set<std::string>& pendingSwitch() const { return pendingSwitch_; }
  const std::set<std::string>& pendingCompact() const { return pendingCompact_; }
  // Where the advisor announces what it publishes.
  ModelContext& context() const { return context_; }
  // Each publishes its value (the hints only when they changed).
  void setHints(std::map<std::string, ModelHint> hints);
  void setPendingSwitch(std::set<std::string> keys);
  void setPendingCompact(std::set<std::string> keys);
  bool switchPending(const SessionItem& session) const {
    return !pendingSwitch_.empty() && pendingSwitch_.contains(sessionKey(session));
  }
  bool compactPending(const SessionItem& session) const {
    return !pendingCompact_.empty() && pendingCompact_.contains(sessionKey(session));
  }

  // Looks for long reading streaks in the background and publishes the hints found; none while switched off.
  void refreshHints();
  // Types the accepted switches and requested compactions into the sessions that are free for them.
  void flushSwitches();
  bool hasPending() const { return !pendingSwitch_.empty() || !pendingCompact_.empty(); }
  // The session gets no hint again during the run, and a pending switch is withdrawn.
  void dismissHint(const SessionItem& session);
  // Requests the switch to Sonnet for the session as soon as it is idle.
  void requestSwitch(const SessionItem& session);
  // Requests "/compact" for the session as soon as it is idle, or withdraws a pending request.
  void compact(const SessionItem& session);
  // Requests "/compact" for the session as soon as it is idle; a request already pending stays.
  void requestCompact(const SessionItem& session);

 private:
  enum class Request { compact, modelSwitch };
  // Tells `shown` once Claude Code shows the command taken, and what went wrong otherwise, after `afterwards` ran;
  // a request that met an open question of Claude Code's or the user's draft was not typed and waits for the next
  // turn.
  CommandDone onceShown(Request request, const std::string& key, std::string shown,
                        std::function<void()> afterwards = {});

  ModelContext& context_;
  Hands hands_;
  std::map<std::string, ModelHint> hints_;
  std::set<std::string> pendingSwitch_;
  std::set<std::string> pendingCompact_;
  std::set<std::string> dismissed_;
  bool running_ = false;
};

}  // namespace murvo
