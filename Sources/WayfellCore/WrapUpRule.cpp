/*
 * Decides from a session's stamp, status and the elapsed time whether a wrap-up goes on, exits or
 * has taken too long.
 */
#include "WayfellCore/WrapUpRule.hpp"

namespace murvo::WrapUpRule {

Documenting documentingStep(Time since, Time now, const Seen& session) {
  const LiveRecord* live = session.live;
  if (live && live->wrapUpDoneAt && Time(*live->wrapUpDoneAt) >= since - stampSlack) {
    Time stamp = *live->wrapUpDoneAt;
    // A missing status date counts as the distant past, so a session that is merely not busy is
    // not yet taken as idle.
    bool statusAfterStamp = session.statusDate.value_or(Time(distantPast())) >= stamp - statusSlack;
    bool idle = (session.busy == false && statusAfterStamp) ||
                (live->state == LiveState::waiting && Time(live->updatedAt) > stamp);
    return idle ? Documenting::exits : Documenting::goesOn;
  }
  return now - since > documentingLimit ? Documenting::tooLong : Documenting::goesOn;
}

bool exitingTooLong(Time since, Time now) { return now - since > exitingLimit; }

}  // namespace murvo::WrapUpRule
