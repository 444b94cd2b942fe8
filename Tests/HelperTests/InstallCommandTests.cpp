/*
 * Runs the helper in a home of its own for each test and judges set-up, installation, removal and
 * wrap-up by exit status, printed text and the files left behind. Commands within a test build on
 * each other, because a later one reads what an earlier one wrote under that home. The line of
 * `setup status` is the common yardstick, compared as text, so its key order and spacing count
 * too. The wrap-up tests look at the live record of a session instead, found by an explicit id or
 * through a session file named after a process.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "HelperRun.hpp"
#include "Support/BuildPaths.hpp"

using murvo::test::HelperHome;
using murvo::test::linesOf;
namespace fs = std::filesystem;

namespace {

// The state line without its line break, which the caller adds. Here `helper` is null, while after
// an uninstall it still describes the copy that stays.
const char* allFalse = R"({"helper":null,"hooks":false,"installed":false,"statusLine":false,"titles":false})";
// The installed helper, a copy of the one the tests run.
const std::string currentCopy = R"({"follows":null,"stale":false,"version":"0.17.0"})";

}  // namespace

// Nothing being installed is a state to report, not a failure, so the status is 0.
TEST(HelperSetup, StatusOnAFreshMachine) {
  HelperHome home("en");
  auto result = home.run({"setup", "status"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, std::string(allFalse) + "\n");
}

// A missing, a wrongly cased and an unknown subcommand all end alike, with status 2 and the usage
// line on standard output.
TEST(HelperSetup, UnknownSubcommandsPrintTheUsageLine) {
  HelperHome home("en");
  // The first element spells out its type because the compiler cannot deduce the list's element
  // type from nested braces alone.
  for (std::vector<std::string> args : {std::vector<std::string>{"setup"}, {"setup", "Status"}, {"setup", "x"}}) {
    auto result = home.run(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "murvo setup status | statusline on|off | titles on|off | skills\n");
  }
}

// No install ran in this home, so there are no hooks, and the command ends with 0 without a word.
// Unreadable settings, in the next test, do print a line.
TEST(HelperSetup, SkillsWithoutHooksPrintNothing) {
  HelperHome home("en");
  auto result = home.run({"setup", "skills"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
}

// Installs in English, breaks the settings and asks for the skills in German; a rewrite of the
// skill file would show as a changed text.
TEST(HelperSetup, SkillsStayAsTheyAreWhileTheSettingsCannotBeRead) {
  HelperHome home("en");
  ASSERT_EQ(home.run({"install"}).status, 0);
  const std::string skill = ".claude/skills/murvo/SKILL.md";
  const std::string written = home.read(skill);
  // The comma before the closing brace makes this invalid JSON. The text still says `en`, so a
  // German message proves that the language came from the environment.
  home.write(".murvo/config.json", R"({"language":"en",})");
  auto result = home.run({"setup", "skills"}, "", {"LANGUAGE=de"});
  EXPECT_EQ(result.status, 0);
  // The problem is reported as a `!` line on standard output and leaves the status at 0.
  EXPECT_EQ(result.out, "! Skills unverändert: keine lesbaren Einstellungen in " +
                            (home.dataDir() / "config.json").string() + "\n");
  EXPECT_EQ(home.read(skill), written);
}

// Walks through one whole life: install with every feature, switch two of them off, uninstall,
// with the state line compared after each stage.
TEST(HelperInstall, InstallsAndUninstallsTheIntegration) {
  HelperHome home("de");
  // The parent of a project folder is the absolute path that `--root ~/code` has to become in the
  // configuration.
  auto code = home.projectFolder("x").parent_path();
  auto result = home.run({"install", "--root", "~/code", "--root", "/srv/work", "--root", "~other/x", "--language",
                          "en", "--user-name", "Anna", "--statusline", "--titles"});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  auto lines = linesOf(result.out);
  // Without this check an empty report would pass the loop below, which would then test nothing.
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) EXPECT_TRUE(line.starts_with("✓") || line.starts_with("!")) << line;
  EXPECT_TRUE(fs::exists(home.dataDir() / "bin" / "murvo"));

  auto config = home.readJSON(".murvo/config.json");
  EXPECT_EQ(config["language"], "en");
  EXPECT_EQ(config["userName"], "Anna");
  // At least two, not exactly two: whether the third root, `~other/x`, is kept is left open. The
  // assertion also guards the two indexed reads that follow.
  ASSERT_GE(config["projectRoots"].size(), 2u);
  EXPECT_EQ(config["projectRoots"][0], code.string());
  EXPECT_EQ(config["projectRoots"][1], "/srv/work");
  EXPECT_EQ(home.run({"setup", "status"}).out, R"({"helper":)" + currentCopy +
                                                   R"(,"hooks":true,"installed":true,"statusLine":true,"titles":true})"
                                                   "\n");

  auto settings = home.readJSON(".claude/settings.json");
  for (const char* event : {"SessionStart", "UserPromptSubmit", "Stop", "Notification", "SessionEnd"})
    EXPECT_TRUE(settings["hooks"].contains(event)) << event;

  // Neither call says `on`. A missing word and the word `yes` both end with 0 and switch the
  // feature off, as the next state line shows.
  EXPECT_EQ(home.run({"setup", "statusline"}).status, 0);
  EXPECT_EQ(home.run({"setup", "titles", "yes"}).status, 0);
  EXPECT_EQ(home.run({"setup", "status"}).out,
            R"({"helper":)" + currentCopy +
                R"(,"hooks":true,"installed":true,"statusLine":false,"titles":false})"
                "\n");

  // The surplus argument must not stop the removal.
  auto removed = home.run({"uninstall", "ignored"});
  EXPECT_EQ(removed.status, 0) << removed.out;
  EXPECT_EQ(home.run({"setup", "status"}).out,
            R"({"helper":)" + currentCopy +
                R"(,"hooks":false,"installed":false,"statusLine":false,"titles":false})"
                "\n")
      << "the installed helper stays";
  // Uninstalling takes the integration away but leaves the data directory in place.
  EXPECT_TRUE(fs::exists(home.dataDir()));
}

// From an installation's helper, set-up writes a launcher of it; its hooks run that program, and the state names it.
TEST(HelperInstall, TheHelperOfAnInstallationIsLaunchedNotCopied) {
  HelperHome home("en");
  fs::path installed = home.path() / "usr/bin/murvo";
  fs::create_directories(installed.parent_path());
  // Program and library folder are laid out under one `usr` prefix, as in an installation, before
  // the program first runs.
  fs::create_directories(home.path() / "usr/lib/dunmerrow-murvo");
  fs::copy_file(murvo::test::helperBinary(), installed);
  // Started by its own path, because `home.run` would start the tests' helper instead.
  auto result = murvo::test::runProgram({installed.string(), "install"});
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  // The size tells a small launcher from a copy of the whole program.
  EXPECT_LT(fs::file_size(home.dataDir() / "bin/murvo"), 4096u);
  auto state = nlohmann::json::parse(murvo::test::runProgram({installed.string(), "setup", "status"}).out);
  EXPECT_EQ(state["helper"],
            (nlohmann::json{{"follows", installed.string()}, {"stale", false}, {"version", "0.17.0"}}));
  // Position 0 means that the line begins with this text. The same launcher is stale to the tests'
  // helper but not to the installed one, so `stale` depends on which program asks.
  EXPECT_EQ(
      home.run({"setup", "status"}).out.find(R"({"helper":{"follows":")" + installed.string() + R"(","stale":true,)"),
      0u)
      << "the tests' helper would copy itself";

  auto settings = home.readJSON(".claude/settings.json");
  std::string hook = settings["hooks"]["UserPromptSubmit"][0]["hooks"][0]["command"];
  auto input = nlohmann::json{
      {"session_id", "s-7"}, {"hook_event_name", "UserPromptSubmit"}, {"cwd", home.projectFolder("x").string()}};
  // Runs the hook command exactly as the settings hold it, through a shell and with the event on
  // its input. The live record checked next shows that the launcher passed both arguments and
  // input on.
  EXPECT_EQ(murvo::test::runProgram({"/bin/sh", "-c", hook}, input.dump()).status, 0);
  EXPECT_EQ(home.liveRecord("s-7")["state"], "working");
}

// Values that cannot be used leave the old ones standing: `fr` keeps `de`, and the empty name
// keeps `Berta`. The install itself still succeeds.
TEST(HelperInstall, UnknownLanguageIsIgnoredButTheConfigurationIsWritten) {
  HelperHome home("de");
  home.configure({{"userName", "Berta"}});
  auto result = home.run({"install", "--language", "fr", "--user-name", ""});
  EXPECT_EQ(result.status, 0) << result.out;
  auto config = home.readJSON(".murvo/config.json");
  EXPECT_EQ(config["language"], "de");
  EXPECT_EQ(config["userName"], "Berta");
}

TEST(HelperInstall, AgentLinesFollowTheReportAndDoNotChangeTheStatus) {
  HelperHome home("en");
  auto result = home.run({"install", "--agent"});
  EXPECT_EQ(result.status, 0) << result.out;
  auto lines = linesOf(result.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines.back().find(" agent"), std::string::npos) << lines.back();
  auto unit = home.read(".config/systemd/user/murvo-agent.service");
  // The quotes keep a path with spaces one word for systemd, and the line break in the pattern
  // rules out further arguments after `agent`.
  EXPECT_NE(unit.find("ExecStart=\"" + (home.dataDir() / "bin" / "murvo").string() + "\" agent\n"), std::string::npos)
      << unit;
}

// With neither a running session nor `--session`, the command fails with 1 before it creates the
// folder of live records.
TEST(HelperWrapUp, NeedsASession) {
  HelperHome home("en");
  auto result = home.run({"abschluss"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "Error: no running Claude session found (call from inside Claude Code or pass --session ID).\n");
  EXPECT_FALSE(fs::exists(home.dataDir() / "live"));
}

// No hook ran before, so the wrap-up creates the record itself: state `working`, project name from
// the folder it was run in, and no process id because no session file names one.
TEST(HelperWrapUp, StampsTheSessionRecord) {
  HelperHome home("en");
  auto folder = home.projectFolder("alpha");
  auto result = home.runIn(folder, {"wrap-up-done", "--session", "s-9"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "Wrap-up reported. If Murvo started the wrap-up, it ends the session shortly; otherwise end the session "
            "with /exit \u2013 the end counts as documented for 15 minutes.\n");
  auto record = home.liveRecord("s-9");
  EXPECT_EQ(record["state"], "working");
  EXPECT_EQ(record["projectName"], "alpha");
  EXPECT_TRUE(record.contains("wrapUpDoneAt"));
  EXPECT_FALSE(record.contains("claudePid"));
}

TEST(HelperWrapUp, FindsTheSessionThroughTheRegistry) {
  HelperHome home("de");
  // The test's own process serves as the session's process, since it surely runs while the helper
  // looks.
  auto pid = static_cast<int>(getpid());
  auto folder = home.projectFolder("beta").string();
  home.write(".claude/sessions/" + std::to_string(pid) + ".json",
             nlohmann::json{{"pid", pid}, {"sessionId", "s-3"}, {"cwd", folder}}.dump());
  // The `Stop` event creates the record first. The wrap-up then adds its stamp and leaves the
  // state at `waiting`.
  home.run({"hook"}, nlohmann::json{{"session_id", "s-3"}, {"hook_event_name", "Stop"}, {"cwd", folder}}.dump());
  auto result = home.run({"abschluss"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "Abschluss gemeldet. Hat der Murvo den Abschluss gestartet, beendet er die Session gleich; sonst die "
            "Session mit /exit beenden – das Ende zählt 15 Minuten lang als dokumentiert.\n");
  auto record = home.liveRecord("s-3");
  EXPECT_EQ(record["state"], "waiting");
  EXPECT_EQ(record["claudePid"], pid);
  EXPECT_TRUE(record.contains("wrapUpDoneAt"));
}

TEST(HelperSetup, StatusThatCannotBeWrittenIsAnError) {
  HelperHome home("en");
  // `>&-` closes standard output, so the write must fail. `exec` replaces the shell, which makes
  // the status that of the helper itself.
  auto result = murvo::test::runProgram(
      {"/bin/sh", "-c", std::string("exec '") + murvo::test::helperBinary() + "' setup status >&-"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: output not written\n");
}
