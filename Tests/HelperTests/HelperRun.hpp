#pragma once
// Runs the real `murvo` binary in a throw-away home with a fixed interface language.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Support/ScopedEnv.hpp"
#include "Support/TempHome.hpp"

namespace murvo::test {

class HelperHome : public TempHome {
 public:
  // `language` is written to config.json ("en" or "de").
  explicit HelperHome(const std::string& language = "en");

  // Runs murvo with the arguments and standard input, in `folder` when given.
  RunResult run(const std::vector<std::string>& args, const std::string& input = "",
                const std::vector<std::string>& extraEnv = {}) const;
  RunResult runIn(const std::filesystem::path& folder, const std::vector<std::string>& args,
                  const std::string& input = "") const;

  // Merges keys into config.json.
  void configure(const nlohmann::json& changes) const;
  nlohmann::json readJSON(const std::filesystem::path& relative) const;
  // The project folder `name` below the home, created.
  std::filesystem::path projectFolder(const std::string& name) const;
  // The live record file of a session.
  nlohmann::json liveRecord(const std::string& sessionId) const;
  // The status file of the project at `folder` (the only status file in projects/).
  nlohmann::json onlyStatus() const;
  // Every line of events.jsonl, decoded.
  std::vector<nlohmann::json> events() const;

  // The helper's environment, the test's own: a test run from a Claude Code session does not hand on its project.
  ScopedEnv env;
};

// The lines of a text; a line feed at the end ends the last line.
std::vector<std::string> linesOf(std::string_view text);

// A real-format capture of Claude Code 2.1.346 (path below fixtures-real/claude-code-2.1.346).
std::string realFixture(const std::string& relative);

}  // namespace murvo::test
