#pragma once
// A model over a throw-away home with a recording terminal and running Claude Code sessions whose state the test
// writes into their registry entries and live records, as Claude Code and the helper's hooks do.
#include <memory>

#include "SkiffwatchActionsTests/ActionsFixture.hpp"
#include "WayfellCore/Insights.hpp"

namespace murvo::test {

struct AutomationFixture : ActionsFixture {
  std::vector<std::unique_ptr<NamedProcess>> processes;
  std::map<std::string, int> pids;  // session id to its lookalike Claude Code

  // The session `id` of the project folder `path` on `tty`, in `state` since `ago` (a permission request with
  // `message`). Its process is started on first use.
  void session(const std::string& id, const std::string& path, LiveState state, std::chrono::seconds ago,
               const std::string& tty, std::optional<std::string> message = std::nullopt) {
    if (!pids.count(id)) {
      processes.push_back(std::make_unique<NamedProcess>(lookalikes, "claude"));
      pids[id] = processes.back()->pid();
    }
    // Whole seconds, as the live record has them.
    claudeEntry(pids[id], id, path, state == LiveState::working ? "busy" : "idle", toInstant(seconds(ago)));
    LiveRecord live(id, path, ProjectRef{path.substr(path.rfind('/') + 1), path}, state, seconds(ago));
    live.tty = tty;
    live.message = std::move(message);
    LiveStore::save(live);
  }
  // The session's Claude Code ended: its process and its registry entry are gone.
  void ended(const std::string& id) {
    for (auto& process : processes)
      if (process->pid() == pids[id]) process->stop();
    std::filesystem::remove(home.path() / ".claude/sessions" / (std::to_string(pids[id]) + ".json"));
  }
  void metrics(const std::string& id, std::optional<double> percent, std::optional<std::string> model = std::nullopt) {
    SessionMetrics m;
    m.sessionId = id;
    m.contextPercent = percent;
    m.model = std::move(model);
    MetricsStore::save(m, seconds());
  }
  std::string folder(const std::string& name) const {
    std::filesystem::create_directories(root() + "/" + name);
    return root() + "/" + name;
  }
  // A model over the sessions written so far, in English, with the terminal recording.
  void open(const std::function<void(WayfellConfig&)>& change = [](WayfellConfig&) {}) {
    configure([&](WayfellConfig& c) {
      c.projectRoots = {root()};
      c.language = "en";
      change(c);
    });
    terminal = std::make_unique<RecordingTerminal>(terminalLog);
    model = make();
  }
  // The tick with the clock moved on by its 1.5 seconds.
  void beat(int times = 1) {
    for (int i = 0; i < times; ++i) {
      clock += std::chrono::milliseconds(1500);
      tick(*model);
    }
  }
  const SessionItem* sessionWithId(const std::string& id) const {
    for (const ProjectItem& item : model->projects().items())
      for (const SessionItem& s : item.sessions)
        if (s.id == id) return &s;
    return nullptr;
  }
  const ProjectItem* projectNamed(const std::string& name) const {
    for (const ProjectItem& item : model->projects().items())
      if (item.name == name) return &item;
    return nullptr;
  }
  std::vector<std::string> notificationTitles() const {
    std::vector<std::string> titles;
    for (const Notification& n : neighbours.notifications) titles.push_back(n.title);
    return titles;
  }
};

}  // namespace murvo::test
