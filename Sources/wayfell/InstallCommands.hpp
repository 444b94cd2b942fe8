#pragma once
// Wiring the helper into Claude Code (install, uninstall, setup) and the wrap-up report (abschluss).
#include <string>
#include <vector>

#include "wayfell/CommandSupport.hpp"

namespace murvo::helper {

int runInstall(const Args& args);
int runUninstall();
int runSetup(const Args& args);
int runWrapUpDone(const Args& args);

struct AgentServiceReport {
  bool ok = true;
  std::vector<std::string> lines;
};
// Sets up a `systemd --user` service that keeps `murvo agent` running, or says how to run it by hand.
AgentServiceReport installAgentService();

}  // namespace murvo::helper
