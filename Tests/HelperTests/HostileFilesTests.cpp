// Files in the data directory that no writer of ours leaves there: a named pipe in a record's place, records and
// line files far larger than any real one. The real helper still ends at once, in little memory, and leaves the
// files as they are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "HelperRun.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "WayfellCore/Insights.hpp"
#include "WayfellCore/LineFile.hpp"
#include "WayfellCore/Stores.hpp"
#include "WayfellCore/Usage.hpp"
#include "wayfell/CommandSupport.hpp"

using namespace murvo;
using namespace std::chrono_literals;
using murvo::test::HelperHome;
using murvo::test::RunResult;

namespace {

namespace fs = std::filesystem;

// Far more than any command needs on a loaded machine; a command that waits for a pipe's writer never ends.
constexpr auto promptly = 60s;
// Larger than any record or line file that the programs write, and than the memory a command may take for it.
constexpr off_t hugeBytes = off_t{1} << 30;
// What reading such a file may add to a command's memory: a window of the file's end, nothing of its size.
constexpr long allowanceKiB = 128 * 1024;

// A sparse file of `bytes` that ends with `tail`: the disk holds only the tail, a reader of the whole finds
// `bytes` of zeros before it.
void sparseFile(const fs::path& file, off_t bytes, const std::string& tail = {}) {
  fs::create_directories(file.parent_path());
  fs::remove(file);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, bytes - static_cast<off_t>(tail.size())), 0);
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), bytes - static_cast<off_t>(tail.size())),
            static_cast<ssize_t>(tail.size()));
  ::close(fd);
}

void namedPipe(const fs::path& file) {
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
}

struct Helper {
  HelperHome home{"en"};
  std::string folder = home.projectFolder("alpha").string();

  Helper() {
    home.configure({{"projectRoots", {(home.path() / "code").string()}}});
    EXPECT_EQ(run({"todo", "add", "Write tests", "--project", folder}).status, 0);
    EXPECT_EQ(run({"statusline"}, statusInput(20)).status, 0);
  }
  RunResult run(std::vector<std::string> args, const std::string& input = "") const {
    args.insert(args.begin(), murvo::test::helperBinary());
    return test::runProgramWithin(promptly, args, input);
  }
  std::string statusInput(double percent) const {
    return nlohmann::json{{"session_id", "s-1"},
                          {"workspace", {{"project_dir", folder}}},
                          {"rate_limits", {{"five_hour", {{"used_percentage", percent}, {"resets_at", 4102444800}}}}}}
        .dump();
  }
  std::string hookInput() const {
    return nlohmann::json{{"session_id", "s-1"},
                          {"hook_event_name", "Notification"},
                          {"cwd", folder},
                          {"notification_type", "idle_prompt"},
                          {"message", "Claude is waiting"}}
        .dump();
  }
  // The three commands that Claude Code runs for every event, refresh and todo look-up.
  std::vector<std::pair<std::string, RunResult>> everyDayCommands() const {
    return {{"statusline", run({"statusline"}, statusInput(21))},
            {"hook", run({"hook"}, hookInput())},
            {"todo list", run({"todo", "list", "--project", folder})}};
  }
  fs::path statusFile() const { return home.dataDir() / "projects" / (ProjectRef{"alpha", folder}.key() + ".json"); }
};

long peakKiBOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

TEST(HostileFiles, ANamedPipeInARecordsPlaceHoldsNoCommand) {
  for (const char* record : {"config.json", "usage.json"}) {
    Helper helper;
    namedPipe(helper.home.dataDir() / record);
    for (const auto& [command, result] : helper.everyDayCommands()) {
      EXPECT_FALSE(result.timedOut) << command << " with a named pipe as " << record;
      EXPECT_EQ(result.status, 0) << command << " with a named pipe as " << record << ": " << result.err;
    }
  }
}

// Read as undecodable without reading it, and kept: only the status line replaces its own usage record, which every
// status line writes afresh anyway.
TEST(HostileFiles, AnOversizedRecordIsUndecodableAndKeptAsItIs) {
  for (const char* record : {"config.json", "status", "usage.json"}) {
    Helper helper;
    const long usualKiB = helper.run({"todo", "list", "--project", helper.folder}).peakKiB;
    fs::path file = record == std::string("status") ? helper.statusFile() : helper.home.dataDir() / record;
    ASSERT_TRUE(fs::exists(file)) << file;
    sparseFile(file, hugeBytes, "}\n");
    for (const auto& [command, result] : helper.everyDayCommands()) {
      EXPECT_FALSE(result.timedOut) << command << " with an oversized " << record;
      EXPECT_LT(result.peakKiB, usualKiB + allowanceKiB) << command << " with an oversized " << record;
    }
    if (record != std::string("usage.json")) {
      EXPECT_EQ(fs::file_size(file), static_cast<std::uintmax_t>(hugeBytes)) << record;
    }
  }
}

// The feed prunes both line files when it starts; it reads only their ends, keeps their last recent lines and
// drops the rest, whatever lies before.
TEST(HostileFiles, LineFilesAreReadFromTheirEnd) {
  Helper helper;
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  std::string events, points;
  for (int i = 0; i < 3; ++i) {
    WayfellEvent event(WayfellEvent::Kind::started, ProjectRef{"alpha", helper.folder}, "Session started",
                       "tail-" + std::to_string(i), now - std::chrono::minutes(3 - i));
    events += LineFile::encode(event.toJSON()) + "\n";
    points +=
        LineFile::encode(UsagePoint{now - std::chrono::minutes(3 - i), "five_hour", 10.0 + i, std::nullopt}.toJSON()) +
        "\n";
  }
  sparseFile(helper.home.dataDir() / "events.jsonl", hugeBytes, "\n" + events);
  sparseFile(helper.home.dataDir() / "usage-history.jsonl", hugeBytes, "\n" + points);

  test::ChildProcess feed({murvo::test::helperBinary(), "feed"}, test::environmentWith({}));
  feed.waitFor(
      "state", [](const nlohmann::json&) { return true; }, promptly);
  const long peakKiB = peakKiBOf(feed.pid());
  feed.closeInput();
  EXPECT_TRUE(feed.waitExit(promptly));

  EXPECT_GT(peakKiB, 0);
  EXPECT_LT(peakKiB, helper.run({"todo", "list", "--project", helper.folder}).peakKiB + allowanceKiB);
  EXPECT_EQ(helper.home.read(".murvo/events.jsonl"), events);
  EXPECT_EQ(helper.home.read(".murvo/usage-history.jsonl"), points);
}

// Claude Code's input to the hook and the status line, far larger than any it sends: a real event followed by blanks
// past the bound (up to there one valid JSON text), then zeros up to a GiB. Both commands read no further than the
// bound, act on none of it and end with status 0, as a hook must for Claude Code.
TEST(HostileFiles, ClaudeCodesInputIsReadOnlyUpToItsBound) {
  constexpr std::size_t bound = murvo::helper::claudeInputLimit;
  Helper helper;
  const long usualKiB = helper.run({"todo", "list", "--project", helper.folder}).peakKiB;
  // The text up to the bound and, while it grows, its former copy; far below the GiB.
  constexpr long boundAllowanceKiB = 3 * static_cast<long>(bound / 1024);
  const std::string usage = helper.home.read(".murvo/usage.json");
  const std::string events = helper.home.read(".murvo/events.jsonl");
  ASSERT_FALSE(usage.empty());
  const fs::path input = helper.home.path() / "input";
  for (const auto& [command, event] : {std::pair{"hook", helper.hookInput()}, {"statusline", helper.statusInput(21)}}) {
    {
      std::ofstream out(input, std::ios::binary | std::ios::trunc);
      out << event << std::string(bound + 1 - event.size(), ' ');
    }
    fs::resize_file(input, hugeBytes);
    auto result = test::runProgramWithin(
        promptly, {"/bin/sh", "-c", R"(exec "$0" "$1" <"$2")", murvo::test::helperBinary(), command, input.string()});
    EXPECT_FALSE(result.timedOut) << command;
    EXPECT_EQ(result.status, 0) << command << ": " << result.err;
    EXPECT_LT(result.peakKiB, usualKiB + boundAllowanceKiB) << command;
  }
  EXPECT_FALSE(fs::exists(LiveStore::url("s-1")));
  EXPECT_EQ(helper.home.read(".murvo/usage.json"), usage);
  EXPECT_EQ(helper.home.read(".murvo/events.jsonl"), events);
}
