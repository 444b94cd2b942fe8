/*
 * Checks the line the helper prints for Claude Code's status line, from the shell runner
 * underneath up to the finished coloured text. The helper receives JSON on standard input and
 * joins what it knows: the project's next step and what it waits for, rate limits, other sessions
 * waiting for the user and, with `--wrap`, the output of a previously configured command. Most
 * tests run the helper through HelperHome; a few call `runShell` or `statusSegment` directly. Two
 * rules recur: unusable input or a failing previous command still ends with status 0, and time
 * limits are checked with bounds wide enough for a busy machine.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "HelperRun.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/ChildProcess.hpp"
#include "WayfellCore/Stores.hpp"
#include "wayfell/Statusline.hpp"

using namespace murvo;
using murvo::test::HelperHome;
using murvo::test::realFixture;

// POSIX leaves the declaration of `environ` to the program; `posix_spawn` below needs it to pass
// on the environment.
extern char** environ;

namespace {

// Terminal colour codes as the helper writes them: faint for the next step, magenta for what the
// project waits for, cyan for usage, yellow for waiting sessions. Each part closes with `reset`,
// so no colour runs on into the next.
const std::string faintStart = "\x1b[2m";
const std::string magentaStart = "\x1b[35m";
const std::string cyanStart = "\x1b[36m";
const std::string yellowStart = "\x1b[33m";
const std::string reset = "\x1b[0m";

// Whether the process ends within 30 seconds.
bool processGone(pid_t pid) {
  // Signal 0 delivers nothing and merely asks whether the process exists. ESRCH is required
  // because `kill` can also fail for a process that is still there, for instance with EPERM. A
  // process that has ended but was not yet waited for still counts as existing.
  return murvo::test::eventually([pid] { return kill(pid, 0) != 0 && errno == ESRCH; });
}

// Sleeping processes named "claude", each with a registry file, ended when the test ends.
class FakeClaudes {
 public:
  // A copy of `/bin/sleep` under the name "claude" gives a harmless process with the right program
  // name. `copy_file` throws if the target exists, so one home can have one FakeClaudes.
  explicit FakeClaudes(const HelperHome& home) : home_(home) {
    program_ = home.path() / "bin" / "claude";
    std::filesystem::create_directories(program_.parent_path());
    std::filesystem::copy_file("/bin/sleep", program_);
  }
  // `waitpid` follows each `kill` so that no ended children remain. Until then the system keeps
  // the pid reserved, so the signal can't hit an unrelated process.
  ~FakeClaudes() {
    for (pid_t pid : pids_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // The ASSERT inside leaves this method but not the calling test, which goes on with one session
  // fewer.
  void start(const std::string& sessionId, const std::string& cwd, const std::string& status,
             const std::optional<std::string>& name = std::nullopt) {
    std::string path = program_.string();
    // `argv` takes pointers to non-const characters, hence the local `path` and the cast. The 60
    // seconds let the process end by itself if the destructor never runs.
    char* argv[] = {path.data(), const_cast<char*>("60"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    // Remembered before the registry file is written, so the destructor ends the process even if
    // writing throws.
    pids_.push_back(pid);
    nlohmann::json entry = {
        {"pid", pid}, {"sessionId", sessionId}, {"cwd", cwd}, {"status", status}, {"kind", "interactive"}};
    // The key is left out when no name is given; the session list then falls back to the session
    // id.
    if (name) entry["name"] = *name;
    home_.write(".claude/sessions/" + std::to_string(pid) + ".json", entry.dump());
  }

 private:
  // A reference, so the home must be declared before this object and outlive it.
  const HelperHome& home_;
  std::filesystem::path program_;
  std::vector<pid_t> pids_;
};

// The smallest input that names a session and a project. The default id "own" matches the session
// the list test starts for itself, which the helper must not report.
std::string statusInput(const std::string& folder, const std::string& sessionId = "own") {
  return nlohmann::json{{"session_id", sessionId}, {"workspace", {{"project_dir", folder}}}}.dump();
}

}  // namespace

TEST(HelperRunShell, PassesInputAndReturnsOutput) {
  EXPECT_EQ(helper::runShell("cat; printf ' done'", "from stdin", 3), "from stdin done");
  // The doubled backslashes leave the escapes to the shell's `printf`, which writes the bytes FF
  // FE. They are not valid UTF-8, so the whole output is dropped.
  EXPECT_EQ(helper::runShell("printf '\\377\\376'", "", 3), "");
  // Standard error is left out, and the line feed at the end of the output is kept.
  EXPECT_EQ(helper::runShell("echo err >&2; echo out", "", 3), "out\n");
  // A command that reads nothing of a large input neither blocks nor kills the helper.
  EXPECT_EQ(helper::runShell("printf first", std::string(16 << 20, 'x'), 3), "first");
}

TEST(HelperRunShell, TimeOutEndsTheWholeProcessGroup) {
  HelperHome home;
  auto pidFile = home.path() / "background.pid";
  auto started = std::chrono::steady_clock::now();
  // Long enough for the shell to start its background child on a busy machine, far below the child's 30 seconds.
  auto output = helper::runShell("sleep 30 & echo $! > '" + pidFile.string() + "'; echo early; wait", "", 2);
  auto elapsed = std::chrono::steady_clock::now() - started;
  // "early" was printed before the time-out, yet nothing is returned: a command that is cut off
  // gives no partial output.
  EXPECT_EQ(output, "");
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  std::ifstream in(pidFile);
  pid_t background = 0;
  // Without a pid the check below would be meaningless: `kill` with pid 0 addresses the test's own
  // process group.
  ASSERT_TRUE(in >> background);
  EXPECT_TRUE(processGone(background));
}

TEST(HelperStatusline, PreviousCommandLineComesFirst) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  home.run({"status", "--project", folder}, R"({"next":["Logo"]})");
  const std::string own = faintStart + "→ Logo" + reset;
  struct Case {
    const char* previous;
    std::string expected;
  };
  // Blank lines at the start are dropped, but indentation stays; the carriage return goes and a
  // second line is kept. A line of three spaces counts as content, two bare line feeds do not. A
  // failing or empty command leaves the helper's own line alone, without a line feed before it.
  const Case cases[] = {
      {"printf 'theirs\\n'", "theirs\n" + own},
      {"printf '\\n\\n  theirs\\n  second\\r\\n'", "  theirs\n  second\n" + own},
      {"printf '   '", "   \n" + own},
      {"printf '\\n\\n'", own},
      {"exit 3", own},
      {"", own},
  };
  for (const auto& c : cases) {
    home.configure({{"statusLineOriginal", c.previous}});
    auto result = home.run({"statusline", "--wrap"}, statusInput(folder));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.expected) << c.previous;
    EXPECT_EQ(result.err, "");
    // The setting alone has no effect here: without `--wrap` the previous command's output does
    // not appear.
    EXPECT_EQ(home.run({"statusline"}, statusInput(folder)).out, own) << "without --wrap";
  }
}

TEST(HelperStatusline, OwnCommandAsPreviousDoesNotStartItselfAgain) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  home.run({"status", "--project", folder}, R"({"next":["Logo"]})");
  home.configure({{"statusLineOriginal", std::string(murvo::test::helperBinary()) + " statusline --wrap"}});
  const std::string own = faintStart + "→ Logo" + reset;
  // The inner run gets all the time a loaded machine needs to start a sanitized helper: it gives its own line alone
  // and never starts itself a third time.
  auto out = home.run({"statusline", "--wrap"}, statusInput(folder), {"WAYFELL_TEST_PREVIOUS_STATUSLINE_SECONDS=120"});
  // Exactly two copies: the first comes from the inner run as the previous command's output, the
  // second from the outer run. A third would mean that the inner run had started the helper again.
  EXPECT_EQ(out.out, own + "\n" + own) << out.err;
}

TEST(HelperStatusline, AFloodingPreviousCommandGivesItsFirstLine) {
  HelperHome home("en");
  struct Case {
    const char* previous;
    std::string expected;
  };
  // `yes` ends once the pipe it writes to is closed, and the first line read so far is used. In
  // the last case the shell ignores that signal and loops on, so it runs into the time-out and its
  // output is dropped, although it did print lines.
  const Case cases[] = {
      {"yes theirs", "theirs"},
      {"printf 'top\\nnext\\n'; yes", "top"},
      {"tr '\\0' x < /dev/zero", ""},                      // no line within 64 KB
      {"trap '' PIPE; while :; do echo again; done", ""},  // writes on into the closed pipe until the time-out
  };
  for (const auto& c : cases) {
    home.configure({{"statusLineOriginal", c.previous}});
    auto started = std::chrono::steady_clock::now();
    // `{}` names no project with a status, so the helper adds nothing of its own and the output is
    // the previous command's line alone.
    auto result = home.run({"statusline", "--wrap"}, "{}");
    // The previous command never ends by itself: the line comes once its time-out cut it, however busy the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << c.previous;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.expected) << c.previous;
  }
}

TEST(HelperStatusline, ManyLimitsGiveAShortLine) {
  HelperHome home("en");
  nlohmann::json limits = nlohmann::json::object();
  // A hundred thousand limits at 1 % each: the line must stay under 1000 bytes however many the
  // input lists, colour codes included.
  for (int i = 0; i < 100000; ++i) limits["limit_" + std::to_string(i)] = {{"used_percentage", 1}};
  auto result = home.run({"statusline"}, nlohmann::json{{"rate_limits", limits}}.dump());
  EXPECT_EQ(result.status, 0);
  EXPECT_LT(result.out.size(), 1000u) << result.out.substr(0, 200);
}

TEST(HelperStatusline, ResetTimesFarAheadAreShownEveryTime) {
  HelperHome home("en");
  // 10000000000 seconds after 1970 is 20 November 2286, 17:46:40 UTC. A reset that far ahead has
  // not passed whenever the test runs, and `TZ=UTC` fixes the clock time shown.
  auto input = nlohmann::json{{"rate_limits", {{"five_hour", {{"used_percentage", 30}, {"resets_at", 10000000000}}}}}};
  const std::string shown = cyanStart + "5h 30% (11/20, 17:46)" + reset;
  EXPECT_EQ(home.run({"statusline"}, input.dump(), {"TZ=UTC"}).out, shown);
  // The second input has no limits at all, so the same text can come only from what the first run
  // stored.
  auto later = home.run({"statusline"}, "{}", {"TZ=UTC"});
  EXPECT_EQ(later.status, 0);
  EXPECT_EQ(later.out, shown) << "read back from usage.json";
}

TEST(HelperStatusline, SlowPreviousCommandIsLeftOut) {
  HelperHome home("en");
  // Ten minutes is well above the upper bound of 120 seconds, so a helper that waited for the
  // command would fail.
  home.configure({{"statusLineOriginal", "sleep 600"}});
  auto started = std::chrono::steady_clock::now();
  auto result = home.run({"statusline", "--wrap"}, "{}");
  auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  // Cut after its 3 s, not waited for: the bound above leaves a loaded machine all the time it needs.
  EXPECT_GE(elapsed, std::chrono::milliseconds(2900));
  EXPECT_LT(elapsed, std::chrono::seconds(120));
}

TEST(HelperStatusline, SegmentCutsLongTexts) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  ProjectRef project = ProjectResolver::resolve(folder, {});
  ProjectStatus status(project);
  struct Case {
    std::string step;
    std::string waiting;
    std::string expected;
  };
  // Next steps may have 60 characters: sixty are shown whole, while sixty-one become 59 plus the
  // ellipsis, again 60. For the waiting text the limit is 40, so 41 become 39 plus the ellipsis.
  // "ä" takes two bytes in UTF-8, which shows that characters are counted and not bytes.
  const std::string sixty(60, 'a'), sixtyOne = std::string(60, 'b') + "c";
  std::string fortyOneWide;
  for (int i = 0; i < 41; ++i) fortyOneWide += "ä";
  std::string thirtyNineWide;
  for (int i = 0; i < 39; ++i) thirtyNineWide += "ä";
  const Case cases[] = {
      {sixty, "", faintStart + "→ " + sixty + reset + "   " + magentaStart + "⏳ " + reset},
      {sixtyOne, fortyOneWide,
       faintStart + "→ " + std::string(59, 'b') + "…" + reset + "   " + magentaStart + "⏳ " + thirtyNineWide + "…" +
           reset},
  };
  for (const auto& c : cases) {
    // An empty `waitingFor` set here is not the same as none: the first case still expects the
    // hourglass, with nothing after it.
    status.nextSteps = {c.step};
    status.waitingFor = c.waiting;
    StatusStore::save(status);
    EXPECT_EQ(helper::statusSegment(statusInput(folder), WayfellConfig::load()), c.expected);
  }
}

TEST(HelperStatusline, UsageIsShownUnlessAPreviousCommandOrTheSettingSaysOtherwise) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha").string();
  auto input = nlohmann::json::parse(realFixture("oauth-run/statusline/0028-statusline.json"));
  // Reset times are set relative to now, two hours ahead and three days after that, so the
  // recorded input doesn't depend on the day the test runs.
  auto resets = std::chrono::duration_cast<std::chrono::seconds>(
                    (std::chrono::system_clock::now() + std::chrono::hours(2)).time_since_epoch())
                    .count();
  input["rate_limits"]["five_hour"]["resets_at"] = resets;
  input["rate_limits"]["seven_day"]["resets_at"] = resets + 86400 * 3;
  input["workspace"]["project_dir"] = folder;
  struct Case {
    nlohmann::json config;
    bool shown;
  };
  // With no setting, usage is shown unless a previous command is stored, and even an empty one
  // counts. An explicit true or false decides by itself. The command "true" in the last case
  // matters just by being set, since the helper runs without `--wrap`.
  const Case cases[] = {
      {{{"statusLineUsage", nullptr}, {"statusLineOriginal", nullptr}}, true},
      {{{"statusLineUsage", false}, {"statusLineOriginal", nullptr}}, false},
      {{{"statusLineUsage", nullptr}, {"statusLineOriginal", ""}}, false},
      {{{"statusLineUsage", true}, {"statusLineOriginal", "true"}}, true},
  };
  for (const auto& c : cases) {
    home.configure(c.config);
    auto out = home.run({"statusline"}, input.dump()).out;
    EXPECT_EQ(out.starts_with(cyanStart + "5h 24%"), c.shown) << c.config.dump() << " → " << out;
  }
  EXPECT_TRUE(std::filesystem::exists(home.dataDir() / "usage.json"));
  EXPECT_FALSE(std::filesystem::is_empty(home.dataDir() / "metrics"));
}

// The two stores are independent: metrics are written for this input, while `usage.json` is not
// created when there are no rate limits to keep.
TEST(HelperStatusline, RealInputWithoutRateLimitsRecordsMetricsOnly) {
  HelperHome home("en");
  auto result = home.run({"statusline"}, realFixture("apikey-run/statusline/0028-statusline.json"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(std::filesystem::exists(home.dataDir() / "usage.json"));
  EXPECT_FALSE(std::filesystem::is_empty(home.dataDir() / "metrics"));
}

TEST(HelperStatusline, UnusableInputStillBuildsTheSegment) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha");
  home.run({"status", "--project", folder.string()}, R"({"waitingFor":"Review"})");
  // None of these inputs names a usable folder; the last has both keys, but with numbers in them.
  // The helper then takes its working directory, which `runIn` sets to the project.
  for (const std::string input : {"", "[1]", "nonsense", "\xff", R"({"workspace":5,"cwd":7})"}) {
    auto result = home.runIn(folder, {"statusline"}, input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, magentaStart + "⏳ Review" + reset) << input;
  }
  EXPECT_FALSE(std::filesystem::exists(home.dataDir() / "metrics"));
}

TEST(HelperStatusline, DeeplyNestedInputEndsWell) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha");
  home.run({"status", "--project", folder.string()}, R"({"waitingFor":"Review"})");
  const std::size_t depth = 100000;
  std::string deepLimits = R"({"rate_limits":)";
  for (std::size_t i = 0; i < depth; ++i) deepLimits += R"({"a":)";
  // Closes the `depth` inner objects and the outer one, so the text is well-formed JSON and its
  // depth is the one thing unusual about it. Handling it by plain recursion could exhaust the
  // stack.
  deepLimits += "1" + std::string(depth + 1, '}');
  const std::string inputs[] = {deepLimits, R"({"cwd":)" + std::string(depth, '[') + std::string(depth, ']') + "}"};
  for (const auto& input : inputs) {
    auto result = home.runIn(folder, {"statusline"}, input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, magentaStart + "⏳ Review" + reset);
  }
  EXPECT_FALSE(std::filesystem::exists(home.dataDir() / "usage.json"));
}

TEST(HelperStatusline, ListsOtherSessionsThatWait) {
  HelperHome home("en");
  auto alpha = home.projectFolder("alpha").string();
  auto beta = home.projectFolder("beta").string();
  FakeClaudes claudes(home);
  // Of these three sessions just "a1" counts: "own" is the one asking, and "busy" is still
  // working.
  claudes.start("own", alpha, "idle");
  claudes.start("busy", beta, "busy");
  claudes.start("a1", alpha, "idle");
  auto one = home.run({"statusline"}, statusInput(alpha));
  EXPECT_EQ(one.out, yellowStart + "⚠ alpha is waiting for you" + reset);

  // Two sessions of one project are told apart by their names in Claude Code, else by the start of their ids.
  claudes.start("a2a2a2a2-9c41-4f0e-8d7a-1b2c3d4e5f60", alpha, "waiting", "alpha-fix-login");
  auto two = home.run({"statusline"}, statusInput(alpha));
  const std::string twoStart = yellowStart + "⚠ 2 waiting for you: ";
  // An ASSERT because the `substr` below subtracts both lengths from the size, which would wrap
  // around for a shorter output.
  ASSERT_TRUE(two.out.starts_with(twoStart) && two.out.ends_with(reset)) << two.out;
  std::string names = two.out.substr(twoStart.size(), two.out.size() - twoStart.size() - reset.size());
  // Either order is accepted, as the order of the sessions is not part of the rule.
  EXPECT_TRUE(names == "alpha (a1), alpha (alpha-fix-login)" || names == "alpha (alpha-fix-login), alpha (a1)")
      << names;

  // Two more idle sessions make four; the list is then cut short with an ellipsis, while the
  // number still counts them all.
  claudes.start("b1", beta, "idle");
  claudes.start("b2", beta, "idle");
  auto four = home.run({"statusline"}, statusInput(alpha));
  EXPECT_TRUE(four.out.starts_with(yellowStart + "⚠ 4 waiting for you: ")) << four.out;
  EXPECT_TRUE(four.out.ends_with(" …" + reset)) << four.out;
}
