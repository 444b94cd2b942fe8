#pragma once
// A model over a throw-away home whose terminal backend records what it is asked, with one local session of
// the project "app" whose Claude Code process runs (a sleeping process named claude standing in for it).
#include <gtest/gtest.h>

#include "SkiffwatchActionsTests/RecordingTerminal.hpp"
#include "SkiffwatchModelTests/ModelFixture.hpp"
#include "Support/NamedProcess.hpp"
#include "Support/ScopedLanguage.hpp"

namespace murvo::test {

struct ActionsFixture : ModelFixture, ::testing::Test {
  RecordingTerminal::Log terminalLog;
  ScopedLanguage language{"en"};
  // Sessions are listed only while a process that looks like Claude Code runs under their id.
  std::filesystem::path lookalikes = home.path() / "lookalike";
  NamedProcess claude{lookalikes, "claude"};
  std::unique_ptr<AppModel> model;
  static constexpr const char* tty = "/dev/pts/41";

  std::string app() const { return root() + "/app"; }

  // The model, with the session "s1" of "app" running on `tty` when `withSession`.
  void start(bool withSession = true) {
    configure([&](WayfellConfig& c) {
      c.projectRoots = {root()};
      c.language = "en";
    });
    home.write("code/app/.keep", "");
    if (withSession) {
      claudeEntry(claude.pid(), "s1", app(), "idle", clock - std::chrono::seconds(60));
      LiveRecord live("s1", app(), ProjectRef{"app", app()}, LiveState::waiting, seconds(std::chrono::seconds(60)));
      live.tty = tty;
      LiveStore::save(live);
    }
    terminal = std::make_unique<RecordingTerminal>(terminalLog);
    model = make();
  }
  // The registry entry that Claude Code under `pid` keeps, in `status` since `since` (waiting for `waitingFor`), with
  // the time it registered (none: an entry without it). Claude Code registers once its process runs: by default now.
  void claudeEntry(int pid, const std::string& id, const std::string& cwd, const std::string& status, Instant since,
                   std::optional<Instant> registered = realNow(),
                   std::optional<std::string> waitingFor = std::nullopt) const {
    Json entry = {{"pid", pid},       {"sessionId", id},
                  {"cwd", cwd},       {"kind", "interactive"},
                  {"status", status}, {"statusUpdatedAt", Dates::toMilliseconds(since)}};
    if (registered) entry["startedAt"] = Dates::toMilliseconds(*registered);
    if (waitingFor) entry["waitingFor"] = *waitingFor;
    home.write(".claude/sessions/" + std::to_string(pid) + ".json", entry.dump());
  }
  const ProjectItem& project() const { return model->projects().items().at(0); }
  const SessionItem& session() const { return project().sessions.at(0); }
  std::optional<WrapUp::Phase::Kind> phase() const {
    auto wrapUp = model->wrapUps().find("s1");
    if (!wrapUp) return std::nullopt;
    return wrapUp->phase.kind;
  }
  // Moves the clock and runs one fast refresh, as the tick does.
  void after(std::chrono::milliseconds step) {
    clock += step;
    model->refreshFast();
    settle(*model);
  }
  // How an action that reaches the terminal ended, as its `done` tells once the terminal answered.
  std::optional<bool> outcome(const std::function<void(SessionControl::Outcome)>& action) {
    std::optional<bool> told;
    action([&](bool ok) { told = ok; });
    waitUntil([&] { return told.has_value(); });
    settle(*model);
    return told;
  }
  std::vector<std::string> typedTexts() const {
    std::vector<std::string> texts;
    for (const auto& [device, text] : terminalLog.typed) texts.push_back(text);
    return texts;
  }
};

}  // namespace murvo::test
