#pragma once
// The rhythm every phone link of a machine keeps alike, over the relay or the cloud: how long a phone counts as
// looking after it spoke, how many results it is shown, when a relay link sends its snapshot again, and how long it
// pauses after a failed request.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "MurvoModels/MobileCommand.hpp"

namespace murvo::PhoneLinkSchedule {

using Time = std::chrono::sys_time<std::chrono::milliseconds>;
using std::chrono::milliseconds;

// The results a snapshot carries at most: the newest ones.
inline constexpr std::size_t keptResults = 12;

// How long a phone counts as looking once a command of this kind arrived: a hello opens the app, anything else
// waits for its result.
std::chrono::seconds activeAfter(MobileCommand::Kind kind);

// Appends a result and drops the oldest beyond keptResults.
template <class Result>
void keepResult(std::vector<Result>& results, Result result) {
  results.push_back(std::move(result));
  if (results.size() > keptResults)
    results.erase(results.begin(), results.end() - static_cast<std::ptrdiff_t>(keptResults));
}

// When a relay link sends its snapshot: at once when asked to, a changed one while a phone looks or 5 s after
// the last try, any one 240 s after it; never within 10 s of a failure. Used by one thread at a time.
class RelayUploads {
 public:
  bool due(Time now, bool changed) const;
  // A phone spoke: it counts as looking for a while, and it gets a fresh snapshot.
  void phoneSpoke(Time now, MobileCommand::Kind kind);
  // The next check sends whatever the snapshot is, until a send succeeds.
  void sendSoon() { forced_ = true; }
  // A send starts; asking for one while it runs asks for the next.
  void sending(Time now);
  // The send that started last failed: no try for 10 s, then a forced send is tried again.
  void failed(Time now);
  bool phoneLooking(Time now) const { return now < lookingUntil_; }

 private:
  Time lastTry_{};
  Time retryAt_{};
  Time lookingUntil_{};
  bool forced_ = true;
  bool sendingForced_ = false;
};

// The pauses after failed requests in a row: the first one, then twice the one before, at most a minute.
class BackOff {
 public:
  explicit BackOff(milliseconds first) : first_(first), next_(first) {}
  // The pause after this failure.
  milliseconds next();
  // A request went through: the next failure pauses the first pause again.
  void reset() { next_ = first_; }

 private:
  milliseconds first_;
  milliseconds next_;
};

}  // namespace murvo::PhoneLinkSchedule
