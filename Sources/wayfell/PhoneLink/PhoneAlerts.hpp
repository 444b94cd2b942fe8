#pragma once
// Which push alerts the paired phones should get: compares successive snapshots and remembers what it
// already announced, so every event is announced once.
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MurvoModels/MobileSnapshot.hpp"
#include "RelayHost/RelaySetup.hpp"

namespace murvo {

struct RelayNotifier {
  std::set<std::string> permissionSent;
  std::map<std::string, MobileDate> waitNotified;  // session id -> the `since` of the announced waiting period
  std::set<std::string> contextSent;
  std::set<std::string> jobKeys;
  bool primed = false;

  // The new alerts of this snapshot, project by project: job alerts, then per session its waiting or permission
  // alert and its context alert. The first check only records the situation and returns nothing.
  std::vector<RelayAlert> check(const MobileSnapshot& snapshot, std::int64_t waitMinutes,
                                std::chrono::system_clock::time_point now);
};

}  // namespace murvo
