/*
 * Gives each helper test a home folder of its own, starts the helper binary there and reads back
 * the JSON files it leaves behind. Constructing a HelperHome writes config.json first, so later
 * runs and in-process calls start from a known language. Text that is not JSON comes back as a
 * discarded value, not as an exception.
 */
#include "HelperRun.hpp"
#include "Support/Fixtures.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Support/BuildPaths.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo::test {

namespace fs = std::filesystem;

HelperHome::HelperHome(const std::string& language) {
  env.set("CLAUDE_PROJECT_DIR", std::nullopt);
  configure({{"language", language}});
  L10n::setSetting(language);  // in-process calls keep the language they read first
}

RunResult HelperHome::run(const std::vector<std::string>& args, const std::string& input,
                          const std::vector<std::string>& extraEnv) const {
  std::vector<std::string> argv{murvo::test::helperBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, input, extraEnv);
}

RunResult HelperHome::runIn(const fs::path& folder, const std::vector<std::string>& args,
                            const std::string& input) const {
  auto previous = fs::current_path();
  // The child starts in this process's working folder, so the whole test process moves for the
  // length of the run and then moves back.
  fs::current_path(folder);
  auto result = run(args, input);
  fs::current_path(previous);
  return result;
}

void HelperHome::configure(const nlohmann::json& changes) const {
  auto config = fs::exists(dataDir() / "config.json") ? readJSON(".murvo/config.json") : nlohmann::json::object();
  // update() swaps top-level keys whole: passing a new "integration" object drops every setting
  // the old one held.
  config.update(changes);
  write(".murvo/config.json", config.dump());
}

nlohmann::json HelperHome::readJSON(const fs::path& relative) const {
  return nlohmann::json::parse(read(relative), nullptr, false);
}

fs::path HelperHome::projectFolder(const std::string& name) const {
  auto folder = path() / "code" / name;
  fs::create_directories(folder);
  return folder;
}

nlohmann::json HelperHome::liveRecord(const std::string& sessionId) const {
  return readJSON(fs::path(".murvo/live") / (sessionId + ".json"));
}

nlohmann::json HelperHome::onlyStatus() const {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dataDir() / "projects"))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  // No status file, or several, gives null instead of an arbitrary pick.
  if (files.size() != 1) return nlohmann::json();
  return readJSON(fs::relative(files.front(), path()));
}

std::vector<nlohmann::json> HelperHome::events() const {
  std::vector<nlohmann::json> lines;
  std::istringstream in(read(".murvo/events.jsonl"));
  // A broken line keeps its place as a discarded value, so the count still matches the log.
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
  return lines;
}

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\n\nb" gives "a", "" and "b"; "a\n" gives "a"; an empty text gives no lines.
  for (size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
    lines.emplace_back(text.substr(start, end - start));
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string realFixture(const std::string& relative) { return readFixture(fs::path("claude-code-2.1.346") / relative); }

}  // namespace murvo::test
