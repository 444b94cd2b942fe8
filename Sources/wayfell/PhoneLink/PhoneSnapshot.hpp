#pragma once
// The phone document of a machine without the desktop application: the feed's state of the machine and
// the relay agent's own data turned into one MobileSnapshot.
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MurvoModels/MobileSnapshot.hpp"
#include "WayfellCore/FeedProtocol.hpp"

namespace murvo::MobileBuild {

// What the agent adds to every build.
struct Extras {
  std::string machineId;  // the machine's id on the relay: macId, the machine entry, every project's machine
  std::string name;
  bool tmux = false;
  MobilePermissions permissions{false, false};
  std::vector<MobileResult> results;
  std::map<std::string, std::string> ending;  // session id -> "documenting", "exiting" or "failed"
  std::set<std::string> compactQueued;
};

// Reads the configuration and, at most every 300 seconds, the usage history; writes nothing and never fails.
// Only one thread may build at a time (the agent's state loop, under its lock).
MobileSnapshot snapshot(const FeedState& state, const Extras& extras,
                        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The running sessions the snapshot lists: one process for each session id, as the desktop's list shows them (a
// conversation resumed beside itself runs in two).
std::vector<const FeedSession*> shownSessions(const FeedState& state);

// The process the snapshot shows for the session with this id in the project; null when none runs.
const FeedSession* shownSession(const FeedState& state, const std::string& projectPath, const std::string& id);

// The project's running session that the snapshot lists first, whose state the project shows (the most urgent,
// the newest within one state); null when none of its sessions runs.
const FeedSession* firstSession(const FeedState& state, const std::string& projectPath);

// The state a session shows on the phone, from the feed's session and its live record (if any).
MobileState sessionState(const FeedSession& session, const LiveRecord* live);

// Since when the session has waited for an approval, as Claude Code's registry says, else as the phone shows it;
// none while it waits for none.
std::optional<MobileDate> approvalAskedSince(const FeedState& state, const FeedSession& session);

}  // namespace murvo::MobileBuild
