/*
 * Checks how free text is split into plain, code and link segments, and how each target is classed
 * as file, folder, missing, web or command. Most tests pass a temporary project folder as the base
 * for relative targets, so the expected kind depends on what the fixture put on disk. The last
 * test turns to the cache for parsed texts and hands it made-up time points, so nothing has to
 * wait.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unordered_set>

#include "Support/TempHome.hpp"
#include "WayfellCore/TaskLinks.hpp"

using namespace murvo;
using Seg = LinkedText::Segment;
using Kind = TaskLink::Kind;

namespace {

// A project folder with a file, a sub-folder and a report.
class TaskLinksTest : public ::testing::Test {
 protected:
  // The two files and the empty folder are what separates Kind::file, Kind::folder and
  // Kind::missing below. `base_` ends without a slash, which is why the expected targets append
  // "/docs/plan.pdf" and the like.
  void SetUp() override {
    home_.write("proj/docs/plan.pdf", "x");
    home_.write("proj/notes.md", "x");
    std::filesystem::create_directories(home_.path() / "proj/src");
    base_ = (home_.path() / "proj").string();
  }
  test::TempHome home_;
  std::string base_;
};

}  // namespace

TEST_F(TaskLinksTest, TextWithoutMatchesIsOneSegment) {
  EXPECT_EQ(TaskLinkParser::compute("just words here", base_).segments,
            std::vector<Seg>{Seg::plainText("just words here")});
  EXPECT_TRUE(TaskLinkParser::compute("", base_).segments.empty());
  // 0xff cannot occur in UTF-8. It comes out as U+FFFD (ef bf bd), and the link after it is still
  // recognised, so only its label "x" remains.
  EXPECT_EQ(TaskLinkParser::compute("\xff [x](notes.md)", base_).plain(), "\xef\xbf\xbd x");
}

TEST_F(TaskLinksTest, MarkdownLinks) {
  EXPECT_EQ(TaskLinkParser::compute("see [Plan](docs/plan.pdf)!", base_).segments,
            (std::vector<Seg>{Seg::plainText("see "), Seg::linkTo({"Plan", base_ + "/docs/plan.pdf", Kind::file}),
                              Seg::plainText("!")}));
  // Blanks around the target are dropped. A written link to something that does not exist stays a
  // link, marked missing.
  EXPECT_EQ(TaskLinkParser::compute("[Gone]( gone/x.pdf )", base_).segments,
            std::vector<Seg>{Seg::linkTo({"Gone", base_ + "/gone/x.pdf", Kind::missing})});
  // With a base, a fragment is treated like a relative path, and no entry named "#section" exists
  // there.
  EXPECT_EQ(TaskLinkParser::compute("[Top](#section)", base_).segments,
            std::vector<Seg>{Seg::linkTo({"Top", base_ + "/#section", Kind::missing})});
  // The target is normalised before it is stored: "./src/../src" becomes "/src" below the base.
  EXPECT_EQ(TaskLinkParser::compute("[Src](./src/../src)", base_).segments,
            std::vector<Seg>{Seg::linkTo({"Src", base_ + "/src", Kind::folder})});
  // Reduced to the label: unknown scheme, relative target without base, fragment without base.
  EXPECT_EQ(TaskLinkParser::compute("a [FTP](ftp://x.org/f) b", base_).segments,
            std::vector<Seg>{Seg::plainText("a FTP b")});
  EXPECT_EQ(TaskLinkParser::compute("[Rel](docs/plan.pdf)", std::nullopt).segments,
            std::vector<Seg>{Seg::plainText("Rel")});
  EXPECT_EQ(TaskLinkParser::compute("[Top](#section)", std::nullopt).segments, std::vector<Seg>{Seg::plainText("Top")});
  EXPECT_EQ(TaskLinkParser::compute("[Bad](https://a b)", base_).segments, std::vector<Seg>{Seg::plainText("Bad")});
  // Percent escapes in file addresses are decoded (%2E is a dot). The path is absolute, so it
  // resolves without a base.
  EXPECT_EQ(TaskLinkParser::compute("[Enc](file://" + base_ + "/docs/plan%2Epdf)", std::nullopt).segments,
            std::vector<Seg>{Seg::linkTo({"Enc", base_ + "/docs/plan.pdf", Kind::file})});
}

TEST_F(TaskLinksTest, CodeSpans) {
  // A code span becomes a link when its text names something below the base, as `src` does;
  // otherwise it stays code.
  auto text = TaskLinkParser::compute("run `make test` in `src` or `nothing.here`", base_);
  EXPECT_EQ(text.segments, (std::vector<Seg>{Seg::plainText("run "), Seg::code("make test"), Seg::plainText(" in "),
                                             Seg::linkTo({"src", base_ + "/src", Kind::folder}), Seg::plainText(" or "),
                                             Seg::code("nothing.here")}));
  // links() also lists the remaining code spans, as commands whose label and target are both the
  // span's text.
  EXPECT_EQ(text.links(), (std::vector<TaskLink>{{"make test", "make test", Kind::command},
                                                 {"src", base_ + "/src", Kind::folder},
                                                 {"nothing.here", "nothing.here", Kind::command}}));
  EXPECT_EQ(text.plain(), "run make test in src or nothing.here");
  EXPECT_EQ(TaskLinkParser::compute("`a``b`", base_).segments, (std::vector<Seg>{Seg::code("a"), Seg::code("b")}));
}

TEST_F(TaskLinksTest, BareAddressesAndPaths) {
  EXPECT_EQ(TaskLinkParser::compute("(see https://www.example.com/docs/x).", base_).segments,
            (std::vector<Seg>{Seg::plainText("(see "),
                              Seg::linkTo({"example.com/docs", "https://www.example.com/docs/x", Kind::web}),
                              Seg::plainText(").")}));
  EXPECT_EQ(TaskLinkParser::compute("mail mailto:a@b.org", base_).links(),
            (std::vector<TaskLink>{{"mailto:a@b.org", "mailto:a@b.org", Kind::web}}));
  std::string plan = base_ + "/docs/plan.pdf";
  EXPECT_EQ(
      TaskLinkParser::compute("at " + plan + ", done", base_).segments,
      (std::vector<Seg>{Seg::plainText("at "), Seg::linkTo({"plan.pdf", plan, Kind::file}), Seg::plainText(", done")}));
  // Unlike a written link, a bare path that does not exist is left as text, and the text is not
  // split around it.
  EXPECT_EQ(TaskLinkParser::compute("/Users/nobody/missing.txt and /home/nobody/x", base_).segments,
            std::vector<Seg>{Seg::plainText("/Users/nobody/missing.txt and /home/nobody/x")});
  EXPECT_EQ(TaskLinkParser::compute("read notes.md or other.md", base_).segments,
            (std::vector<Seg>{Seg::plainText("read "), Seg::linkTo({"notes.md", base_ + "/notes.md", Kind::file}),
                              Seg::plainText(" or other.md")}));
  // Inside a word (after a letter or "/"), the path alternatives do not match.
  EXPECT_EQ(TaskLinkParser::compute("x" + plan + " a/notes.md", base_).links(), std::vector<TaskLink>{});
  // A target mentioned twice is listed once.
  EXPECT_EQ(TaskLinkParser::compute("notes.md twice: notes.md", base_).links().size(), 1u);
  // The label counts towards equality: "a" and "b" stay apart although both point to /x, and only
  // the repeated "a" is merged.
  std::unordered_set<TaskLink> set = {{"a", "/x", Kind::file}, {"b", "/x", Kind::file}, {"a", "/x", Kind::file}};
  EXPECT_EQ(set.size(), 2u);
}

TEST(TaskLinkParserWebLabel, Cases) {
  // The last two rows mark the length limit. The first label has exactly 34 characters and stays
  // whole; one more letter makes 35, so 33 are kept and the ellipsis brings it back to 34.
  const std::pair<const char*, const char*> cases[] = {
      {"https://www.github.com/org/repo", "github.com/org"},
      {"https://example.com", "example.com"},
      {"https://example.com/", "example.com"},
      {"mailto:a@b.org", "mailto:a@b.org"},
      {"not a url", "not a url"},
      {"https://a-very-long-host-name.example.com/section/page", "a-very-long-host-name.example.com…"},
      {"https://abcdefghij.example.com/abcdefghijk", "abcdefghij.example.com/abcdefghijk"},
      {"https://abcdefghij.example.com/abcdefghijkl", "abcdefghij.example.com/abcdefghij…"},
  };
  for (auto& [address, label] : cases) EXPECT_EQ(TaskLinkParser::webLabel(address), label) << address;
}

TEST_F(TaskLinksTest, PlainReading) {
  // Here the address stays whole, while the text below, which also holds a bracket and a code
  // span, gets the short label. "[x]" without a target is left as it stands.
  EXPECT_EQ(TaskLinkParser::plain("visit https://www.example.com/a/b now", base_),
            "visit https://www.example.com/a/b now");
  EXPECT_EQ(TaskLinkParser::plain("[x] https://www.example.com/a/b and `c d`", base_), "[x] example.com/a and c d");
}

TEST(ParseCache, KeepsResultsThirtySecondsAndDropsAllAboveFourHundred) {
  ParseCache cache;
  int computed = 0;
  // The returned text is the running number of the computation, so a repeated number proves a
  // cached result and a new one a fresh call.
  auto make = [&] {
    ++computed;
    return LinkedText{{Seg::plainText(std::to_string(computed))}};
  };
  auto t0 = ParseCache::Clock::time_point{} + std::chrono::hours(1000);
  EXPECT_EQ(cache.value("a", std::nullopt, make, t0).plain(), "1");
  EXPECT_EQ(cache.value("a", std::nullopt, make, t0 + std::chrono::seconds(29)).plain(), "1");
  EXPECT_EQ(cache.value("a", std::string("/b"), make, t0).plain(), "2");  // another base, another key
  // At 29 seconds the entry was still served; at exactly 30 it has expired. The new result is
  // stored with this later time.
  EXPECT_EQ(cache.value("a", std::nullopt, make, t0 + std::chrono::seconds(30)).plain(), "3");
  // Two entries exist before the loop, and k0 to k398 bring them to 401. The counter goes from 3
  // to 403, which is the text kept for k399.
  for (int i = 0; i < 400; ++i) cache.value("k" + std::to_string(i), std::nullopt, make, t0);
  // Storing the 402nd key found 401 entries and dropped them all; only the last key stayed.
  EXPECT_EQ(cache.value("k399", std::nullopt, make, t0).plain(), "403");
  // "a" was stored again at 30 seconds and would be one second old here, so the new number 404
  // shows that it was dropped, not that it expired.
  EXPECT_EQ(cache.value("a", std::nullopt, make, t0 + std::chrono::seconds(31)).plain(), "404");
}
