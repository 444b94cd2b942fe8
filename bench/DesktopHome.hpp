#pragma once
// The desktop benchmarks' home: 200 project folders with statuses and 50 running Claude Code sessions (or as
// many as asked for; registry entries counted in demo mode), in a temporary WAYFELL_HOME removed at the end; and the
// figures they print (percentiles, waiting for a model tick).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "Skiffwatch/Model/AppModel.hpp"
#include "ThreadTime.hpp"
#include "WayfellCore/Config.hpp"
#include "WayfellCore/Stores.hpp"

namespace murvo::bench {

inline constexpr int projectCount = 200;
inline constexpr int sessionCount = 50;

inline double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(p * (values.size() - 1))];
}

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string projectPath(const std::filesystem::path& root, int i) {
  return (root / ("project-" + std::to_string(i))).string();
}

inline ProjectStatus statusFor(const std::string& path, int i, Date now) {
  ProjectStatus st(ProjectRef{std::filesystem::path(path).filename().string(), path}, now - std::chrono::minutes(i));
  st.phase = i % 7 == 0 ? std::optional(ProjectPhase::waiting) : std::optional(ProjectPhase::active);
  st.title = "Work on part " + std::to_string(i);
  st.nextSteps = {"first step of " + std::to_string(i), "second step"};
  for (int t = 1; t <= 6; ++t)
    st.todos.push_back(TodoItem(t, "todo " + std::to_string(t), TodoState::open, t == 1, now));
  return st;
}

// Runs the event loop until the model finished `count` ticks and has no background work left.
inline void waitForTick(AppModel& model, int count) {
  while (model.tickCount() < count || model.hasPendingWork())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct DesktopHome {
  std::filesystem::path path;
  std::filesystem::path root;

  // `configure` adds to the configuration before it is saved (the model benchmark's servers).
  using Configure = std::function<void(WayfellConfig& config, const std::filesystem::path& home, Date now)>;

  explicit DesktopHome(const std::string& name, const Configure& configure = {}, int sessions = sessionCount) {
    std::string pattern = "/tmp/" + name + "-XXXXXX";
    path = mkdtemp(pattern.data());
    root = path / "code";
    setenv("WAYFELL_HOME", path.c_str(), 1);
    setenv("WAYFELL_DEMO", "1", 1);
    Date now = currentTime();
    WayfellConfig config;
    config.projectRoots = {root.string()};
    config.language = "en";
    if (configure) configure(config, path, now);
    config.save();
    for (int i = 0; i < projectCount; ++i) {
      std::string project = projectPath(root, i);
      std::filesystem::create_directories(project);
      StatusStore::save(statusFor(project, i, now));
    }
    for (int i = 0; i < sessions; ++i) {
      std::string project = projectPath(root, i * 3 % projectCount);
      std::string id = "session-" + std::to_string(i);
      Json entry = {{"pid", 200000 + i},
                    {"sessionId", id},
                    {"cwd", project},
                    {"kind", "interactive"},
                    {"status", i % 2 ? "busy" : "idle"},
                    {"statusUpdatedAt", Dates::toMilliseconds(toInstant(now))}};
      writeFile(path / ".claude/sessions" / (std::to_string(200000 + i) + ".json"), entry.dump());
      LiveRecord live(id, project, ProjectRef{std::filesystem::path(project).filename().string(), project},
                      i % 5 == 0 ? LiveState::permission : LiveState::waiting, now);
      LiveStore::save(live);
    }
  }
  ~DesktopHome() { std::filesystem::remove_all(path); }
  DesktopHome(const DesktopHome&) = delete;
  DesktopHome& operator=(const DesktopHome&) = delete;
};

}  // namespace murvo::bench
