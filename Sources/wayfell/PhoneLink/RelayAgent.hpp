#pragma once
// `murvo agent`: the machine's side of the relay link when no desktop application runs here. A state loop
// publishes the phone snapshot and push alerts; an inbox loop fetches the phone's commands and carries them
// out through the feed's operations and the todo store, driving documented wrap-ups and queued compactions.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MurvoModels/MobileSnapshot.hpp"
#include "PhoneBuild/PhoneLinkSchedule.hpp"
#include "RelayAPI/RelayAPI.hpp"
#include "RelayHost/RelayClient.hpp"
#include "RelayHost/RelayInbox.hpp"
#include "RelayHost/RelayInboxMark.hpp"
#include "RelayHost/RelaySetup.hpp"
#include "WayfellCore/FeedProtocol.hpp"
#include "wayfell/Feed/Feed.hpp"
#include "wayfell/PhoneLink/PhoneAlerts.hpp"
#include "wayfell/PhoneLink/PhoneSnapshot.hpp"

namespace murvo {

class RelayAgent {
 public:
  using Time = std::chrono::sys_time<std::chrono::milliseconds>;

  struct WrapUp {
    enum class Phase { documenting, exiting, failed };
    Phase phase = Phase::documenting;
    Time since{};  // when the phase began
    std::string project;
    std::int32_t pid = 0;  // the process of the session it ends: a conversation may run in two at once

    bool operator==(const WrapUp&) const = default;
  };

  // The feed's operations the agent works through; tests may put others in their place.
  struct FeedOps {
    std::function<Feed::Outcome(const FeedCommand&)> execute = [](const FeedCommand& command) {
      return Feed::execute(command);
    };
    std::function<Feed::Outcome(const FeedCommand&)> start = Feed::start;
    std::function<Feed::SlowParts()> slowParts = Feed::slowParts;
    std::function<FeedState(const Feed::SlowParts&)> state = Feed::currentState;
    std::function<FeedHello()> hello = Feed::hello;
  };

  // Throws RelayError::badPackage when a stored key does not decode, and the key set's error.
  explicit RelayAgent(RelaySetup setup);
  RelayAgent(RelaySetup setup, FeedOps feed);

  // The `agent` command; runs until the process is killed.
  static int main(const std::vector<std::string>& arguments);
  // "[HH:mm:ss] text" on standard error in one write.
  static void log(const std::string& text);

  // Runs both loops; never returns.
  [[noreturn]] void run();

  // One command of the phone (not `hello`); never throws.
  MobileResult execute(const MobileCommand& command, Time now = currentTime());
  void advanceWrapUps(const FeedState& state, Time now = currentTime());
  void advanceCompacts(const FeedState& state);
  // Opens, deduplicates and carries out the items of one inbox reply; the inbox position is saved once for them
  // all, before any command runs.
  void handleReply(const std::vector<RelayAPI::Inbox::Item>& items);

  // What the snapshot builder gets from the agent.
  MobileBuild::Extras extras() const;
  void setLatest(FeedState state);
  std::map<std::string, WrapUp> wrapUps() const;
  // The queued compactions: session id to the process they are for.
  std::map<std::string, std::int32_t> compacts() const;
  std::vector<MobileResult> results() const;

  static Time currentTime();
  // Where the handled inbox position and the recent command ids are kept between runs.
  static std::filesystem::path inboxMarkPath();

 private:
  struct StateMemory;
  [[noreturn]] void stateLoop();
  void statePass(StateMemory& memory);
  [[noreturn]] void inboxLoop();
  void reloadSetupIfChanged();
  void notify(const std::vector<RelayAlert>& alerts);
  bool upload(const MobileSnapshot& snapshot);
  void problem(const std::optional<std::string>& text);
  void loopProblem(const std::string& text);
  void carryOut(const RelaySetup::Device& device, const MobileCommand& command);
  // Types into the pane of the session's process; one typing at a time, so the text and its Enter stay together.
  Feed::Outcome type(const FeedSession& session, const std::string& text);
  // Stores a wrap-up decision unless the entry changed since it was read.
  void applyWrapUp(const std::string& sessionId, const WrapUp& decidedOn, std::optional<WrapUp::Phase> next, Time now);
  MobileResult executeKind(const MobileCommand& command, const RelaySetup& setup, const FeedState& latest);
  MobileResult todoChange(const MobileCommand& command, const ProjectRef& project);
  // The inbox position goes back to 0 for a new or restored channel; call with the lock held.
  void startInboxOver();
  void saveInboxMark();

  mutable std::mutex lock_;
  std::mutex typing_;
  FeedOps feed_;
  RelaySetup setup_;
  std::optional<std::filesystem::file_time_type> setupDate_;
  std::shared_ptr<RelayClient> client_;
  std::shared_ptr<const RelayMachineKeys> keys_;
  std::vector<MobileResult> results_;
  RelayInboxMark inbox_;
  RelayInbox::SetupReader inboxSetup_;  // the inbox loop's own
  std::uint64_t inboxStarts_ = 0;       // how often the position went back to 0: a poll sent before is not handled
  PhoneLinkSchedule::RelayUploads uploads_;
  std::map<std::string, WrapUp> wrapUps_;
  std::map<std::string, std::int32_t> compacts_;
  std::string lastProblem_;
  FeedState latest_;
  FeedHello hello_;
};

}  // namespace murvo
