// The Debian package that Package.Build made beside this build: lintian and the AppStream validator find nothing
// unexplained in it, its fields name the project's version and what the programs need, and unpacked into a
// throw-away root its helper runs and its application's set-up installs the packaged helper, with the server helpers
// where the application looks for them. Installed by dpkg into a throw-away root, upgraded, removed, installed
// again and removed again, the hooks follow it and succeed, and each removal is told once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Desk.hpp"
#include "Support/BuildPaths.hpp"
#include "Support/Files.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/HelperLauncher.hpp"
#include "WayfellCore/Installer.hpp"

using namespace murvo;
using namespace murvo::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string firstLineOf(const std::string& text) { return text.substr(0, text.find('\n')); }

// dunmerrow-murvo_<version>_<architecture>.deb in the package's build folder.
fs::path packageFile() {
  std::string architecture = trimmed(runProgram({"dpkg", "--print-architecture"}).out);
  return fs::path(buildFolder() + "-package") /
         ("dunmerrow-murvo_" + std::string(Brand::version) + "_" + architecture + ".deb");
}

// A field of the package's control file.
std::string field(const std::string& name) {
  return trimmed(runProgram({"dpkg-deb", "--field", packageFile().string(), name}).out);
}

// The package's files unpacked into a throw-away root, as dpkg would install them below /.
class UnpackedPackage {
 public:
  UnpackedPackage() { unpacked_ = runProgram({"dpkg-deb", "-x", packageFile().string(), root().string()}); }
  const RunResult& unpacked() const { return unpacked_; }
  fs::path root() const { return folder_.path() / "root"; }
  fs::path usr() const { return root() / "usr"; }

 private:
  TempHome folder_;
  RunResult unpacked_;
};

// The package names of a dependency field ("a (>= 1), b | c" holds a, b and c).
std::set<std::string> packageNames(const std::string& dependencies) {
  std::set<std::string> names;
  size_t start = 0;
  while (start < dependencies.size()) {
    size_t end = std::min(dependencies.find_first_of(",|", start), dependencies.size());
    std::istringstream alternative(dependencies.substr(start, end - start));
    std::string name;
    if (alternative >> name) names.insert(name);  // the name, before its version
    start = end + 1;
  }
  return names;
}

std::string sha256(const fs::path& file) {
  std::string line = runProgram({"sha256sum", file.string()}).out;
  return line.substr(0, line.find(' '));
}

}  // namespace

// Every tag lintian gives at its most thorough is either fixed or overridden with its reason in the package's
// overrides, and the AppStream metadata passes its validator.
TEST(PackageFile, LintianAndAppStreamFindNothingUnexplained) {
  ASSERT_TRUE(fs::exists(packageFile())) << packageFile();
  RunResult lintian = runProgram({"lintian", "--pedantic", "--display-info", "--display-experimental", "--fail-on",
                                  "error,warning,info,pedantic", packageFile().string()});
  EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
  EXPECT_EQ(lintian.out, "") << "tags without an override";

  UnpackedPackage package;
  ASSERT_EQ(package.unpacked().status, 0) << package.unpacked().err;
  RunResult appstream = runProgram({"appstreamcli", "validate", "--no-net", "--pedantic",
                                    (package.usr() / "share/metainfo/org.dunmerrow.murvo.metainfo.xml").string()});
  EXPECT_EQ(appstream.status, 0) << appstream.out << appstream.err;
}

// Two builds of one commit in different folders give the same package: nothing in it names the build folder, and
// its dates are the last commit's.
TEST(PackageFile, NamesNoBuildFolderAndIsDatedByTheLastCommit) {
  UnpackedPackage package;
  ASSERT_EQ(package.unpacked().status, 0) << package.unpacked().err;
  std::string packageBuild = buildFolder() + "-package";
  for (const auto& entry : fs::recursive_directory_iterator(package.root())) {
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    std::string bytes = bytesOf(entry.path());
    EXPECT_EQ(bytes.find(packageBuild), std::string::npos) << entry.path();
    EXPECT_EQ(bytes.find(buildFolder()), std::string::npos) << entry.path();
  }
  fs::path source = fs::path(fixturesFolder()).parent_path().parent_path();
  auto committed = [&](const std::string& format) {
    return trimmed(
        runProgram({"git", "-C", source.string(), "log", "-1", "--format=%cd", "--date=format-local:" + format}, "",
                   {"TZ=UTC", "LC_ALL=C"})
            .out);
  };
  std::istringstream listing(runProgram({"dpkg-deb", "--contents", packageFile().string()}, "", {"TZ=UTC"}).out);
  int files = 0;
  for (std::string line; std::getline(listing, line); ++files)
    EXPECT_NE(line.find(" " + committed("%Y-%m-%d %H:%M") + " ./"), std::string::npos) << line;
  EXPECT_GT(files, 0);
  RunResult page = runProgram({"gzip", "-dc", (package.usr() / "share/man/man1/murvo.1.gz").string()});
  EXPECT_NE(page.out.find(".TH MURVO 1 \"" + committed("%Y-%m-%d") + "\""), std::string::npos) << page.out;
}

// Compiled with the flags Debian builds its packages with (dpkg-buildflags' defaults), both the programs and the
// helper for aarch64 servers; -g aside, whose information the stripped package does not carry, and the build
// folder's file prefix map, which makes the folder's name not matter, as it does not here.
TEST(PackageFile, ItsProgramsAreCompiledWithDebiansDefaultFlags) {
  std::vector<std::string> flags;
  for (std::string kind : {"CXXFLAGS", "CPPFLAGS"}) {
    std::istringstream words(runProgram({"dpkg-buildflags", "--get", kind}).out);
    for (std::string flag; words >> flag;)
      if (flag != "-g" && !flag.starts_with("-ffile-prefix-map=")) flags.push_back(flag);
  }
  ASSERT_FALSE(flags.empty());
  fs::path build = buildFolder() + "-package";
  for (fs::path commands : {build / "compile_commands.json", build / "aarch64/compile_commands.json"}) {
    if (!fs::exists(commands) && commands.parent_path() != build) continue;  // no aarch64 cross compiler
    auto entries = nlohmann::json::parse(bytesOf(commands), nullptr, false);
    ASSERT_TRUE(entries.is_array() && !entries.empty()) << commands;
    for (const auto& entry : entries) {
      std::string command = entry.value("command", "") + " ";
      for (const std::string& flag : flags)
        EXPECT_NE(command.find(" " + flag + " "), std::string::npos) << flag << " in " << command;
    }
  }
}

TEST(PackageFile, NamesTheProjectsVersionItsMaintainerAndWhatTheProgramsNeed) {
  ASSERT_TRUE(fs::exists(packageFile())) << packageFile();
  EXPECT_EQ(field("Package"), "dunmerrow-murvo");
  EXPECT_EQ(field("Version"), Brand::version);
  EXPECT_EQ(field("Maintainer"), std::string(Brand::name) + " <" + std::string(Brand::supportMail) + ">");
  EXPECT_EQ(field("Homepage"), Brand::website);
  std::string depends = field("Depends");
  std::set<std::string> needed = packageNames(depends);
  for (std::string package : {"tmux", "libc6", "libqt6widgets6", "libqt6dbus6", "libxcb1", "libicu72", "libssl3"})
    EXPECT_TRUE(needed.count(package)) << package << " in " << depends;
  EXPECT_EQ(depends.find("asan"), std::string::npos) << "no sanitizer runtime";
  EXPECT_EQ(field("Recommends"), "openssh-client, xterm | x-terminal-emulator");
}

TEST(PackageUnpacked, HoldsTheProgramsTheServerHelpersTheDesktopEntryAndTheLicences) {
  UnpackedPackage package;
  ASSERT_EQ(package.unpacked().status, 0) << package.unpacked().err;
  for (std::string program : {"bin/DunmerrowMurvo", "bin/murvo"}) {
    auto status = fs::status(package.usr() / program);
    EXPECT_NE(status.permissions() & fs::perms::others_exec, fs::perms::none) << program;
  }
  for (std::string file :
       {"share/applications/dunmerrow-murvo.desktop", "share/icons/hicolor/scalable/apps/dunmerrow-murvo.svg",
        "share/icons/hicolor/16x16/apps/dunmerrow-murvo.png", "share/icons/hicolor/256x256/apps/dunmerrow-murvo.png",
        "share/doc/dunmerrow-murvo/copyright", "share/doc/dunmerrow-murvo/changelog.gz",
        "share/doc/dunmerrow-murvo/README.Debian", "share/metainfo/org.dunmerrow.murvo.metainfo.xml",
        "share/man/man1/murvo.1.gz", "share/man/man1/DunmerrowMurvo.1.gz"})
    EXPECT_TRUE(fs::is_regular_file(package.usr() / file)) << file;
  // The helper's manual page lists what its help lists, each synopsis whole before its description, and says
  // what it reads and writes; both pages name the version.
  std::string page = runProgram({"gzip", "-dc", (package.usr() / "share/man/man1/murvo.1.gz").string()}).out;
  for (std::string command :
       {"murvo setup status", "murvo install [\\-\\-root PATH]", "murvo uninstall", "murvo pair \\-\\-list"})
    EXPECT_NE(page.find("\\fB" + command), std::string::npos) << command << " in\n" << page;
  const std::string named = "\"murvo " + std::string(Brand::version) + "\" \"User Commands\"\n.SH NAME\nmurvo \\- ";
  for (std::string part :
       {named + "Claude Code's hook",
        std::string(" [\\-\\-phase P] [\\-\\-progress N]\\fR\nSet status ('' clears a field)"),
        std::string(".SH ENVIRONMENT\n.TP\n\\fBWAYFELL_HOME\\fR\n"), std::string("\\fBMURVO_RELAY\\fR"),
        std::string(".SH FILES\n.TP\n\\fI~/.murvo\\fR\n"), std::string("\\fI~/.claude/settings.json\\fR")})
    EXPECT_NE(page.find(part), std::string::npos) << part << " in\n" << page;
  std::string applicationPage =
      runProgram({"gzip", "-dc", (package.usr() / "share/man/man1/DunmerrowMurvo.1.gz").string()}).out;
  EXPECT_TRUE(applicationPage.starts_with(".TH DUNMERROWMURVO 1 \"20")) << applicationPage;
  EXPECT_NE(firstLineOf(applicationPage).find("\"dunmerrow Murvo " + std::string(Brand::version) + "\""),
            std::string::npos)
      << applicationPage;
  EXPECT_NE(bytesOf(package.usr() / "share/doc/dunmerrow-murvo/copyright").find("Files: third_party/simdjson/*"),
            std::string::npos);
  // The notes say what taking the wiring out by hand must remove and put back, and what an upgrade leaves running.
  std::string notes = bytesOf(package.usr() / "share/doc/dunmerrow-murvo/README.Debian");
  for (std::string part : {"murvo, abschluss and wayfell", "\"statusLineOriginal\"", "keep the version they started"})
    EXPECT_NE(notes.find(part), std::string::npos) << part;

  // The server helpers, each listed with its digest, where the application looks: in its installation's folder of
  // programs, not among the architecture-independent data. The one for this machine's processor is the packaged
  // helper itself, shipped once.
  EXPECT_FALSE(fs::exists(package.usr() / "share/dunmerrow-murvo"));
  fs::path linux = package.usr() / "lib/dunmerrow-murvo/linux";
  auto checksums = nlohmann::json::parse(bytesOf(linux / "checksums.json"), nullptr, false);
  ASSERT_TRUE(checksums.is_object()) << bytesOf(linux / "checksums.json");
  EXPECT_TRUE(checksums.contains("x86_64"));
  std::vector<std::string> builds;
  for (const auto& entry : fs::directory_iterator(linux))
    if (entry.path().filename() != "checksums.json") builds.push_back(entry.path().filename().string());
  EXPECT_EQ(builds.size(), checksums.size()) << "only the builds checksums.json lists";
  for (const auto& [processor, digest] : checksums.items()) {
    fs::path packed = linux / ("murvo-" + processor + ".gz");
    EXPECT_EQ(sha256(fs::exists(packed) ? packed : linux / ("murvo-" + processor)), digest.get<std::string>())
        << processor;
  }
  std::string architecture = trimmed(runProgram({"uname", "-m"}).out);
  EXPECT_EQ(fs::read_symlink(linux / ("murvo-" + architecture)), "../../../bin/murvo");
  EXPECT_FALSE(fs::exists(linux / ("murvo-" + architecture + ".gz")));

  RunResult version = runProgram({(package.usr() / "bin/murvo").string(), "version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string(Brand::version) + "\n");
}

// The manual pages as man shows them: groff with every warning on finds nothing to complain of.
TEST(PackageUnpacked, ItsManualPagesFormatWithoutAWarning) {
  UnpackedPackage package;
  ASSERT_EQ(package.unpacked().status, 0) << package.unpacked().err;
  for (std::string program : {"murvo", "DunmerrowMurvo"}) {
    fs::path page = package.root() / (program + ".1");
    std::ofstream(page)
        << runProgram({"gzip", "-dc", (package.usr() / "share/man/man1" / (program + ".1.gz")).string()}).out;
    RunResult formatted = runProgram({"groff", "-man", "-Tutf8", "-ww", "-z", page.string()});
    EXPECT_EQ(formatted.status, 0) << program;
    EXPECT_EQ(formatted.err, "") << program;
  }
}

namespace {

// How much of a program's code is mapped into it when it ends (the resident part of its executable mappings, in
// kB), run with `input` as its standard input. Each page of code a run touches costs it a page fault, and the
// kernel maps up to 64 kB around the page with it.
long codeKilobytesMappedAtExit(const fs::path& program, const std::vector<std::string>& args, const fs::path& input) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  int in = open(input.c_str(), O_RDONLY | O_CLOEXEC), null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(null, 1);
    dup2(null, 2);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  close(in);
  close(null);
  int status = 0;
  waitpid(pid, &status, 0);  // stopped at its start
  ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
  const std::string path = fs::canonical(program).string();
  long kilobytes = -1;
  int passOn = 0;  // a signal the program received, handed on to it
  while (ptrace(PTRACE_CONT, pid, nullptr, passOn) == 0 && waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    passOn = status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)) ? 0 : WSTOPSIG(status);
    if (passOn != 0) continue;
    // Stopped as it ends, with its memory still in place: "start-end perms offset device inode path" heads each
    // mapping, its "Rss:" line follows.
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    bool code = false;
    kilobytes = 0;
    for (std::string line; std::getline(smaps, line);) {
      std::istringstream words(line);
      std::string first, second, offset, device, inode, file;
      words >> first >> second >> offset >> device >> inode >> file;
      if (first == "Rss:" && code) kilobytes += std::stol(second);
      else if (!first.ends_with(':')) code = second.find('x') != std::string::npos && file == path;
    }
  }
  return kilobytes;
}

}  // namespace

// The code that a hook and the status line run lies together in the packaged helper, on a few of the pages of its
// 7 MB of code; spread out, a hook touched about 30 blocks of 64 kB (2 MB) and spent most of its time on their
// page faults.
TEST(PackageUnpacked, TheHelpersHookAndStatusLineRunCodeFromAFewPages) {
  UnpackedPackage package;
  ASSERT_EQ(package.unpacked().status, 0) << package.unpacked().err;
  TempHome home;
  fs::path project = home.path() / "code/project";
  fs::create_directories(project);
  nlohmann::json hook = {{"session_id", "s-pages"}, {"hook_event_name", "Stop"}, {"cwd", project}};
  nlohmann::json statusLine = {{"session_id", "s-pages"}, {"workspace", {{"project_dir", project}}}};
  struct Case {
    std::vector<std::string> args;
    std::string input;
  };
  for (const auto& [args, input] : {Case{{"hook"}, hook.dump()}, Case{{"statusline", "--wrap"}, statusLine.dump()}}) {
    home.write("input.json", input);
    // As in a session: an earlier run has made the home's folders and records.
    std::vector<std::string> argv{(package.usr() / "bin/murvo").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(runProgram(argv, input).status, 0) << args.front();
    long kilobytes = codeKilobytesMappedAtExit(argv.front(), args, home.path() / "input.json");
    EXPECT_GT(kilobytes, 0) << args.front();
    EXPECT_LT(kilobytes, 1024) << args.front();
  }
}

TEST(PackageUnpacked, TheApplicationsSetUpInstallsThePackagedHelper) {
  UnpackedPackage package;
  ASSERT_EQ(package.unpacked().status, 0) << package.unpacked().err;
  fs::path packagedHelper = package.usr() / "bin/murvo";
  // The package's programs are stripped: its helper is told apart from the one this build made.
  ASSERT_NE(bytesOf(packagedHelper), bytesOf(helperBinary()));
  AppWorld world;
  world.useProgram(package.usr() / "bin/DunmerrowMurvo");
  fs::create_directories(world.home().path() / "code");
  world.configureRoots();
  AccessibleApp running(world);
  ASSERT_TRUE(running.desk);
  ASSERT_TRUE(running.click("push button", "Set up / Update Claude integration", settingsTitle));

  EXPECT_TRUE(eventually([] { return Installer::isInstalled(); }, 30s));
  EXPECT_EQ(HelperLauncher::target(world.home().path() / ".murvo/bin/murvo"), packagedHelper)
      << "a launcher of the packaged helper";
}

namespace {

// A throw-away root that dpkg installs packages into (`dpkg --root`), with a database of its own. The packages the
// programs need are not in it: their dependencies are not checked.
class DpkgRoot {
 public:
  DpkgRoot() {
    fs::create_directories(root() / "var/lib/dpkg/info");
    fs::create_directories(root() / "var/lib/dpkg/updates");
    std::ofstream(root() / "var/lib/dpkg/status");
  }
  fs::path root() const { return folder_.path() / "root"; }
  RunResult dpkg(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {"dpkg", "--root=" + root().string(), "--force-not-root", "--force-depends",
                                     "--log=/dev/null"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv);
  }

 private:
  TempHome folder_;
};

// The package again as a higher version whose helper is `program`.
fs::path upgradedPackage(const fs::path& folder, const std::string& program) {
  fs::path tree = folder / "tree";
  fs::create_directories(folder);
  runProgram({"dpkg-deb", "-R", packageFile().string(), tree.string()});
  std::string control = bytesOf(tree / "DEBIAN/control");
  std::string version = "Version: " + std::string(Brand::version);
  control.replace(control.find(version), version.size(), version + "+1");
  std::ofstream(tree / "DEBIAN/control", std::ios::trunc) << control;
  std::ofstream(tree / "usr/bin/murvo", std::ios::trunc) << program;
  fs::path upgraded = folder / "upgraded.deb";
  runProgram({"dpkg-deb", "--root-owner-group", "-b", tree.string(), upgraded.string()});
  return upgraded;
}

// The command Claude Code runs for the event, as the helper's set-up wrote it into the settings.
std::string hookCommandFor(const fs::path& home, const std::string& event) {
  auto settings = nlohmann::json::parse(bytesOf(home / ".claude/settings.json"));
  return settings["hooks"][event][0]["hooks"][0]["command"].get<std::string>();
}

}  // namespace

TEST(PackageInstalled, AnUpgradeReachesTheNextHookAndARemovalLeavesHooksThatDoNothing) {
  DpkgRoot system;
  RunResult installed = system.dpkg({"--install", packageFile().string()});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  fs::path helper = system.root() / "usr/bin/murvo";
  TempHome home;  // the user's home, WAYFELL_HOME for the programs run here
  home.write(".claude/settings.json", R"({"statusLine": {"type": "command", "command": "echo mine"}})");
  RunResult setUp = runProgram({helper.string(), "install", "--statusline", "--agent", "--language", "en"});
  ASSERT_EQ(setUp.status, 0) << setUp.out << setUp.err;
  auto state = nlohmann::json::parse(runProgram({helper.string(), "setup", "status"}).out, nullptr, false);
  EXPECT_EQ(state["helper"],
            (nlohmann::json{{"follows", helper.string()}, {"stale", false}, {"version", std::string(Brand::version)}}))
      << state.dump();

  // The packaged helper answers the hooks: the session's record is written.
  auto hook = [&](const std::string& event) {
    std::string input = nlohmann::json{{"session_id", "s-pkg"}, {"hook_event_name", event}, {"cwd", "/tmp"}}.dump();
    return runProgram({"/bin/sh", "-c", hookCommandFor(home.path(), event)}, input);
  };
  RunResult prompt = hook("UserPromptSubmit");
  EXPECT_EQ(prompt.status, 0) << prompt.err;
  EXPECT_TRUE(fs::exists(home.path() / ".murvo/live/s-pkg.json"));

  // An upgrade: the next hook runs the new program, without a new set-up.
  fs::path runs = home.path() / "runs";
  RunResult upgraded =
      system.dpkg({"--install", upgradedPackage(home.path() / "upgrade",
                                                "#!/bin/sh\necho \"new program: $*\" >> '" + runs.string() + "'\n")
                                    .string()});
  ASSERT_EQ(upgraded.status, 0) << upgraded.out << upgraded.err;
  EXPECT_EQ(hook("Stop").status, 0);
  EXPECT_EQ(bytesOf(runs), "new program: hook\n");

  // Removed: every hook succeeds and prints nothing but the one notice at the next session start.
  auto expectRemoved = [&](const std::string& when) {
    for (auto event : Installer::hookEvents) {
      RunResult result = hook(std::string(event));
      EXPECT_EQ(result.status, 0) << event << " " << when;
      EXPECT_EQ(result.err, "") << event << " " << when;
      if (event != "SessionStart") EXPECT_EQ(result.out, "") << event << " " << when;
      else EXPECT_NE(result.out.find("murvo uninstall"), std::string::npos) << when << ": " << result.out;
    }
    RunResult again = hook("SessionStart");
    EXPECT_EQ(again.status, 0) << when;
    EXPECT_EQ(again.out + again.err, "") << "told once " << when;
  };
  RunResult removed = system.dpkg({"--remove", "dunmerrow-murvo"});
  ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
  ASSERT_FALSE(fs::exists(helper));
  expectRemoved("after the first removal");
  EXPECT_EQ(bytesOf(runs), "new program: hook\n") << "nothing else ran";
  auto settings = nlohmann::json::parse(bytesOf(home.path() / ".claude/settings.json"));
  auto statusLine = [&] {
    return runProgram({"/bin/sh", "-c", settings["statusLine"]["command"].get<std::string>()}, "{}");
  };
  // The status line says it too, below the user's own status line from before, which keeps running.
  auto expectNoticeInStatusLine = [&](const std::string& when) {
    RunResult line = statusLine();
    EXPECT_EQ(line.status, 0) << when;
    EXPECT_EQ(firstLineOf(line.out), "mine") << when << ": " << line.out;
    EXPECT_NE(line.out.find("murvo uninstall"), std::string::npos) << when << ": " << line.out;
  };
  expectNoticeInStatusLine("after the first removal");
  EXPECT_LT(fs::file_size(home.path() / ".murvo/bin/murvo"), 4096u) << "no copy of the program is left behind";

  // Installed again, without a new set-up: the program answers the hooks and the status line again...
  installed = system.dpkg({"--install", packageFile().string()});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  fs::remove(home.path() / ".murvo/live/s-pkg.json");
  EXPECT_EQ(hook("UserPromptSubmit").status, 0);
  EXPECT_TRUE(fs::exists(home.path() / ".murvo/live/s-pkg.json")) << "answered by the program";
  for (auto event : Installer::hookEvents) EXPECT_EQ(hook(std::string(event)).status, 0) << event;
  RunResult line = statusLine();
  EXPECT_EQ(line.status, 0);
  EXPECT_EQ(firstLineOf(line.out), "mine") << line.out;
  EXPECT_EQ(line.out.find("murvo uninstall"), std::string::npos) << line.out;
  // ... and removed and purged again, the next session is told again, once.
  RunResult purged = system.dpkg({"--purge", "dunmerrow-murvo"});
  ASSERT_EQ(purged.status, 0) << purged.out << purged.err;
  expectRemoved("after the second removal");
  expectNoticeInStatusLine("after the second removal");

  // The phone link's service fails once and is not restarted: its exit status is one the unit does not restart on.
  std::string unit = bytesOf(home.path() / ".config/systemd/user/murvo-agent.service");
  RunResult agent = runProgram({(home.path() / ".murvo/bin/murvo").string(), "agent"});
  EXPECT_NE(agent.err.find("murvo uninstall"), std::string::npos) << agent.err;
  EXPECT_NE(unit.find("RestartPreventExitStatus=" + std::to_string(agent.status) + "\n"), std::string::npos)
      << "exit " << agent.status << " restarts the service:\n"
      << unit;
}
