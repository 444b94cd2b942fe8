#pragma once
// The real Claude Code of the end-to-end tests: the pinned version that scripts/install-claude-code puts into the
// build folder, a home that lets it start in a project without its first-run questions, the environment that
// points it at the tests' stand-in of the Messages API, and the user's messages its transcripts keep.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Support/BuildPaths.hpp"
#include "Support/TempHome.hpp"

namespace murvo::test {

inline std::filesystem::path claudeCodeProgram() { return std::filesystem::path(buildFolder()) / "claude-code/claude"; }

// The reason a test that needs Claude Code skips, loudly; none when it is installed.
inline std::optional<std::string> claudeCodeMissing() {
  if (std::filesystem::exists(claudeCodeProgram())) return std::nullopt;
  return "CLAUDE CODE IS NOT INSTALLED at " + claudeCodeProgram().string() +
         ": scripts/install-claude-code could not install it (see the ClaudeCodeTests.Install output); the tests "
         "with the real Claude Code did NOT run";
}

inline constexpr const char* standInApiKey = "sk-ant-test-key-of-the-stand-in-messages-api";

// What Claude Code needs in its environment to talk to the stand-in at `apiUrl` and to nothing else.
inline std::map<std::string, std::string> claudeCodeEnvironment(const std::string& apiUrl) {
  return {{"ANTHROPIC_BASE_URL", apiUrl},
          {"ANTHROPIC_API_KEY", standInApiKey},
          {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
          {"DISABLE_AUTOUPDATER", "1"}};
}

// Makes `folder` a project that Claude Code trusts and starts in without its first-run questions, with the
// permission mode `permissionMode` in the user's settings (none: Claude Code's own default for a new user, auto
// mode since 2.1.347, in which no permission prompt comes). Claude Code keeps writing its state while it runs:
// every project is made known before the first start.
inline void trustProject(const TempHome& home, const std::string& folder,
                         const std::optional<std::string>& permissionMode) {
  using Json = nlohmann::json;
  auto stateFile = home.path() / ".claude.json";
  Json state = std::filesystem::exists(stateFile) ? Json::parse(home.read(".claude.json")) : Json::object();
  if (state.contains("projects") && state["projects"].contains(folder)) return;
  std::string key = standInApiKey;
  state["hasCompletedOnboarding"] = true;
  state["lastOnboardingVersion"] = "2.1.347";
  state["hasSeenAutoDefaultNudge"] = true;
  state["theme"] = "dark";
  state["customApiKeyResponses"] = {{"approved", {key.substr(key.size() - 20)}}, {"rejected", Json::array()}};
  state["projects"][folder] = {{"hasTrustDialogAccepted", true}, {"hasCompletedProjectOnboarding", true}};
  home.write(".claude.json", state.dump());
  if (permissionMode) {
    Json settings = Json::parse(home.read(".claude/settings.json"));
    settings["permissions"]["defaultMode"] = *permissionMode;
    home.write(".claude/settings.json", settings.dump(2));
  }
}

// The user's messages in the session's transcript, as Claude Code wrote them.
inline std::vector<std::string> transcriptUserMessages(const TempHome& home, const std::string& sessionId) {
  std::vector<std::string> messages;
  auto projects = home.path() / ".claude/projects";
  if (!std::filesystem::exists(projects)) return messages;
  for (const auto& file : std::filesystem::recursive_directory_iterator(projects)) {
    if (file.path().filename() != sessionId + ".jsonl") continue;
    std::ifstream lines(file.path());
    for (std::string line; std::getline(lines, line);) {
      nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
      if (!entry.is_object() || entry.value("type", "") != "user") continue;
      const nlohmann::json& content = entry["message"]["content"];
      if (content.is_string()) messages.push_back(content.get<std::string>());
    }
  }
  return messages;
}

}  // namespace murvo::test
