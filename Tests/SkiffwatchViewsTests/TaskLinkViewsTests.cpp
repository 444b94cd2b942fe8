// Links in status texts: copy links, what a click may open or copies, the chip row and its chips, and the
// linked text over the real clipboard.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

#include "Base/Text.hpp"
#include "RecordingWorkspace.hpp"
#include "Skiffwatch/Views/WorkItems/TaskLinkViews.hpp"
#include "Support/EventLoop.hpp"
#include "Support/ScopedLanguage.hpp"
#include "Support/TempHome.hpp"
#include "Support/ViewSnapshot.hpp"

using namespace murvo;
namespace fs = std::filesystem;
using Outcome = TaskLinkActions::Outcome;
using test::RecordedCall;
using test::RecordingWorkspace;

namespace {

// A project folder with a plain file, a program, a folder and a link out of the project.
class LinkProject : public ::testing::Test {
 protected:
  // Builds the tree that the link rules are tried on. Creating docs also creates the project
  // folder above it. The program differs from the plain file by its owner execute bit, and
  // secret.txt lies beside the code folder, outside the project.
  void SetUp() override {
    fs::create_directories(project / "docs");
    std::ofstream(project / "docs/plan.md") << "plan";
    std::ofstream(project / "run.sh") << "#!/bin/sh\n";
    fs::permissions(project / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
    std::ofstream(home.path() / "secret.txt") << "outside";
    // The link's own path lies inside the project while its target does not, so a check that only
    // compares path prefixes would let it open.
    fs::create_symlink(home.path() / "secret.txt", project / "escape.txt");
  }
  std::string path(const std::string& relative) const { return (project / relative).string(); }

  // The order of these members matters: project is built from home's path and base from project,
  // and members are initialised in the order they are declared.
  test::TempHome home;
  fs::path project = home.path() / "code" / "web";
  std::optional<std::string> base = project.string();
};

TEST(CopyLinks, EveryTextComesBackExactlyAndDoubleSlashMakesNoLink) {
  // The samples hold characters with a meaning in URLs (percent, question mark, hash, colon, at
  // sign), non-ASCII letters, a single leading slash, and the empty text, which has to decode to
  // an empty string and not to nullopt.
  for (std::string text :
       {"make test", "50% done? #3", "git log --format='%h %s'", "Grüße an /tmp/ä b", "a/b:c@d", "/only/slashes", ""}) {
    auto link = TaskLinkActions::copyLink(text);
    ASSERT_TRUE(link) << text;
    EXPECT_TRUE(link->starts_with("wayfell-copy:")) << *link;
    // The prefix is 13 characters long, so the search starts at the first character of the encoded
    // text. A bare question mark or hash there would begin a query or fragment and cut the text
    // short.
    EXPECT_EQ(link->find_first_of(" ?#", 13), std::string::npos) << *link;
    EXPECT_EQ(TaskLinkActions::decodeCopyLink(*link), text);
  }
  // Behind the scheme, two leading slashes would read as the start of a host name, so such a text
  // gets no link at all.
  EXPECT_EQ(TaskLinkActions::copyLink("//server/share"), std::nullopt);
}

TEST(CopyLinks, ALinkThatCannotBeDecodedCopiesNothing) {
  // In order: an escape that is not hexadecimal, one cut off at the end, a lone first byte of a
  // two-byte UTF-8 character, a query, a fragment, a host, and a scheme that is not in lower case.
  // Each gives nullopt, not a partly decoded text.
  for (std::string bad : {"wayfell-copy:%zz", "wayfell-copy:abc%", "wayfell-copy:%C3", "wayfell-copy:a?b",
                          "wayfell-copy:a#b", "wayfell-copy://host/x", "Wayfell-Copy:x"}) {
    EXPECT_EQ(TaskLinkActions::decodeCopyLink(bad), std::nullopt) << bad;
  }
  // A copy link that fails to decode gives the empty outcome; it does not fall back to copying the
  // raw URL, as other refused schemes do.
  EXPECT_EQ(TaskLinkActions::forUrl("wayfell-copy:%zz", std::nullopt), Outcome{});
  EXPECT_EQ(TaskLinkActions::forUrl("wayfell-copy:make%20test", std::nullopt),
            (Outcome{Outcome::Kind::copy, "make test"}));
}

// Whatever may not open is copied instead. An unknown scheme copies the whole URL, while a file
// URL copies the bare path. For escape.txt that is the path of the link, not of the file it points
// to, and a file that does not exist is copied too.
TEST_F(LinkProject, OnlyWebAndMailAndPlainFilesInsideTheProjectOpen) {
  struct Case {
    std::string url;
    Outcome outcome;
  };
  std::string secret = (home.path() / "secret.txt").string();
  for (const Case& c : std::vector<Case>{
           {"https://example.com/a?b=1", {Outcome::Kind::open, "https://example.com/a?b=1"}},
           {"mailto:team@example.com", {Outcome::Kind::open, "mailto:team@example.com"}},
           {"javascript:alert(1)", {Outcome::Kind::copy, "javascript:alert(1)"}},
           {"ssh://host", {Outcome::Kind::copy, "ssh://host"}},
           {"file://" + path("docs/plan.md"), {Outcome::Kind::open, path("docs/plan.md")}},
           {"file://" + path("docs"), {Outcome::Kind::open, path("docs")}},
           {"file://" + path("run.sh"), {Outcome::Kind::copy, path("run.sh")}},
           {"file://" + path("escape.txt"), {Outcome::Kind::copy, path("escape.txt")}},
           {"file://" + secret, {Outcome::Kind::copy, secret}},
           {"file://" + path("gone.md"), {Outcome::Kind::copy, path("gone.md")}},
       }) {
    EXPECT_EQ(TaskLinkActions::forUrl(c.url, base), c.outcome) << c.url;
  }
  // Without a project nothing local opens.
  EXPECT_EQ(TaskLinkActions::forUrl("file://" + path("docs/plan.md"), std::nullopt).kind, Outcome::Kind::copy);
}

TEST_F(LinkProject, ChipsOpenCopyOrFindTheNearestFolder) {
  using Kind = TaskLink::Kind;
  // A chip goes by the kind of its link: a file follows the same rules as a file URL, so the plan
  // opens and the program is copied, while a command is copied as it stands.
  EXPECT_EQ(TaskLinkActions::forLink({"plan", path("docs/plan.md"), Kind::file}, base),
            (Outcome{Outcome::Kind::open, path("docs/plan.md")}));
  EXPECT_EQ(TaskLinkActions::forLink({"run", path("run.sh"), Kind::file}, base).kind, Outcome::Kind::copy);
  EXPECT_EQ(TaskLinkActions::forLink({"x", "make test", Kind::command}, base),
            (Outcome{Outcome::Kind::copy, "make test"}));
  // A web link whose target is no URL does nothing; it is not even copied.
  EXPECT_EQ(TaskLinkActions::forLink({"x", "not a url", Kind::web}, base), Outcome{});
  // Two levels below the only existing folder: that folder opens.
  EXPECT_EQ(TaskLinkActions::forLink({"n", path("docs/new/deeper/file.md"), Kind::missing}, base),
            (Outcome{Outcome::Kind::open, path("docs")}));
  // Nothing of the path exists below the root: the root is the nearest folder, and it lies outside the project.
  EXPECT_EQ(TaskLinkActions::nearestFolder("/no-such-root-h19/a/b.md"), "/");
  EXPECT_EQ(TaskLinkActions::forLink({"n", "/no-such-root-h19/a/b.md", Kind::missing}, base),
            (Outcome{Outcome::Kind::copy, "/no-such-root-h19/a/b.md"}));
  // A relative path has no root to climb to, so the search ends without a folder and the chip does
  // nothing.
  EXPECT_EQ(TaskLinkActions::nearestFolder("gone/child.md"), std::nullopt);
  EXPECT_EQ(TaskLinkActions::forLink({"n", "gone/child.md", Kind::missing}, base), Outcome{});
}

TEST(ChipLinks, HintFirstWaitingWithoutCommandsEachOnceAtMostSix) {
  EXPECT_TRUE(chipLinks(std::nullopt, std::nullopt, std::nullopt).empty());
  // The hint gives the command and the a.example link. From the waiting text, deploy is dropped
  // because it is a command and a.example because it is already listed, which leaves b.example as
  // the third.
  auto links =
      chipLinks(std::string("Run `make test` and read https://a.example/x"),
                std::string("Waiting for `deploy` and https://a.example/x, https://b.example/y"), std::nullopt);
  ASSERT_EQ(links.size(), 3u);
  // An id joins the kind and the target with a bar.
  EXPECT_EQ(links[0].id(), "command|make test");
  EXPECT_EQ(links[1].id(), "web|https://a.example/x");
  EXPECT_EQ(links[2].id(), "web|https://b.example/y");

  // Seven links are offered and the chips stop at site6, so the limit drops links from the end and
  // keeps the order of the text.
  std::string many;
  for (int i = 1; i <= 7; ++i) many += "https://site" + std::to_string(i) + ".example/ ";
  auto six = chipLinks(many, std::nullopt, std::nullopt);
  ASSERT_EQ(six.size(), maxChips);
  EXPECT_EQ(six.back().target, "https://site6.example/");
}

TEST(ChipLook, LongCommandsShowTheirEndAndEachKindItsIconColourHelpAndMenu) {
  test::ScopedLanguage german("de");
  // The two-byte letter makes this 31 bytes long, so a limit counted in bytes would already
  // shorten it.
  std::string thirty = "äbcdefghijklmnopqrstuvwxyz1234";  // 30 characters, one of them two bytes
  EXPECT_EQ(chipLabel({thirty, thirty, TaskLink::Kind::command}), thirty);
  std::string longer = thirty + "5";
  // At 31 characters the label becomes the ellipsis and the last 28 characters, here from the
  // letter d up to the final 5. Those are all ASCII, so cutting the expected text by bytes splits
  // no character.
  EXPECT_EQ(chipLabel({longer, longer, TaskLink::Kind::command}), "\u2026" + longer.substr(longer.size() - 28));
  // Only the command is shortened at this length; the file label stays whole.
  EXPECT_EQ(chipLabel({longer, longer, TaskLink::Kind::file}), longer);

  ChipLook command = chipLook({"make", "make test", TaskLink::Kind::command});
  EXPECT_EQ(command.symbol, "doc.on.doc");
  EXPECT_EQ(command.help, "Klick kopiert: make test");
  EXPECT_TRUE(command.monospaced);
  ChipLook missing = chipLook({"x", "/a/x", TaskLink::Kind::missing});
  // The look names a member of Theme, not a finished colour value, so the comparison is with the
  // member's address.
  EXPECT_EQ(missing.color, &Theme::fg3);
  EXPECT_EQ(missing.help, "Nicht gefunden: /a/x");
  EXPECT_EQ(chipLook({"a", "https://a", TaskLink::Kind::web}).color, &Theme::link);

  std::vector<std::string> titles;
  for (const auto& entry : chipMenu(TaskLink::Kind::file)) titles.push_back(entry.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Öffnen", "Im Dateimanager zeigen", "Pfad kopieren"}));
  EXPECT_EQ(chipMenu(TaskLink::Kind::missing).size(), 1u);
  // The flash is a property of the menu entry: copying a command shows it, the second entry of a
  // web link does not.
  EXPECT_TRUE(chipMenu(TaskLink::Kind::command).front().flashes);
  EXPECT_FALSE(chipMenu(TaskLink::Kind::web)[1].flashes);
}

TEST(LinkedTextHtml, PlainTextIsEscapedCodeIsACopyLinkUnlessItBeginsWithTwoSlashes) {
  const Theme& t = Theme::light();
  std::string plain = linkedTextHtml(TaskLinkParser::parse("a <b>bold</b> & \"q\"", std::nullopt), 12, t);
  EXPECT_EQ(plain.find("<b>"), std::string::npos);
  // Markup in a status has to arrive as visible text, since the result is shown as rich text and
  // an unescaped tag would take effect.
  EXPECT_NE(plain.find("&lt;b&gt;bold&lt;/b&gt; &amp; &quot;q&quot;"), std::string::npos);
  EXPECT_EQ(plain.find("href"), std::string::npos);

  std::string code = linkedTextHtml(TaskLinkParser::parse("run `make \"all\"` now", std::nullopt), 12, t);
  // The quotation marks are percent-encoded in the link, otherwise the first one would end the
  // href attribute.
  EXPECT_NE(code.find("href=\"wayfell-copy:make%20%22all%22\""), std::string::npos) << code;
  EXPECT_NE(code.find("11.5px"), std::string::npos);
  std::string slashes = linkedTextHtml(TaskLinkParser::parse("see `//share/x`", std::nullopt), 12, t);
  // No copy link can be made for this span, so it appears as code without a link and its text is
  // kept.
  EXPECT_EQ(slashes.find("href"), std::string::npos);
  EXPECT_NE(slashes.find("//share/x"), std::string::npos);
}

TEST(LinkedTextHtml, ControlAndBidirectionalCharactersOfAStatusAreNotShown) {
  std::string html = linkedTextHtml(
      TaskLinkParser::parse("Waiting for \u202Eeiv\u202C\x1b]0;title\x07 review\r and `rm \u2066x`", std::nullopt), 12,
      Theme::light());
  // The whole HTML is searched, so the character inside the code span has to be gone as well as
  // those in the plain text.
  for (std::string hidden : {"\u202E", "\u202C", "\u2066", "\x1b", "\x07", "\r"})
    EXPECT_EQ(html.find(hidden), std::string::npos) << html;
  // Only the control characters themselves go; the printable rest of the terminal sequence,
  // "]0;title", stays in the text.
  EXPECT_NE(html.find("Waiting for eiv]0;title review and "), std::string::npos) << html;
}

TEST(LinkedTextView, ACodeSpanClickPutsItsExactTextOnTheClipboard) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  std::string code = "grep -n '50% ?#' ~/ä b.txt";
  LinkedTextView view("Try `" + code + "` first", std::nullopt, 12);
  // The click is simulated by handing the view the link that its code span carries, which tests
  // decoding and copying without having to hit the span with the mouse.
  view.activate(QString::fromStdString(*TaskLinkActions::copyLink(code)));
  EXPECT_EQ(clipboard->text().toStdString(), code);
  // A known text goes in first, so that a broken link which cleared or overwrote the clipboard
  // would be noticed.
  clipboard->setText("before");
  view.activate("wayfell-copy:%zz");
  EXPECT_EQ(clipboard->text(), "before");
}

TEST(LinkedTextView, AnEmptyLineKeepsNoTextDocumentAndATextShowsItsLinksAgain) {
  LinkedTextView view({}, std::nullopt, 12);
  view.setLineLimit(2);
  view.resize(300, 40);
  // The documents are counted as child objects of the view, which shows whether it holds one at
  // all.
  auto documents = [&] { return view.findChildren<QTextDocument*>().size(); };
  EXPECT_EQ(documents(), 0);
  view.setText("See https://example.org/docs first", std::nullopt);
  EXPECT_EQ(documents(), 1);
  EXPECT_TRUE(view.text().contains("href=")) << view.text().toStdString();
  // The shown text leaves out the scheme of a bare URL, while the link itself remains in the HTML.
  EXPECT_EQ(view.shownText().toStdString(), "See example.org/docs first");
  view.setText({}, std::nullopt);
  // Resizing lays the text out again, and with nothing to show even that must not bring a document
  // back.
  view.resize(280, 40);
  EXPECT_EQ(documents(), 0);
  EXPECT_EQ(view.text(), "");
}

// The longest cut with "…" that fits, found by halving the range of all lengths (whatever the view's search does,
// it has to arrive at this).
QString halvedCut(const LinkedTextView& view, int width) {
  const LinkedText parsed = TaskLinkParser::parse(view.source(), std::nullopt);
  auto html = [&](const LinkedText& text) {
    return QString::fromStdString(linkedTextHtml(text, 12, Theme::of(&view)));
  };
  // The limit is dereferenced without a check, so the view needs a line limit before halvedCut is
  // called.
  auto fits = [&](const QString& shown) {
    return lineCount(*laidOutRichText(shown, view.font(), width)) <= *view.lineLimit();
  };
  if (fits(html(parsed))) return html(parsed);
  // Between rounds, fitting is a length taken to fit and tooMany one that does not. Length 0 is
  // never measured, so it is the answer when not even one character fits. With 10 characters the
  // first try is 5; if that fits, the next is 7. The halving relies on every shorter cut fitting
  // whenever a longer one does.
  std::size_t fitting = 0, tooMany = Text::length(parsed.plain());
  while (tooMany - fitting > 1) {
    std::size_t middle = fitting + (tooMany - fitting) / 2;
    (fits(html(shownPrefix(parsed, middle, "\u2026"))) ? fitting : tooMany) = middle;
  }
  return html(shownPrefix(parsed, fitting, "\u2026"));
}

TEST(LinkedTextView, ALineLimitCutsTheLongestFittingTextAndTheHeightIsThatOfTheTextShown) {
  // The texts vary where a cut may fall: inside a link or code span, in a word without a break,
  // among emoji made of several code points, at line breaks, and between single letters. Six
  // texts, three limits and five widths make 90 combinations.
  const std::vector<std::string> texts = {
      "Read [the guide](https://example.com/guide) and run `make test` before the release of the streaming importer "
      "for the large customer files",
      "short",
      "Supercalifragilisticexpialidocious-and-then-some-more-without-any-space-to-break-at-all-until-here and more",
      "Größe ändern: Überprüfe die Maße 👩‍👩‍👧 und 🇩🇪 der Fenster, "
      "dann `cmake --build build -j4` und https://example.org/a/very/long/path/to/a/page.html lesen",
      "First line\nsecond line that goes on for a while\nthird\nfourth line with words",
      "a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j k l m n o p q r s t u v w x y z",
  };
  for (const std::string& text : texts) {
    for (int limit : {1, 2, 3}) {
      LinkedTextView view(text, std::nullopt, 12);
      view.setLineLimit(limit);
      view.show();
      for (int width : {40, 90, 157, 260, 600}) {
        // A layout asks for the height at a width before the view has it, and again once it has.
        const int askedBefore = view.heightForWidth(width);
        view.resize(width, 200);
        SCOPED_TRACE(text + " in " + std::to_string(limit) + " lines of " + std::to_string(width));
        // The text is laid out in the width inside the margins, so the expected cut has to be
        // measured there and not at the full widget width.
        const int inner = view.contentsRect().width();
        const QString expected = halvedCut(view, inner);
        EXPECT_EQ(view.text().toStdString(), expected.toStdString());
        QMargins margins = view.contentsMargins();
        // Layout heights are fractional and widget heights whole, so the expected height is
        // rounded up; rounding down could clip the last line.
        const int expectedHeight = qCeil(laidOutRichText(expected, view.font(), inner)->size().height());
        // The height asked before the resize has to match too, so heightForWidth must work from
        // the width it is given and not from the cut currently shown.
        EXPECT_EQ(askedBefore - margins.top() - margins.bottom(), expectedHeight);
        EXPECT_EQ(view.heightForWidth(width) - margins.top() - margins.bottom(), expectedHeight);
      }
    }
  }
}

// A view is cut to its lines once it has its size; one given its text before that is cut when it is first shown.
TEST(LinkedTextView, AViewGivenItsTextBeforeItsSizeIsCutWhenShown) {
  LinkedTextView view("a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j", std::nullopt, 12);
  view.setLineLimit(1);
  view.resize(120, 40);
  view.show();
  EXPECT_EQ(view.text().toStdString(), halvedCut(view, view.contentsRect().width()).toStdString());
  // The ellipsis proves that the text really was too long for the line; an uncut text would make
  // the comparison above say little.
  EXPECT_TRUE(view.shownText().endsWith(QChar(0x2026))) << view.shownText().toStdString();
}

TEST(LinkChip, ACommandChipCopiesTheWholeTextAndItsFlashEndsAfterTheFirstClick) {
  test::ScopedLanguage english("en");
  RecordingWorkspace desk;
  std::string command = "cmake --build build/test --target SkiffwatchViewsTests -j4";
  // The desk records the calls in place of the real desktop, and it is declared before the chip
  // because the chip may use it as long as it lives.
  LinkChip chip({command, command, TaskLink::Kind::command}, std::nullopt, nullptr, desk);
  chip.resize(chip.sizeHint());
  // The label ends in "get SkiffwatchViewsTests -j4", its last 28 characters, while the click
  // below has to copy the command in full.
  EXPECT_EQ(chip.text().toStdString(), chipLabel({command, command, TaskLink::Kind::command}));
  EXPECT_LE(chip.sizeHint().width(), LinkChip::maxWidth);
  QElapsedTimer sinceFirst;
  // The clock starts before the click, so the time it shows is never less than the age of the
  // flash.
  sinceFirst.start();
  QTest::mouseClick(&chip, Qt::LeftButton);
  EXPECT_EQ(desk.calls, (std::vector<RecordedCall>{{"copy", command}}));
  EXPECT_TRUE(chip.copied());
  // The user clicks again half way through the flash.
  test::runEventsUntil([&] { return sinceFirst.elapsed() >= LinkChip::flashMs / 2; }, std::chrono::seconds(30));
  // On a slow machine the flash could be over by now; the second click would then start a new one
  // and the measurement below would mean nothing.
  ASSERT_TRUE(chip.copied()) << "the flash ended within " << sinceFirst.elapsed() << " ms";
  QElapsedTimer sinceSecond;
  // Started before the click as well, so a flash restarted by it would measure at least flashMs
  // and fail the last check.
  sinceSecond.start();
  QTest::mouseClick(&chip, Qt::LeftButton);
  ASSERT_TRUE(test::runEventsUntil([&] { return !chip.copied(); }, std::chrono::seconds(30)));
  // Ended with the first click's flash, half a flash before a flash from the second click would have.
  EXPECT_LT(sinceSecond.elapsed(), LinkChip::flashMs) << "the second click lengthened the flash";
}

TEST_F(LinkProject, ChipMenusActThroughTheDesktop) {
  RecordingWorkspace desk;
  LinkChip file({"plan", path("docs/plan.md"), TaskLink::Kind::file}, base, nullptr, desk);
  // The menu is made without a parent, so the pointer here has to delete it.
  std::unique_ptr<QMenu> menu(file.makeMenu(nullptr));
  ASSERT_EQ(menu->actions().size(), 3);
  // Triggering the entries in order makes the recorded calls show both what each one does and how
  // the menu is arranged.
  for (QAction* action : menu->actions()) action->trigger();
  EXPECT_EQ(desk.calls,
            (std::vector<RecordedCall>{
                {"open", path("docs/plan.md")}, {"reveal", path("docs/plan.md")}, {"copy", path("docs/plan.md")}}));
  // Copying the path from a file chip's menu does not start the flash that a click on a command
  // chip does.
  EXPECT_FALSE(file.copied());
}

TEST(TaskLinkChips, KeepsItsChipsWhileTheLinksStayAndTakesNoSpaceWithout) {
  TaskLinkChips row;
  std::vector<TaskLink> links = chipLinks(std::string("`a` `b` https://x.example/"), std::nullopt, std::nullopt);
  row.setLinks(links, std::nullopt);
  // This is a copy of the list, so the comparison after the second setLinks shows that the same
  // chips are still there and were not rebuilt.
  auto first = row.chips();
  ASSERT_EQ(first.size(), 3u);
  row.setLinks(links, std::nullopt);
  EXPECT_EQ(row.chips(), first);
  row.setLinks({}, std::nullopt);
  EXPECT_TRUE(row.chips().empty());
  // Hiding the row is what frees its space, since a layout leaves out hidden widgets.
  EXPECT_TRUE(row.isHidden());
}

TEST_F(LinkProject, Gallery) {
  // One hint brings together a command, a named link to an existing file, a web address, a path
  // that does not exist and literal tags, which should appear as text in the picture.
  std::string hint =
      "Check `make test`, then read [the plan](docs/plan.md) and https://example.com/issues/42 — "
      "the old notes in gone/notes.md are <b>gone</b>.";
  // This local name hides the fixture's path method for the rest of the test.
  auto path = test::gallery("linked-text", [&](const test::Variant&) {
    auto box = std::make_unique<QWidget>();
    // The layout belongs to the box, and widgets added to it become children of the box, so
    // returning the box hands over everything created here.
    auto column = new QVBoxLayout(box.get());
    auto text = new LinkedTextView(hint, base, 12);
    column->addWidget(text);
    auto chips = new TaskLinkChips;
    chips->setLinks(chipLinks(hint, std::string("Waiting for the review in docs/"), base), base);
    column->addWidget(chips);
    box->setFixedWidth(320);
    return box;
  });
  EXPECT_TRUE(fs::exists(path));
}

}  // namespace
