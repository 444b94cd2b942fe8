// What the feed costs on a busy server: a fixture home with 200 projects and 50 running Claude Code sessions
// (stand-in processes named claude, each in a pane of a private tmux server). Prints the CPU time of one state
// pass, the bytes sent per minute at rest and with one status changing every pass, and the CPU share and bytes
// of a real `murvo feed` process left running in that home.
//
//   feed_state [--murvo PATH] [--seconds N]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Base/Subprocess.hpp"
#include "WayfellCore/Paths.hpp"
#include "WayfellCore/ProjectResolver.hpp"
#include "WayfellCore/Stores.hpp"
#include "wayfell/Feed/Feed.hpp"

using namespace murvo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int projectCount = 200;
constexpr int sessionCount = 50;
constexpr int passesPerMinute = 40;  // one pass every 1.5 s

void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Process CPU time (this process and its reaped children, such as tmux list-panes) in milliseconds.
double cpuMilliseconds() {
  auto ms = [](const rusage& usage) {
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  };
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return ms(self) + ms(children);
}

struct Fixture {
  fs::path home;
  std::vector<std::string> projects;

  Fixture() {
    char pattern[] = "/tmp/murvo-feed-bench-XXXXXX";
    home = mkdtemp(pattern);
    setenv("WAYFELL_HOME", home.c_str(), 1);
    setenv("TMUX_TMPDIR", home.c_str(), 1);
    unsetenv("TMUX");
    auto root = home / "code";
    writeFile(home / ".murvo/config.json", R"({"projectRoots":[")" + root.string() + R"("]})");
    for (int i = 0; i < projectCount; ++i) {
      auto path = (root / ("project-" + std::to_string(i))).string();
      projects.push_back(path);
      ProjectStatus status(ProjectRef{"project-" + std::to_string(i), path});
      status.title = "Project " + std::to_string(i);
      status.progress = i % 100;
      status.nextSteps = {"write the parser", "test the parser", "ship it"};
      for (int t = 0; t < 8; ++t) {
        TodoItem item;
        item.id = t + 1;
        item.text = "todo number " + std::to_string(t) + " of project " + std::to_string(i);
        status.todos.push_back(item);
      }
      StatusStore::save(status);
      writeFile(fs::path(path) / "GEPLANTE-AENDERUNGEN.md", "# Plan\n## Next\n- [ ] one\n- [ ] two\n");
      writeFile(home / ".claude/projects" / ProjectResolver::claudeProjectDirName(path) / "s.jsonl", "{}\n");
    }
    startSessions();
  }

  ~Fixture() {
    tmux({"kill-server"});
    std::error_code error;
    fs::remove_all(home, error);
  }

  static Subprocess::Result tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "tmux");
    return Subprocess::run(arguments);
  }

  // 50 processes named claude, each the program of its own tmux pane, registered like Claude Code does.
  void startSessions() {
    auto program = home / "bin/claude";
    fs::create_directories(program.parent_path());
    fs::copy_file("/bin/sleep", program);
    for (int i = 0; i < sessionCount; ++i) {
      tmux({"new-session", "-d", "-s", "s" + std::to_string(i), program.string(), "100000"});
    }
    auto listing = tmux({"list-panes", "-a", "-F", "#{pane_pid}"}).out;
    std::size_t start = 0;
    for (int i = 0; start < listing.size(); ++i) {
      auto end = listing.find('\n', start);
      auto pid = listing.substr(start, end - start);
      start = end + 1;
      auto& project = projects[static_cast<std::size_t>(i) % projects.size()];
      writeFile(home / ".claude/sessions" / (pid + ".json"),
                R"({"pid":)" + pid + R"(,"sessionId":"session-)" + std::to_string(i) + R"(","cwd":")" + project +
                    R"(","status":"idle","updatedAt":1797082870000,"startedAt":1797082865337,"kind":"interactive"})");
      LiveStore::save(LiveRecord("session-" + std::to_string(i), project,
                                 ProjectRef{fs::path(project).filename().string(), project}, LiveState::waiting));
    }
  }

  // Changes one project's status, as a session reporting progress does.
  void changeOneStatus(int pass) {
    auto& path = projects[static_cast<std::size_t>(pass) % projects.size()];
    auto status = StatusStore::load(ProjectRef{fs::path(path).filename().string(), path});
    status->progress = (status->progress.value_or(0) + 1) % 100;
    StatusStore::save(*status);
  }
};

struct LoopFigures {
  double cpuPerPass = 0;  // ms
  std::size_t bytes = 0;
  int states = 0;
  int pings = 0;
};

// One simulated minute of the state loop (the pauses are skipped, the loop's clock is advanced instead).
LoopFigures simulateMinute(Fixture& fixture, bool changeEachPass) {
  Feed::StateLoop loop({Feed::slowParts, Feed::currentState});
  LoopFigures figures;
  auto now = Clock::now();
  loop.pass(now);  // the first state of a connection, not part of the steady minute
  double cpu = 0;
  for (int pass = 1; pass <= passesPerMinute; ++pass) {
    if (changeEachPass) fixture.changeOneStatus(pass);
    double before = cpuMilliseconds();
    auto message = loop.pass(now + pass * Feed::StateLoop::pause);
    std::string line = message ? message->encode() + "\n" : "";
    cpu += cpuMilliseconds() - before;
    figures.bytes += line.size();
    if (message && message->t == FeedMessage::Kind::state) ++figures.states;
    if (message && message->t == FeedMessage::Kind::ping) ++figures.pings;
  }
  figures.cpuPerPass = cpu / passesPerMinute;
  return figures;
}

// CPU ticks of a process and its reaped children, from /proc/<pid>/stat.
long processTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto afterName = text.rfind(')');
  std::vector<std::string> fields;
  std::size_t at = afterName + 2;
  while (at < text.size()) {
    auto end = text.find(' ', at);
    fields.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // Fields after the name start at state (3); utime, stime, cutime, cstime are fields 14 to 17.
  long ticks = 0;
  for (int field = 14; field <= 17; ++field) ticks += std::stol(fields[static_cast<std::size_t>(field - 3)]);
  return ticks;
}

// Runs `murvo feed` for `seconds` and reports its CPU share and the bytes it wrote after its first state.
void measureProcess(const std::string& murvo, int seconds) {
  int out[2];
  if (pipe(out) != 0) return;
  int in[2];
  if (pipe(in) != 0) return;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl(murvo.c_str(), murvo.c_str(), "feed", nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::string received;
  std::size_t afterFirstState = 0;
  auto start = Clock::now();
  long ticksAtFirstState = 0;
  std::chrono::duration<double> measured{};
  char chunk[65536];
  while (Clock::now() - start < std::chrono::seconds(seconds + 5)) {
    ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    received.append(chunk, static_cast<std::size_t>(n));
    if (!afterFirstState && received.find("\"t\":\"state\"") != std::string::npos && received.back() == '\n') {
      afterFirstState = received.size();
      ticksAtFirstState = processTicks(pid);
      start = Clock::now();
    }
    if (afterFirstState && Clock::now() - start >= std::chrono::seconds(seconds)) break;
  }
  measured = Clock::now() - start;
  long ticks = processTicks(pid) - ticksAtFirstState;
  kill(pid, SIGTERM);
  close(in[1]);
  close(out[0]);
  waitpid(pid, nullptr, 0);
  double cpuSeconds = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::printf(
      "real murvo feed, %.0f s at rest: CPU %.3f s = %.2f %% of one core; %zu bytes after the first state "
      "(%.0f bytes/min)\n",
      measured.count(), cpuSeconds, 100.0 * cpuSeconds / measured.count(), received.size() - afterFirstState,
      static_cast<double>(received.size() - afterFirstState) * 60.0 / measured.count());
}

std::string defaultMurvo() {
  std::error_code error;
  auto self = fs::read_symlink("/proc/self/exe", error);
  return (self.parent_path().parent_path() / "Sources/wayfell/murvo").string();
}

}  // namespace

int main(int argc, char** argv) {
  std::string murvo = defaultMurvo();
  int seconds = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--murvo") murvo = argv[i + 1];
    if (option == "--seconds") seconds = std::atoi(argv[i + 1]);
  }
  Fixture fixture;

  double before = cpuMilliseconds();
  auto slow = Feed::slowParts();
  double slowCpu = cpuMilliseconds() - before;
  auto state = Feed::currentState(slow);
  std::printf(
      "fixture: %zu sessions (%zu with a tmux pane), %zu statuses, %zu folders, %zu live records; "
      "one state line is %zu bytes\n",
      state.sessions.size(),
      static_cast<std::size_t>(std::count_if(state.sessions.begin(), state.sessions.end(),
                                             [](const FeedSession& s) { return s.tmuxPane.has_value(); })),
      state.statuses.size(), state.folders.size(), state.lives.size(),
      FeedMessage::makeState(state).encode().size() + 1);
  std::printf("slow parts: %.1f ms CPU once a minute\n", slowCpu);

  auto rest = simulateMinute(fixture, false);
  std::printf(
      "at rest: %.2f ms CPU per 1.5 s pass (%.2f %% of one core, slow parts included: %.2f %%); "
      "%zu bytes/min (%d states, %d pings)\n",
      rest.cpuPerPass, 100.0 * rest.cpuPerPass / 1500.0,
      100.0 * (rest.cpuPerPass * passesPerMinute + slowCpu) / 60000.0, rest.bytes, rest.states, rest.pings);
  auto busy = simulateMinute(fixture, true);
  std::printf(
      "one status changing every pass: %.2f ms CPU per pass (%.2f %% of one core); %zu bytes/min "
      "(%d states, %d pings)\n",
      busy.cpuPerPass, 100.0 * busy.cpuPerPass / 1500.0, busy.bytes, busy.states, busy.pings);

  if (seconds > 0) measureProcess(murvo, seconds);
  return 0;
}
