/*
 * Checks how the wrap-up rule moves from documenting to exiting, and when either phase has lasted
 * too long. A table gives each situation as second offsets from one fixed start, and a single loop
 * turns every row into a live record and a Seen value for documentingStep. The remaining tests
 * cover a missing live record and the exit limit. No clock is read, so both sides of each boundary
 * can be hit exactly.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "WayfellCore/WrapUpRule.hpp"

namespace murvo {
namespace {

using namespace std::chrono;
using WrapUpRule::Documenting;
using Time = WrapUpRule::Time;

// The moment "/abschluss" was typed; the records give their dates in whole seconds.
const Date startDate = sys_days{2025y / March / 24} + 9h;
// The same moment as the rule's own time type, which the exit test steps by a single millisecond.
const Time started = startDate;

struct DocumentingCase {
  const char* name;
  seconds elapsed;               // now, after the start
  std::optional<seconds> stamp;  // wrapUpDoneAt, after the start; none: not stamped
  // Empty means unknown, which is not the same as idle: such a row exits only through a waiting
  // live record.
  std::optional<bool> busy;
  std::optional<seconds> statusDate;  // after the start
  LiveState liveState;
  seconds liveUpdated;  // the live record's updatedAt, after the start
  Documenting expected;
};

// Rows come in pairs around a boundary. With the stamp at 40s, an idle status counts from 39s but
// not from 38s, while a waiting record must be newer than the stamp: 41s exits, 40s goes on. A
// stamp at -5s still belongs to this run; at -6s it is ignored, so the 1200s limit applies again.
const std::vector<DocumentingCase> documentingCases = {
    {"not stamped yet", 600s, std::nullopt, false, 590s, LiveState::waiting, 590s, Documenting::goesOn},
    {"not stamped at the limit", 1200s, std::nullopt, true, std::nullopt, LiveState::working, 0s, Documenting::goesOn},
    {"not stamped past the limit", 1201s, std::nullopt, true, std::nullopt, LiveState::working, 0s,
     Documenting::tooLong},
    {"idle after the stamp", 60s, 40s, false, 45s, LiveState::working, 0s, Documenting::exits},
    {"status a second before the stamp", 60s, 40s, false, 39s, LiveState::working, 0s, Documenting::exits},
    {"status two seconds before the stamp", 60s, 40s, false, 38s, LiveState::working, 0s, Documenting::goesOn},
    {"idle without a status date", 60s, 40s, false, std::nullopt, LiveState::working, 0s, Documenting::goesOn},
    {"busy after the stamp", 60s, 40s, true, 45s, LiveState::working, 45s, Documenting::goesOn},
    {"stamped but busy past the limit", 2000s, 40s, true, 45s, LiveState::working, 45s, Documenting::goesOn},
    {"unknown busyness, waiting after the stamp", 60s, 40s, std::nullopt, 45s, LiveState::waiting, 41s,
     Documenting::exits},
    {"unknown busyness, waiting since the stamp", 60s, 40s, std::nullopt, 45s, LiveState::waiting, 40s,
     Documenting::goesOn},
    {"busy, yet waiting after the stamp", 60s, 40s, true, 45s, LiveState::waiting, 41s, Documenting::exits},
    {"stamp five seconds before the start", 60s, -5s, false, 0s, LiveState::working, 0s, Documenting::exits},
    {"stamp six seconds before the start is an old one", 60s, -6s, false, 0s, LiveState::working, 0s,
     Documenting::goesOn},
    {"old stamp past the limit", 1300s, -6s, false, 0s, LiveState::waiting, 1290s, Documenting::tooLong},
};

TEST(WrapUpRule, DocumentingMovesOnOnlyWhenIdleAfterItsOwnStamp) {
  for (const auto& c : documentingCases) {
    SCOPED_TRACE(c.name);
    LiveRecord live;
    live.state = c.liveState;
    live.updatedAt = startDate + c.liveUpdated;
    if (c.stamp) live.wrapUpDoneAt = startDate + *c.stamp;
    // Seen gets the address of live, so live has to outlast the call below.
    WrapUpRule::Seen seen{c.busy, std::nullopt, &live};
    if (c.statusDate) seen.statusDate = started + *c.statusDate;
    EXPECT_EQ(WrapUpRule::documentingStep(started, started + c.elapsed, seen), c.expected);
  }
}

TEST(WrapUpRule, WithoutALiveRecordOnlyTheLimitCounts) {
  // Idle with a fresh status, yet without a record there is no stamp to compare it with, so it
  // never exits.
  WrapUpRule::Seen seen{false, started + 10s, nullptr};
  EXPECT_EQ(WrapUpRule::documentingStep(started, started + 1200s, seen), Documenting::goesOn);
  EXPECT_EQ(WrapUpRule::documentingStep(started, started + 1201s, seen), Documenting::tooLong);
}

TEST(WrapUpRule, ExitingMayTakeThirtySeconds) {
  EXPECT_FALSE(WrapUpRule::exitingTooLong(started, started + 30s));
  EXPECT_TRUE(WrapUpRule::exitingTooLong(started, started + 30s + 1ms));
}

}  // namespace
}  // namespace murvo
