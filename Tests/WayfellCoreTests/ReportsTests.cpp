/*
 * Runs ReportStore in a temporary home and checks three things that must agree: the Markdown files
 * in a project's report folder, the HTML pages rendered beside them, and the references listed in
 * the project's status. Tests save through ReportStore, then read the files through the temporary
 * home and the list through StatusStore. Most saves pass a fixed time, so file names and list
 * order can be stated exactly.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Base/Dates.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"
#include "WayfellCore/Reports.hpp"
#include "WayfellCore/Stores.hpp"

using namespace murvo;
namespace fs = std::filesystem;

namespace {

class ReportsTest : public ::testing::Test {
 protected:
  // Dereferences the loaded status unchecked, so call it only once a save has created one.
  // Removing the last report keeps the status, with an empty list.
  std::vector<ReportRef> references() const { return StatusStore::load(project_)->reports; }

  test::TempHome home_;
  test::ScopedLanguage language_{"en"};
  ProjectRef project_{"shop", "/work/shop"};
  // Built from local clock fields because file names carry local time: 12:34:56 gives "123456" in
  // whatever zone the test runs.
  Date t0 = Dates::fromLocalTime(2025, 1, 31, 12, 34, 56);
};

}  // namespace

// The file name is the timestamp plus the title with spaces, punctuation and umlauts each turned
// into "_": "ö" gives one, " & " gives three. It is cut after 40 characters, here inside
// "Quartalszahlen", while the reference keeps the whole title. An empty title becomes "_".
TEST_F(ReportsTest, SaveNamesTheFileAndPutsTheReferenceFirst) {
  auto first = ReportStore::save(project_, "Löhne & Gehälter: Analyse der Quartalszahlen 2024", "# Hi\n", t0);
  EXPECT_EQ(first.file,
            (ReportStore::dir(project_) / "20250131-123456-L_hne___Geh_lter__Analyse_der_Quartalsza.md").string());
  EXPECT_EQ(first.title, "Löhne & Gehälter: Analyse der Quartalszahlen 2024");
  EXPECT_EQ(home_.read(fs::relative(first.file, home_.path())), "# Hi\n");
  auto empty = ReportStore::save(project_, "", "x", t0 + std::chrono::seconds(1));
  EXPECT_EQ(fs::path(empty.file).filename(), "20250131-123457-_.md");
  EXPECT_EQ(references(), (std::vector<ReportRef>{empty, first}));
  EXPECT_EQ(StatusStore::load(project_)->updatedAt, t0 + std::chrono::seconds(1));
}

// A taken name gets a counter starting at 2, so no report overwrites another of the same second.
// Removing b must leave its neighbours' files and their newest-first order alone.
TEST_F(ReportsTest, SameTitleInTheSameSecondGetsDistinctFiles) {
  auto a = ReportStore::save(project_, "Plan", "one", t0);
  auto b = ReportStore::save(project_, "Plan", "two", t0);
  auto c = ReportStore::save(project_, "Plan", "three", t0);
  EXPECT_EQ(fs::path(b.file).filename(), "20250131-123456-Plan-2.md");
  EXPECT_EQ(fs::path(c.file).filename(), "20250131-123456-Plan-3.md");
  EXPECT_EQ(home_.read(fs::relative(a.file, home_.path())), "one");
  ReportStore::remove(project_, b);
  EXPECT_TRUE(fs::exists(a.file));
  EXPECT_FALSE(fs::exists(b.file));
  EXPECT_EQ(references(), (std::vector<ReportRef>{c, a}));
}

TEST_F(ReportsTest, EleventhReportDropsTheOldestFiles) {
  std::vector<ReportRef> saved;
  for (int i = 0; i < 11; ++i) {
    saved.push_back(ReportStore::save(project_, "R" + std::to_string(i), "text", t0 + std::chrono::seconds(i)));
    // Only R0 gets a page, since R0 is the one the eleventh save pushes out; trimming has to
    // delete its .html along with its .md.
    if (i == 0) {
      ASSERT_TRUE(ReportStore::html(saved[0], project_));
    }
  }
  EXPECT_FALSE(fs::exists(saved[0].file));
  EXPECT_FALSE(fs::exists(fs::path(saved[0].file).replace_extension(".html")));
  auto refs = references();
  ASSERT_EQ(refs.size(), 10u);
  EXPECT_EQ(refs.front(), saved[10]);
  EXPECT_EQ(refs.back(), saved[1]);
}

TEST_F(ReportsTest, TrimmingKeepsFilesThatAKeptReferenceNames) {
  auto first = ReportStore::save(project_, "Shared", "text", t0);
  auto status = *StatusStore::load(project_);
  // Nine copies plus the original make ten references to one file. Saving "New" makes eleven and
  // drops the last, which is the original, but the copies still name the file, so it must stay.
  for (int i = 0; i < 9; ++i) status.reports.insert(status.reports.begin(), ReportRef{"copy", t0, first.file});
  StatusStore::save(status);
  ReportStore::save(project_, "New", "text", t0 + std::chrono::seconds(1));
  EXPECT_EQ(references().size(), 10u);
  EXPECT_TRUE(fs::exists(first.file));
}

TEST_F(ReportsTest, RemoveAndForeignFiles) {
  auto report = ReportStore::save(project_, "Gone", "text", t0);
  // With the Markdown already gone, remove must still take the reference off the list.
  fs::remove(report.file);
  ReportStore::remove(project_, report);
  EXPECT_TRUE(references().empty());

  // A reference that is not in the status: its files go, the list stays.
  auto kept = ReportStore::save(project_, "Kept", "text", t0);
  auto stray = ReportRef{"Stray", t0, (ReportStore::dir(project_) / "stray.md").string()};
  home_.write(fs::relative(stray.file, home_.path()), "x");
  // Taken before the removal to show that a reference the list does not hold leaves the status
  // unstamped.
  auto before = StatusStore::load(project_)->updatedAt;
  ReportStore::remove(project_, stray);
  EXPECT_FALSE(fs::exists(stray.file));
  EXPECT_EQ(references(), std::vector<ReportRef>{kept});
  EXPECT_EQ(StatusStore::load(project_)->updatedAt, before);

  // Files outside the report folder, or not Markdown, are never touched.
  home_.write("precious.md", "keep me");
  home_.write(".murvo/reports/" + project_.key() + "/notes.txt", "keep me too");
  // The second path starts inside the report folder and climbs out: three ".." from
  // .murvo/reports/<key> lead back to the home folder. A check on the path's beginning alone would
  // let it through.
  for (auto& file : {(home_.path() / "precious.md").string(),
                     (ReportStore::dir(project_) / "../" / project_.key() / "../../../precious.md").string(),
                     (ReportStore::dir(project_) / "notes.txt").string()}) {
    ReportRef foreign{"Foreign", t0, file};
    EXPECT_EQ(ReportStore::html(foreign, project_), std::nullopt) << file;
    ReportStore::remove(project_, foreign);
    EXPECT_TRUE(fs::exists(file)) << file;
  }
  EXPECT_FALSE(fs::exists(home_.path() / "precious.html"));
}

TEST_F(ReportsTest, HtmlRendersBesideTheMarkdown) {
  auto report = ReportStore::save(project_, "A < B", "# Title\n\nSome *text*.", t0);
  auto page = ReportStore::html(report, project_);
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, fs::path(report.file).replace_extension(".html"));
  std::string html = home_.read(fs::relative(*page, home_.path()));
  EXPECT_NE(html.find("<header>dunmerrow Murvo · shop</header><h1>A &lt; B</h1>\n<h1>Title</h1>\n<p>Some "
                      "<em>text</em>.</p>\n</body></html>"),
            std::string::npos);
  // The page rendered above is still on disk, yet without its Markdown source html must return
  // nothing.
  fs::remove(report.file);
  EXPECT_EQ(ReportStore::html(report, project_), std::nullopt);

  // A Markdown file that is not UTF-8 is not readable as text: nothing is opened and nothing written.
  auto garbled = ReportStore::save(project_, "bytes", "caf\xe9 \xff", t0);
  auto garbledPage = fs::path(garbled.file).replace_extension(".html");
  EXPECT_EQ(ReportStore::html(garbled, project_), std::nullopt);
  EXPECT_FALSE(fs::exists(garbledPage));
}
