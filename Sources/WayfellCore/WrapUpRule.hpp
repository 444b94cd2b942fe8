#pragma once
// When a documented wrap-up ("/abschluss", then "/exit") moves on, and how long each step may take: one rule for
// the application and for the helper's phone agent, which both drive wrap-ups of the sessions they see.
#include <chrono>
#include <optional>

#include "Base/Dates.hpp"
#include "WayfellCore/Models.hpp"

namespace murvo::WrapUpRule {

using Time = Dates::Milliseconds;

// A stamp this much older than the wrap-up's start still belongs to it (the session may stamp just before).
inline constexpr std::chrono::seconds stampSlack{5};
// A status this much older than the stamp still counts as written after it.
inline constexpr std::chrono::seconds statusSlack{1};
// Without its stamp, documenting fails after this long; with the stamp there it waits for idleness without limit.
inline constexpr std::chrono::seconds documentingLimit{1200};
// A session that still runs this long after "/exit" did not exit.
inline constexpr std::chrono::seconds exitingLimit{30};

// What the caller saw of the session while it documents.
struct Seen {
  std::optional<bool> busy;        // none: not known, which is not idle
  std::optional<Time> statusDate;  // when its status last changed
  const LiveRecord* live = nullptr;
};

enum class Documenting {
  goesOn,   // wait for the stamp, or for idleness after it
  exits,    // stamped and idle after the stamp: type "/exit"
  tooLong,  // no stamp within the limit
};

// The next step of a wrap-up that has documented since `since`.
Documenting documentingStep(Time since, Time now, const Seen& session);
// The session was asked to exit at `since` and still runs at `now` for longer than it may.
bool exitingTooLong(Time since, Time now);

}  // namespace murvo::WrapUpRule
