#pragma once
// Everything a rebuild of the project list reads, held by a test and filled per case.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Skiffwatch/Model/ProjectList.hpp"

namespace murvo::test {

struct ListWorld {
  std::vector<ClaudeSession> sessions;
  std::map<std::int32_t, std::string> ttys;
  std::map<std::string, LiveRecord> lives;
  std::map<std::string, ProjectStatus> statuses;
  std::map<std::string, Instant> recent;
  std::map<std::string, std::vector<std::string>> fallback;
  std::map<std::string, ProjectScanner::DocFiles> docs;
  std::map<std::string, std::shared_ptr<const FeedState>> remote;
  std::vector<std::string> roots{"/r"};
  bool onlyActive = false;
  bool showAll = false;

  // The inputs with 14 paused days.
  ProjectListInputs inputs(Instant now) const {
    return {sessions, ttys, lives, statuses, recent, fallback, docs, remote, roots, 14, onlyActive, showAll, now};
  }
};

}  // namespace murvo::test
