#pragma once
// A home as the helper leaves it: three sessions waiting for approval, two working, and four projects
// without sessions (two paused with next steps, one waiting for nothing but its plan, one done).
#include "ModelFixture.hpp"

namespace murvo::test {

class FixtureHome : public ModelFixture {
 public:
  FixtureHome() {
    using namespace std::chrono_literals;
    configure([&](WayfellConfig& c) {
      c.projectRoots = {root()};
      c.language = "en";
    });
    int pid = 3990000;  // no such process: the registry entries count in demo mode
    for (std::string name : {"ask-a", "ask-b", "ask-c"}) {
      std::string path = root() + "/" + name;
      registry(++pid, "s-" + name, path, "idle");
      liveRecord("s-" + name, path, LiveState::permission);
    }
    for (std::string name : {"busy-a", "busy-b"}) registry(++pid, "s-" + name, root() + "/" + name, "busy");
    for (std::string name : {"paused-a", "paused-b"}) {
      ProjectStatus st = status(root() + "/" + name, ProjectPhase::active, 2h);
      st.nextSteps = {"continue"};
      StatusStore::save(st);
    }
    ProjectStatus blocked = status(root() + "/paused-c", std::nullopt, 5h);
    blocked.nextSteps = {"review"};
    StatusStore::save(blocked);
    StatusStore::save(status(root() + "/done-a", ProjectPhase::done, 3h));
    liveRecord("s-done", root() + "/done-a", LiveState::ended, 1h);  // later activity shows the done project
  }

  // A model of the home in this process, where the registry entries count only in demo mode.
  std::unique_ptr<AppModel> makeDemo() {
    env.set("WAYFELL_DEMO", "1");
    return make();
  }
};

}  // namespace murvo::test
