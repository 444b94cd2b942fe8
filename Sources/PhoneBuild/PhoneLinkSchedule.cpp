/*
 * Keeps the upload rhythm as a few points in time plus a forced flag. A sender asks due(), calls
 * sending() before the request and failed() when it did not go through.
 */
#include "PhoneBuild/PhoneLinkSchedule.hpp"

namespace murvo::PhoneLinkSchedule {
namespace {

using std::chrono::seconds;

constexpr seconds helloActive{90};
constexpr seconds commandActive{120};
constexpr seconds uploadPacing{5};
constexpr seconds uploadRefresh{240};
constexpr seconds uploadRetry{10};
constexpr milliseconds maxBackOff{60'000};

}  // namespace

seconds activeAfter(MobileCommand::Kind kind) {
  return kind == MobileCommand::Kind::hello ? helloActive : commandActive;
}

bool RelayUploads::due(Time now, bool changed) const {
  if (now < retryAt_) return false;
  auto since = now - lastTry_;
  return forced_ || (changed && (phoneLooking(now) || since >= uploadPacing)) || since >= uploadRefresh;
}

void RelayUploads::phoneSpoke(Time now, MobileCommand::Kind kind) {
  // The maximum keeps a hello's 90 seconds from shortening a command's 120.
  lookingUntil_ = std::max(lookingUntil_, now + activeAfter(kind));
  forced_ = true;
}

void RelayUploads::sending(Time now) {
  lastTry_ = now;
  // Remembered so that failed() can restore the request, while one arriving during the send sets
  // forced_ anew.
  sendingForced_ = forced_;
  forced_ = false;
}

void RelayUploads::failed(Time now) {
  retryAt_ = now + uploadRetry;
  forced_ = forced_ || sendingForced_;
}

milliseconds BackOff::next() {
  milliseconds pause = next_;
  next_ = std::min(next_ * 2, maxBackOff);
  return pause;
}

}  // namespace murvo::PhoneLinkSchedule
