/*
 * Compares the HTML made from small pieces of Markdown with the exact text expected, first for
 * block rules, then for inline ones, and finally checks the whole page wrapped around a finished
 * body. The two tables share one row type, and each row is converted on its own, so a case can be
 * added without touching the tests. Only the page test depends on the interface language.
 */
#include <gtest/gtest.h>

#include "Support/ScopedLanguage.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Markdown.hpp"

using namespace murvo;

namespace {

struct Case {
  const char* name;
  const char* markdown;
  const char* html;
};

// Several rows pin simplifications. Nested items are flattened into the outer list, and an
// indented line joins the item before it. Trailing hashes stay in a heading, a rule needs three
// characters, and a short table row is not filled up with empty cells. Text in a fence keeps its
// indent and its asterisks and is only escaped; a fence that is never closed runs to the end.
const Case blockCases[] = {
    {"empty text", "", ""},
    {"paragraph lines joined", "first line\nsecond line\n\nnext", "<p>first line second line</p>\n<p>next</p>"},
    {"carriage returns stripped", "one\r\ntwo\r\n\r\n# Head\r\n", "<p>one two</p>\n<h1>Head</h1>"},
    {"headings and trailing hashes", "## Plan ##\n###### six", "<h2>Plan ##</h2>\n<h6>six</h6>"},
    {"seven hashes are a paragraph", "####### word", "<p>####### word</p>"},
    {"rules", "text\n---\n--\n***", "<p>text</p>\n<hr>\n<p>--</p>\n<hr>"},
    {"flat list with nested item and continuation", "- a\n  - b\n  more\n- c",
     "<ul><li>a</li><li>b more</li><li>c</li></ul>"},
    {"indented line after paragraph", "para\n  indented", "<p>para indented</p>"},
    {"list kind switch", "- a\n1. b\n2) c", "<ul><li>a</li></ul>\n<ol><li>b</li><li>c</li></ol>"},
    {"table with separator", "| A | B |\n|:--|--:|\n| 1 | 2 |\n| 3 |",
     "<table><thead><tr><th>A</th><th>B</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr>"
     "<tr><td>3</td></tr></tbody></table>"},
    {"single row table", "| only |", "<table><thead><tr><th>only</th></tr></thead><tbody></tbody></table>"},
    {"quote lines joined", "> one\n>two\ntext", "<blockquote>one two</blockquote>\n<p>text</p>"},
    {"fenced code escaped and raw", "```swift\n  a < b && **c**\n```\nafter",
     "<pre><code>  a &lt; b &amp;&amp; **c**</code></pre>\n<p>after</p>"},
    {"unclosed fence", "text\n```\n# not a heading\n- x", "<p>text</p>\n<pre><code># not a heading\n- x</code></pre>"},
    {"invalid UTF-8 is repaired", "1. \xff item\n# \xfe", "<ol><li>\xef\xbf\xbd item</li></ol>\n<h1>\xef\xbf\xbd</h1>"},
    {"html is escaped", "<b>\"x\" & 'y'</b>", "<p>&lt;b&gt;&quot;x&quot; &amp; 'y'&lt;/b&gt;</p>"},
};

// Web and mail addresses become links, while a relative target leaves the source text as it was.
// The ampersand in an address is escaped once, not twice.
const Case inlineCases[] = {
    {"code span", "use `make`", "<p>use <code>make</code></p>"},
    {"strong inside code still applies", "`**x**`", "<p><code><strong>x</strong></code></p>"},
    {"strong and emphasis", "**bold** and *it*", "<p><strong>bold</strong> and <em>it</em></p>"},
    {"asterisk next to a word is no emphasis", "a*b*c **x*", "<p>a*b*c **x*</p>"},
    {"underscores stay", "_x_", "<p>_x_</p>"},
    {"web link", "[Site](https://x.org/a?b=1&c=2)", "<p><a href=\"https://x.org/a?b=1&amp;c=2\">Site</a></p>"},
    {"mail link", "[me](mailto:a@b.c)", "<p><a href=\"mailto:a@b.c\">me</a></p>"},
    {"relative link stays", "[file](docs/a.md)", "<p>[file](docs/a.md)</p>"},
};

}  // namespace

TEST(Markdown, BlockRules) {
  for (auto& c : blockCases) EXPECT_EQ(Markdown::html(c.markdown), c.html) << c.name;
}

TEST(Markdown, InlineRules) {
  for (auto& c : inlineCases) EXPECT_EQ(Markdown::html(c.markdown), c.html) << c.name;
}

TEST(Markdown, PageEscapesTitleAndFollowsLanguage) {
  test::ScopedLanguage language("en");
  std::string page = Markdown::page("A < B & C", "proj", "<p>x</p>");
  // rfind with position 0 can match only at the very start, so this checks a prefix without
  // searching the whole page.
  EXPECT_EQ(page.rfind("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">\n<meta name=\"viewport\" "
                       "content=\"width=device-width, initial-scale=1\"><title>A &lt; B &amp; C</title>\n<style>\n"
                       ":root{color-scheme:light dark;",
                       0),
            0u);
  // The title is escaped in both the head and the heading, whereas the body goes in unchanged and
  // must already be HTML.
  EXPECT_NE(page.find("margin:2em 0}\n</style></head><body><header>dunmerrow Murvo · proj</header>"
                      "<h1>A &lt; B &amp; C</h1>\n<p>x</p>\n</body></html>"),
            std::string::npos);
  // The body passed in has no line feed, so all 13 belong to the frame; a line added to the styles
  // changes this number.
  EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 13);
  L10n::setSetting("de");
  EXPECT_NE(Markdown::page("t", "s", "").find("<html lang=\"de\">"), std::string::npos);
}
