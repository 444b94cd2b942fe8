// A package built again after a new commit or a new version names and dates itself by what its programs carry: its
// file name, its fields, its changelog, AppStream metadata and manual pages. Built from a copy of the sources as
// Package.Build builds them, so that the compiler cache that build filled serves this one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Support/BuildPaths.hpp"
#include "Support/Files.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Brand.hpp"

using namespace murvo;
using namespace murvo::test;
namespace fs = std::filesystem;

namespace {

fs::path sourceFolder() { return fs::path(fixturesFolder()).parent_path().parent_path(); }

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The sources as far as a build of the programs alone reads them, in a repository of their own.
class SourceCopy {
 public:
  SourceCopy() {
    fs::create_directories(root());
    for (const std::string& part : parts_) fs::copy(sourceFolder() / part, root() / part, fs::copy_options::recursive);
    git({"init", "-q"});
  }
  fs::path root() const { return folder_.path() / "source"; }
  // Where Package.Build builds, relative to the sources: the same place here lets the compiler cache serve it.
  fs::path build() const { return root() / fs::relative(buildFolder() + "-package", sourceFolder()); }

  // Commits everything as of `date` (seconds since 1970).
  RunResult commit(long date) const {
    std::string when = "GIT_COMMITTER_DATE=@" + std::to_string(date) + " +0000";
    std::vector<std::string> add = {"add", "-A", "--"};
    add.insert(add.end(), parts_.begin(), parts_.end());
    git(add);
    return runProgram({"env", when, "GIT_AUTHOR_DATE=@" + std::to_string(date) + " +0000", "git", "-C", root().string(),
                       "-c", "user.name=Packager", "-c", "user.email=packager@murvo.invalid", "commit", "-q",
                       "--allow-empty", "-m", "change"});
  }
  void replaceIn(const fs::path& relative, const std::string& from, const std::string& to) const {
    std::string text = bytesOf(root() / relative);
    ASSERT_NE(text.find(from), std::string::npos) << relative;
    text.replace(text.find(from), from.size(), to);
    std::ofstream(root() / relative, std::ios::trunc) << text;
  }

  // The README's command, after a configuration as scripts/build-package makes it (without the aarch64 helper).
  RunResult configure() const {
    return runProgram({"env", "CCACHE_BASEDIR=" + root().string(), "cmake", "-S", root().string(), "-B",
                       build().string(), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DMURVO_TESTS=OFF",
                       "-DMURVO_BENCH=OFF", "-DMURVO_AARCH64_HELPER=OFF"});
  }
  RunResult package() const {
    unsigned jobs = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    return runProgram({"env", "-u", "SOURCE_DATE_EPOCH", "CCACHE_BASEDIR=" + root().string(), "cmake", "--build",
                       build().string(), "--parallel", std::to_string(jobs), "--target", "package"});
  }

 private:
  void git(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {"git", "-C", root().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    runProgram(argv);
  }
  const std::vector<std::string> parts_ = {"CMakeLists.txt", "cmake", "Sources", "scripts", "third_party"};
  TempHome folder_;
};

// What a package says of itself: its fields, its documents, its helper's version and its files' dates.
struct PackageView {
  std::string version, changelog, metainfo, helperPage, applicationPage, helperVersion, listing, application;
};

PackageView look(const fs::path& deb, const fs::path& into) {
  runProgram({"dpkg-deb", "-x", deb.string(), into.string()});
  auto unzipped = [&](const std::string& file) { return runProgram({"gzip", "-dc", (into / file).string()}).out; };
  PackageView view;
  view.version = firstLine(runProgram({"dpkg-deb", "--field", deb.string(), "Version"}).out);
  view.changelog = unzipped("usr/share/doc/dunmerrow-murvo/changelog.gz");
  view.metainfo = bytesOf(into / "usr/share/metainfo/org.dunmerrow.murvo.metainfo.xml");
  view.helperPage = unzipped("usr/share/man/man1/murvo.1.gz");
  view.applicationPage = unzipped("usr/share/man/man1/DunmerrowMurvo.1.gz");
  view.helperVersion = firstLine(runProgram({(into / "usr/bin/murvo").string(), "version"}).out);
  view.listing = runProgram({"dpkg-deb", "--contents", deb.string()}, "", {"TZ=UTC"}).out;
  view.application = bytesOf(into / "usr/bin/DunmerrowMurvo");
  return view;
}

std::string architecture() { return firstLine(runProgram({"dpkg", "--print-architecture"}).out); }

fs::path debOf(const SourceCopy& copy, const std::string& version) {
  return copy.build() / ("dunmerrow-murvo_" + version + "_" + architecture() + ".deb");
}

// Every file of the listing dated `minute` ("YYYY-MM-DD HH:MM").
bool allDated(const std::string& listing, const std::string& minute) {
  std::istringstream lines(listing);
  int files = 0;
  for (std::string line; std::getline(lines, line); ++files)
    if (line.find(" " + minute + " ./") == std::string::npos) return false;
  return files > 0;
}

}  // namespace

TEST(PackageRebuilt, ANewCommitAndANewVersionReachTheNameFieldsAndDocuments) {
  const std::string version(Brand::version);
  const long firstDate = 1893553445;   // 2030-01-02 03:04:05 UTC
  const long secondDate = 1896318245;  // 2030-02-03 03:04:05 UTC
  const long thirdDate = 1899083045;   // 2030-03-07 03:04:05 UTC
  SourceCopy copy;
  ASSERT_EQ(copy.commit(firstDate).status, 0);
  RunResult configured = copy.configure();
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  RunResult built = copy.package();
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  PackageView first = look(debOf(copy, version), copy.root() / "first");
  EXPECT_EQ(first.version, version);
  EXPECT_NE(first.helperPage.find(".TH MURVO 1 \"2030-01-02\" \"murvo " + version + "\""), std::string::npos)
      << first.helperPage;
  EXPECT_TRUE(allDated(first.listing, "2030-01-02 03:04")) << first.listing;

  // A new commit only: the same version, dated anew. The application is made again, as the build number its about
  // window and feedback mail show is the count of commits; nothing else of the sources changed.
  ASSERT_EQ(copy.commit(secondDate).status, 0);
  built = copy.package();
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  PackageView second = look(debOf(copy, version), copy.root() / "second");
  EXPECT_TRUE(second.application != first.application) << "still the build number of the first commit";
  EXPECT_NE(second.helperPage.find(".TH MURVO 1 \"2030-02-03\""), std::string::npos) << second.helperPage;
  EXPECT_NE(second.applicationPage.find(".TH DUNMERROWMURVO 1 \"2030-02-03\" \"dunmerrow Murvo " + version + "\""),
            std::string::npos)
      << second.applicationPage;
  EXPECT_TRUE(allDated(second.listing, "2030-02-03 03:04")) << second.listing;

  // A new version whose changelog has no entry for it yet: the build stops and says what to add, rather than
  // package the programs under an entry of another version.
  const std::string next = version + ".1";
  copy.replaceIn("Sources/WayfellCore/Brand.cpp", "\"" + version + "\"", "\"" + next + "\"");
  built = copy.package();
  EXPECT_NE(built.status, 0) << built.out << built.err;
  EXPECT_NE(built.out.find("cmake/debian/changelog has no entry for " + next + " at its top"), std::string::npos)
      << built.out << built.err;
  EXPECT_FALSE(fs::exists(debOf(copy, next)));

  // With its changelog entry: the package of the next build carries it everywhere, and the earlier version's entry
  // stays.
  std::string entry = "dunmerrow-murvo (" + next +
                      ") stable; urgency=medium\n\n  * The next version.\n\n"
                      " -- dunmerrow Murvo <support@murvo.invalid>  Thu, 07 Mar 2030 03:04:05 +0000\n\n";
  std::string earlier = bytesOf(copy.root() / "cmake/debian/changelog");
  std::ofstream(copy.root() / "cmake/debian/changelog", std::ios::trunc) << entry << earlier;
  ASSERT_EQ(copy.commit(thirdDate).status, 0);
  built = copy.package();
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  ASSERT_TRUE(fs::exists(debOf(copy, next))) << "named by the new version";
  PackageView third = look(debOf(copy, next), copy.root() / "third");
  EXPECT_EQ(third.version, next);
  EXPECT_EQ(third.helperVersion, next);
  EXPECT_EQ(third.changelog, entry + earlier);
  EXPECT_NE(third.metainfo.find("<release version=\"" + next + "\" date=\"2030-03-07\"/>\n    <release version=\"" +
                                version + "\""),
            std::string::npos)
      << third.metainfo;
  EXPECT_NE(third.helperPage.find(".TH MURVO 1 \"2030-03-07\" \"murvo " + next + "\""), std::string::npos)
      << third.helperPage;
  EXPECT_NE(third.applicationPage.find("\"dunmerrow Murvo " + next + "\""), std::string::npos) << third.applicationPage;
  EXPECT_TRUE(allDated(third.listing, "2030-03-07 03:04")) << third.listing;
}
