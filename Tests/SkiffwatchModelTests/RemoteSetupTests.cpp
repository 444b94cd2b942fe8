// The set-up's pieces: the processor from "uname -sm", the quoted install command, the builds and their digests,
// and the first step's failures with a stand-in for ssh. The whole set-up runs against a real sshd in
// RemoteServerTests.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "Base/Subprocess.hpp"
#include "Skiffwatch/Model/RemoteSetup.hpp"
#include "Support/ScopedEnv.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"

using namespace murvo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// sha256sum prints 64 hex digits and then the file name, which is cut off here.
std::string sha256(const std::string& file) { return Subprocess::run({"sha256sum", file}).out.substr(0, 64); }

// The log gathers what the set-up reports through the logger. It keeps growing over a test, so
// tests that compare it whole clear it before each case.
struct SetupTest : ::testing::Test {
  test::TempHome home;
  test::ScopedLanguage language{"en"};
  std::vector<std::string> log;
  std::function<void(const std::string&)> logger = [this](const std::string& line) { log.push_back(line); };

  // A folder with a build for x86_64 and the digest that its checksums.json gives for it.
  fs::path folder(const std::string& name, const std::string& bytes, const std::string& digest) {
    // The digest is taken as given and not worked out from the bytes, which lets a test make a
    // folder whose build does not match.
    home.write(name + "/murvo-x86_64.gz", bytes);
    home.write(name + "/checksums.json", nlohmann::json{{"x86_64", digest}}.dump());
    return home.path() / name;
  }
  std::string standInSsh(const std::string& body) {
    home.write("ssh", "#!/bin/sh\n" + body);
    fs::permissions(home.path() / "ssh", fs::perms::owner_all);
    return (home.path() / "ssh").string();
  }
};

}  // namespace

TEST(RemoteSetupPieces, TheProcessorComesFromUname) {
  // Either name is set and unsupported is empty, or name is missing and unsupported holds the text
  // to show to the user.
  struct Case {
    std::string output;
    std::optional<std::string> name;
    std::string unsupported;
  };
  // Blanks around and between the words do not count, and amd64 and arm64 are mapped to the names
  // the builds use. On Linux only the unknown processor is reported; for another system both words
  // are, since "arm64" alone would look supported.
  const std::vector<Case> cases = {
      {"Linux x86_64\n", "x86_64", ""},           {"Linux amd64", "x86_64", ""},
      {" Linux  aarch64 \n", "aarch64", ""},      {"Linux arm64", "aarch64", ""},
      {"Linux armv7l\n", std::nullopt, "armv7l"}, {"Darwin arm64\n", std::nullopt, "Darwin arm64"},
      {"Linux", std::nullopt, "Linux"},
  };
  for (const Case& c : cases) {
    auto processor = RemoteSetup::processor(c.output);
    EXPECT_EQ(processor.name, c.name) << c.output;
    EXPECT_EQ(processor.unsupported, c.unsupported) << c.output;
  }
}

TEST(RemoteSetupPieces, TheInstallCommandQuotesEveryValueForTheServersShell) {
  // The third value chooses the language: false gives "de", true gives "en". A plain word such as
  // dev is left without quotes.
  EXPECT_EQ(RemoteSetup::installCommand({"box", {}, false, "dev"}),
            R"("$HOME/.murvo/bin/murvo" install --statusline --language de --user-name dev)");
  // The name loses its outer blanks and is quoted for the inner one. In "it's" the quote is
  // closed, an escaped quote added and the quote opened again. The tilde and $(reboot) reach the
  // helper as plain text, while $HOME in the program's path stays open to the server's shell.
  EXPECT_EQ(RemoteSetup::installCommand({"box", {"~/projects", "/srv/it's here", "$(reboot)"}, true, " Anna Lena "}),
            R"("$HOME/.murvo/bin/murvo" install --statusline --language en --user-name 'Anna Lena')"
            R"( --root '~/projects' --root '/srv/it'\''s here' --root '$(reboot)')");
  EXPECT_EQ(RemoteSetup::installCommand({"box", {}, true, std::nullopt}),
            R"("$HOME/.murvo/bin/murvo" install --statusline --language en)")
      << "no configured name: none is sent";
  // What the server's shell makes of it: each value one word, unchanged.
  auto echoed =
      Subprocess::run({"sh", "-c",
                       "set -- " + RemoteSetup::installCommand({"b", {"/srv/it's $(x)"}, true, "O'Neil"}).substr(25) +
                           "; printf '%s\\n' \"$@\""});
  // The 25 characters cut off above are the quoted program path and the blank after it, so a local
  // shell sees just the arguments and prints one per line. Neither the apostrophes nor $(x) were
  // acted on.
  EXPECT_EQ(echoed.out, "install\n--statusline\n--language\nen\n--user-name\nO'Neil\n--root\n/srv/it's $(x)\n");
}

TEST_F(SetupTest, ABuildIsTakenOnlyWhenItsDigestMatches) {
  std::string good = "good build";
  // Written only so that sha256sum has a file to work on; it is in none of the build folders.
  home.write("probe", good);
  std::string digest = sha256((home.path() / "probe").string());
  SetupTools tools;
  // The good build stands last on purpose: a missing folder and a build with the wrong digest must
  // be passed over and not end the search.
  tools.buildFolders = {home.path() / "missing", folder("wrong", "tampered", digest), folder("right", good, digest)};
  auto build = RemoteSetup::linuxBinary(tools, "x86_64", logger);
  ASSERT_TRUE(build);
  EXPECT_EQ(build->bytes, good);
  EXPECT_EQ(build->digest, digest);
  // The mismatch in the folder passed over is not logged when a later folder has a good build.
  EXPECT_TRUE(log.empty());

  // Now the mismatch is all there is, so it becomes the reason. The two cases below differ from
  // it: a folder that lists no build for the processor, and no folder at all.
  tools.buildFolders = {folder("wrong", "tampered", digest)};
  EXPECT_FALSE(RemoteSetup::linuxBinary(tools, "x86_64", logger));
  EXPECT_EQ(log.back(), "\u2717 Checksum mismatch \u2013 file discarded");
  EXPECT_FALSE(RemoteSetup::linuxBinary(tools, "aarch64", logger));
  EXPECT_EQ(log.back(), "\u2717 No helper build for aarch64 in this Murvo build");
  tools.buildFolders = {home.path() / "missing"};
  EXPECT_FALSE(RemoteSetup::linuxBinary(tools, "x86_64", logger));
  EXPECT_EQ(log.back(), "\u2717 This Murvo build contains no murvo for Linux");
}

TEST_F(SetupTest, WithoutABuildToUploadTheStatusSaysWhatTheLogSays) {
  home.write("probe", "good build");
  std::string digest = sha256((home.path() / "probe").string());
  // This folder lists a build for another processor only, so it exists but has nothing for x86_64.
  home.write("arm/checksums.json", nlohmann::json{{"aarch64", digest}}.dump());
  struct Case {
    std::vector<fs::path> folders;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{home.path() / "missing"}, "\u2717 This Murvo build contains no murvo for Linux"},
      {{home.path() / "arm"}, "\u2717 No helper build for x86_64 in this Murvo build"},
      {{folder("wrong", "tampered", digest)}, "\u2717 Checksum mismatch \u2013 file discarded"},
  };
  for (const Case& c : cases) {
    log.clear();
    SetupTools tools;
    tools.buildFolders = c.folders;
    // The same answer is given to every command, which is enough because the set-up ends before it
    // has anything to upload.
    tools.sshProgram = standInSsh("echo 'Linux x86_64'\n");
    auto failure = RemoteSetup::perform(tools, {"box", {}, true, std::nullopt}, logger);
    ASSERT_TRUE(failure) << c.line;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.line);
    // The failure's text is the last log line without its leading mark, so the status and the log
    // cannot tell different stories.
    EXPECT_EQ("\u2717 " + failure->text, c.line) << "the status line";
  }
}

TEST_F(SetupTest, TheUploadIsCheckedOnTheServerBeforeItReplacesAnything) {
  home.write("murvo.gz", "");
  // A digest that the input below does not have, so the script has to refuse the upload.
  std::string script = RemoteSetup::uploadScript(std::string(64, '0'));
  home.write(".murvo/bin/murvo", "#!/bin/sh\necho old\n");
  Subprocess::Options options;
  // The build reaches the script through standard input, as it would through ssh.
  options.input = "not the build";
  // The script works below $HOME. Pointing it at the test's home keeps the real one untouched.
  options.setEnv["HOME"] = home.path().string();
  auto result = Subprocess::run({"sh", "-c", script}, options);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "Checksum mismatch on the server\n");
  // The helper that was there still stands, so a failed upload leaves the server with a working
  // version.
  EXPECT_EQ(home.read(".murvo/bin/murvo"), "#!/bin/sh\necho old\n");
  // The upload is first kept under this interim name, and the script removes it when the check
  // fails.
  EXPECT_FALSE(fs::exists(home.path() / ".murvo/bin/murvo.gz.neu"));
}

TEST_F(SetupTest, TheFirstStepsFailuresEndTheSetUpWithTheirReason) {
  struct Case {
    std::string ssh;
    std::string line;
    ServerLinkStatus::Kind kind;
  };
  const std::vector<Case> cases = {
      {"echo 'dev@box: Permission denied (publickey).' >&2; exit 255",
       "\u2717 Login rejected \u2013 check the ssh key (Terminal: ssh <target>)", ServerLinkStatus::Kind::authFailed},
      {"echo 'Darwin arm64'", "\u2717 Not supported: Darwin arm64 (Linux x86_64/aarch64 only)",
       ServerLinkStatus::Kind::problem},
      {"exec sleep 30", "\u2717 No answer from the server after 1 s", ServerLinkStatus::Kind::problem},
  };
  for (const Case& c : cases) {
    log.clear();
    SetupTools tools;
    tools.sshProgram = standInSsh(c.ssh + "\n");
    // Short enough to run out long before the sleep of 30 seconds does, and the number shows up in
    // the message as "1 s".
    tools.probeTimeout = 1s;
    auto failure = RemoteSetup::perform(tools, {"box", {}, true, std::nullopt}, logger);
    ASSERT_TRUE(failure) << c.ssh;
    EXPECT_EQ(failure->kind, c.kind);
    // The whole log is compared, so no further step may have begun after the failed one.
    EXPECT_EQ(log, (std::vector<std::string>{"Connecting to box \u2026", c.line}));
  }
}

TEST_F(SetupTest, TheBuildForTheServersProcessorIsUploaded) {
  // The bytes differ for each processor, so the uploaded file shows which build was chosen.
  const std::map<std::string, std::string> builds = {{"x86_64", "build for x86_64"}, {"aarch64", "build for aarch64"}};
  nlohmann::json checksums;
  // Both builds are offered with valid digests, which leaves the server's processor as the only
  // thing that decides between them.
  for (const auto& [processor, bytes] : builds) {
    home.write("linux/murvo-" + processor + ".gz", bytes);
    checksums[processor] = sha256((home.path() / "linux" / ("murvo-" + processor + ".gz")).string());
  }
  home.write("linux/checksums.json", checksums.dump());
  struct Case {
    std::string uname;
    std::string processor;
  };
  const std::vector<Case> cases = {
      {"Linux aarch64", "aarch64"}, {"Linux arm64", "aarch64"}, {"Linux x86_64", "x86_64"}};
  for (const Case& c : cases) {
    log.clear();
    // Otherwise the file from the case before could pass for this one's upload.
    fs::remove(home.path() / "uploaded");
    SetupTools tools;
    tools.buildFolders = {home.path() / "linux"};
    // The server's side of each step: its "uname -sm", the upload it keeps, the install.
    tools.sshProgram = standInSsh(
        "for command; do :; done\ncase \"$command\" in\n"
        "  *uname*) echo '" +
        c.uname +
        "' ;;\n"
        "  *murvo.gz.neu*) cat > '" +
        (home.path() / "uploaded").string() +
        "'; echo 0.17.0 ;;\n"
        "esac\n");
    auto failure = RemoteSetup::perform(tools, {"box", {}, true, std::nullopt}, logger);
    // gtest evaluates the streamed text only when the check fails, and then there is a failure to
    // read from.
    EXPECT_FALSE(failure) << c.uname << ": " << failure->text;
    ASSERT_GE(log.size(), 2u);
    // The log shows the name used for the builds: "Linux arm64" is reported as aarch64.
    EXPECT_EQ(log[1], "\u2713 Linux " + c.processor);
    EXPECT_EQ(home.read("uploaded"), builds.at(c.processor)) << c.uname;
  }
}

TEST(RemoteSetupPieces, BuildsComeFromMurvoLinuxDirThenFromBesideTheInstalledProgram) {
  test::ScopedEnv env;
  // Two steps up from the running program: /x/bin/tests gives /x, and the builds are expected
  // under /x/lib.
  fs::path installed = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "lib/dunmerrow-murvo/linux";
  env.set("MURVO_LINUX_DIR", std::nullopt);
  EXPECT_EQ(SetupTools::defaultBuildFolders(), std::vector<fs::path>{installed});
  // An empty variable counts as unset. Taken literally it would add an empty path to the list.
  env.set("MURVO_LINUX_DIR", "");
  EXPECT_EQ(SetupTools::defaultBuildFolders(), std::vector<fs::path>{installed});
  // The folder from the variable comes first, and the installed one stays in the list behind it.
  env.set("MURVO_LINUX_DIR", "/opt/helper-builds");
  EXPECT_EQ(SetupTools::defaultBuildFolders(), (std::vector<fs::path>{"/opt/helper-builds", installed}));
}

// An installation ships the helper for its own processor once: the folder of server builds links to the installed
// program and lists the program's digest; the set-up checks it and packs the program for the upload itself.
TEST_F(SetupTest, AnInstalledProgramIsCheckedAndPackedForTheUpload) {
  std::string program = "the installed helper's bytes";
  home.write("usr/bin/murvo", program);
  std::string digest = sha256((home.path() / "usr/bin/murvo").string());
  fs::path servers = home.path() / "usr/lib/dunmerrow-murvo/linux";
  fs::create_directories(servers);
  // The target is relative to the link's own folder: three steps up from linux lead to usr, and
  // from there to bin/murvo. The missing ".gz" in the link's name goes with a program that is not
  // packed yet.
  fs::create_symlink("../../../bin/murvo", servers / "murvo-x86_64");
  home.write("usr/lib/dunmerrow-murvo/linux/checksums.json", nlohmann::json{{"x86_64", digest}}.dump());
  SetupTools tools;
  tools.buildFolders = {servers};
  auto build = RemoteSetup::linuxBinary(tools, "x86_64", logger);
  ASSERT_TRUE(build) << (log.empty() ? "" : log.back());
  // Unpacking gives back the program byte for byte. The packed form is not compared directly, as
  // it may differ between versions of gzip.
  EXPECT_EQ(Subprocess::run({"gzip", "-dc"}, {.input = build->bytes}).out, program);
  home.write("upload.gz", build->bytes);
  // Two digests are in play. The one in checksums.json belongs to the unpacked program and is
  // checked here, while the build carries that of the packed bytes, because those are what the
  // server receives.
  EXPECT_EQ(build->digest, sha256((home.path() / "upload.gz").string())) << "the digest the server checks";

  // The link still leads to the file, but its content no longer fits the listed digest. The
  // program is therefore checked again on each call and not packed unseen.
  home.write("usr/bin/murvo", "changed after the digest was taken");
  EXPECT_FALSE(RemoteSetup::linuxBinary(tools, "x86_64", logger));
  EXPECT_EQ(log.back(), "\u2717 Checksum mismatch \u2013 file discarded");
}
