// The Debian package that Package.Build made beside this build: lintian finds no error in it, its fields name the
// project's version and what the programs need, and unpacked into a throw-away root its helper runs and its
// application's set-up installs the packaged helper, with the server helpers where the application looks for them.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST(PackageFile, LintianFindsNoError) {
  ASSERT_TRUE(fs::exists(packageFile())) << packageFile();
  RunResult result = runProgram({"lintian", "--fail-on", "error", packageFile().string()});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
}

TEST(PackageFile, NamesTheProjectsVersionItsMaintainerAndWhatTheProgramsNeed) {
  ASSERT_TRUE(fs::exists(packageFile())) << packageFile();
  EXPECT_EQ(field("Package"), "dunmerrow-murvo");
  EXPECT_EQ(field("Version"), Brand::version);
  EXPECT_EQ(field("Maintainer"), std::string(Brand::name) + " <" + std::string(Brand::supportMail) + ">");
  EXPECT_EQ(field("Homepage"), Brand::website);
  std::string depends = field("Depends");
  std::set<std::string> needed = packageNames(depends);
  for (std::string package : {"tmux", "libc6", "libqt6widgets6", "libqt6dbus6", "libxcb1", "libicu72"})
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
        "share/doc/dunmerrow-murvo/copyright", "share/doc/dunmerrow-murvo/changelog.gz"})
    EXPECT_TRUE(fs::is_regular_file(package.usr() / file)) << file;
  EXPECT_NE(bytesOf(package.usr() / "share/doc/dunmerrow-murvo/copyright").find("Files: third_party/simdjson/*"),
            std::string::npos);

  // The server helpers, each listed with its digest, where the application looks: beside its own folder.
  fs::path linux = package.usr() / "share/dunmerrow-murvo/linux";
  auto checksums = nlohmann::json::parse(bytesOf(linux / "checksums.json"), nullptr, false);
  ASSERT_TRUE(checksums.is_object()) << bytesOf(linux / "checksums.json");
  EXPECT_TRUE(checksums.contains("x86_64"));
  std::vector<std::string> packed;
  for (const auto& entry : fs::directory_iterator(linux))
    if (entry.path().extension() == ".gz") packed.push_back(entry.path().filename().string());
  EXPECT_EQ(packed.size(), checksums.size()) << "only the builds checksums.json lists";
  for (const auto& [processor, digest] : checksums.items())
    EXPECT_EQ(sha256(linux / ("murvo-" + processor + ".gz")), digest.get<std::string>()) << processor;

  RunResult version = runProgram({(package.usr() / "bin/murvo").string(), "version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string(Brand::version) + "\n");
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
  ASSERT_TRUE(running.click("push button", "Set up / Update", settingsTitle));

  EXPECT_TRUE(eventually([] { return Installer::isInstalled(); }, 30s));
  EXPECT_EQ(bytesOf(world.home().path() / ".murvo/bin/murvo"), bytesOf(packagedHelper)) << "the packaged helper";
}
