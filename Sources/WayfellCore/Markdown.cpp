/*
 * Turns Markdown into HTML in two layers. Renderer walks the lines, collects neighbouring lines of
 * one kind into an open block and writes the block out when another kind, a blank line or the end
 * of the text follows. The text of each block except code then passes through inlineHTML, which
 * escapes it and replaces spans by regular expressions. The page function wraps a finished body in
 * a document and does not run the renderer itself.
 */
#include "WayfellCore/Markdown.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "Base/Text.hpp"
#include "WayfellCore/Brand.hpp"
#include "WayfellCore/L10n.hpp"

namespace murvo::Markdown {
namespace {

// Compiled once, on the first call, and shared afterwards. The enum below holds the indexes into
// this array, so a pattern and its enumerator have to be added, moved or removed together.
const Regex& pattern(int which) {
  static const Regex patterns[] = {
      Regex("`([^`]+)`"),
      Regex("\\*\\*([^*]+)\\*\\*"),
      Regex("(?<![\\w*])\\*([^*\\n]+)\\*(?![\\w*])"),
      Regex("\\[([^\\]]+)\\]\\(((?:https?://|mailto:)[^)\\s]+)\\)"),
      Regex("^#{1,6} "),
      Regex("^(-{3,}|\\*{3,})$"),
      Regex("^([-*+]|\\d+[.)]) "),
      Regex("^:?-{2,}:?$"),
  };
  return patterns[which];
}
enum { codeSpan, strong, emphasis, link, heading, rule, listItem, separatorCell };

// Length in bytes of a match of an anchored pattern at the start of the text.
std::optional<size_t> prefixLength(int which, std::string_view text) {
  // The length counts from the start of the text because the patterns used here begin with "^".
  auto match = pattern(which).firstMatch(text);
  if (!match) return std::nullopt;
  return match->end;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string inlineHTML(std::string_view text) {
  // Escaping comes first, since afterwards it would destroy the tags inserted here. It also turns
  // a double quote inside a link target into an entity, so the target cannot end the href
  // attribute early.
  std::string out = escape(text);
  out = pattern(codeSpan).replace(out, "<code>$1</code>");
  // Strong has to run before emphasis: "***a***" first becomes "*<strong>a</strong>*", whose
  // single stars the emphasis pattern can then match. The other way round, its lookbehind and
  // lookahead reject the neighbouring stars.
  out = pattern(strong).replace(out, "<strong>$1</strong>");
  out = pattern(emphasis).replace(out, "<em>$1</em>");
  return pattern(link).replace(out, "<a href=\"$2\">$1</a>");
}

// Strips the outer pipes, then splits at the inner ones: "| a | b |" gives "a" and "b". A piece of
// blanks stays as an empty cell, while two adjoining pipes give no cell between them. A line of
// pipes alone gives an empty row.
std::vector<std::string> tableCells(std::string_view line) {
  auto first = line.find_first_not_of('|');
  if (first == std::string_view::npos) return {};
  line = line.substr(first, line.find_last_not_of('|') - first + 1);
  std::vector<std::string> cells;
  size_t start = 0;
  while (start <= line.size()) {
    auto end = std::min(line.find('|', start), line.size());
    if (end > start) cells.push_back(Text::trimWhitespace(line.substr(start, end - start)));
    start = end + 1;
  }
  return cells;
}

// Holds the state of one document. At most one of paragraph_, list_, table_ and quote_ is open at
// a time, because each branch of line that fills one flushes the other three; a new kind of block
// has to keep to this, or blocks come out in the wrong order. While code_ is set, lines bypass all
// the other rules.
class Renderer {
 public:
  std::string render(std::string_view markdown) {
    size_t start = 0;
    while (start <= markdown.size()) {
      // A missing line feed counts as the end of the text, so the last line is handled too and
      // start then passes the size, which ends the loop.
      auto end = std::min(markdown.find('\n', start), markdown.size());
      auto raw = markdown.substr(start, end - start);
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      line(raw);
      start = end + 1;
    }
    // A fence that was never closed still gives its code block.
    if (code_) closeCode();
    flushAll();
    return joined(output_, "\n");
  }

 private:
  void line(std::string_view raw) {
    std::string text = Text::trimWhitespace(raw);
    bool fence = text.rfind("```", 0) == 0;
    if (code_) {
      if (fence) closeCode();
      else code_->emplace_back(raw);
      return;
    }
    if (fence) {
      flushAll();
      // Whatever follows the backticks on the opening line, such as a language name, is dropped.
      code_.emplace();
    } else if (text.empty()) {
      flushAll();
    } else if (auto hashes = prefixLength(heading, text)) {
      flushAll();
      // The match includes the blank after the hashes: "## " is 3 bytes long, which gives level 2.
      auto level = std::to_string(*hashes - 1);
      output_.push_back("<h" + level + ">" + inlineHTML(std::string_view(text).substr(*hashes)) + "</h" + level + ">");
    } else if (pattern(rule).contains(text)) {
      flushAll();
      output_.push_back("<hr>");
    } else if (text[0] == '|') {
      flushParagraph(), flushList(), flushQuote();
      table_.push_back(tableCells(text));
    } else if (text[0] == '>') {
      flushParagraph(), flushList(), flushTable();
      quote_.push_back(Text::trimWhitespace(std::string_view(text).substr(1)));
    } else if (auto marker = prefixLength(listItem, text)) {
      flushParagraph(), flushTable(), flushQuote();
      bool ordered = text[0] != '-' && text[0] != '*' && text[0] != '+';
      // A change between bullets and numbers starts a new list. Indented items join the open list
      // as items of the same level, because the marker is looked for in the trimmed text.
      if (!list_ || list_->ordered != ordered) {
        flushList();
        list_ = List{ordered, {}};
      }
      list_->items.push_back(text.substr(*marker));
    } else if (list_ && raw.rfind("  ", 0) == 0 && !list_->items.empty()) {
      // An indented line without a marker continues the last item: "- a" followed by "  b" gives
      // "a b". The indentation has to be read from raw, as text has lost it.
      list_->items.back() += " " + text;
    } else {
      flushList(), flushTable(), flushQuote();
      paragraph_.push_back(text);
    }
  }

  void closeCode() {
    output_.push_back("<pre><code>" + escape(joined(*code_, "\n")) + "</code></pre>");
    code_.reset();
  }
  void flushAll() { flushParagraph(), flushList(), flushTable(), flushQuote(); }
  void flushParagraph() {
    if (paragraph_.empty()) return;
    output_.push_back("<p>" + inlineHTML(joined(paragraph_, " ")) + "</p>");
    paragraph_.clear();
  }
  void flushQuote() {
    if (quote_.empty()) return;
    output_.push_back("<blockquote>" + inlineHTML(joined(quote_, " ")) + "</blockquote>");
    quote_.clear();
  }
  void flushList() {
    if (!list_) return;
    std::string tag = list_->ordered ? "ol" : "ul";
    std::string out = "<" + tag + ">";
    for (auto& item : list_->items) out += "<li>" + inlineHTML(item) + "</li>";
    output_.push_back(out + "</" + tag + ">");
    list_.reset();
  }
  void flushTable() {
    if (table_.empty()) return;
    std::string out = "<table><thead><tr>";
    // The first row is the head whatever it holds; separator rows are looked for from the second
    // row on.
    for (auto& cell : table_[0]) out += "<th>" + inlineHTML(cell) + "</th>";
    out += "</tr></thead><tbody>";
    for (size_t i = 1; i < table_.size(); ++i) {
      if (isSeparator(table_[i])) continue;
      out += "<tr>";
      for (auto& cell : table_[i]) out += "<td>" + inlineHTML(cell) + "</td>";
      out += "</tr>";
    }
    output_.push_back(out + "</tbody></table>");
    table_.clear();
  }
  // True for a row like "---", ":--:", and also for a row without cells, which therefore leaves no
  // empty table row behind.
  static bool isSeparator(const std::vector<std::string>& row) {
    for (auto& cell : row)
      if (!pattern(separatorCell).contains(cell)) return false;
    return true;
  }

  struct List {
    bool ordered;
    std::vector<std::string> items;
  };
  std::vector<std::string> output_, paragraph_, quote_;
  std::optional<List> list_;
  std::vector<std::vector<std::string>> table_;
  std::optional<std::vector<std::string>> code_;
};

// page writes each entry on a line of its own. Neighbouring literals without a comma between them
// form one entry.
constexpr const char* styleSheet[] = {
    ":root{color-scheme:light dark;--fg:#1d1d1f;--fg2:#6e6e73;--bg:#fff;--line:#e5e5ea;--code:#f2f2f7;--link:#0066cc}",
    "@media (prefers-color-scheme:dark){:root{--fg:#f2f2f7;--fg2:#98989d;--bg:#1c1c1e;--line:#38383a;--code:#2c2c2e;"
    "--link:#4da3ff}}",
    "body{font:16px/1.55 -apple-system,BlinkMacSystemFont,sans-serif;color:var(--fg);background:var(--bg);"
    "max-width:760px;margin:40px auto;padding:0 20px}",
    "header{color:var(--fg2);font-size:13px;margin-bottom:6px}h1,h2,h3{line-height:1.25}h1{font-size:28px;"
    "margin:.2em 0 .6em}",
    "a{color:var(--link)}code{font:13px ui-monospace,Menlo,monospace;background:var(--code);padding:1px 5px;"
    "border-radius:4px}",
    "pre{background:var(--code);padding:12px 14px;border-radius:8px;overflow:auto}pre code{padding:0;background:none}",
    "table{border-collapse:collapse;width:100%;margin:1em 0;font-size:14px}th,td{border-bottom:1px solid "
    "var(--line);padding:6px 8px;text-align:left;vertical-align:top}",
    "blockquote{border-left:3px solid var(--line);margin:1em 0;padding:.2em 1em;color:var(--fg2)}hr{border:0;"
    "border-top:1px solid var(--line);margin:2em 0}",
};

}  // namespace

// Goes through the input once, so the "&" of an entity just written is not escaped again. As
// single quotes stay, the result fits only attributes in double quotes.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Broken UTF-8 is repaired before any pattern sees the text. Each call gets a new Renderer, so no
// open block carries over.
std::string html(std::string_view markdown) { return Renderer().render(Text::repairUTF8(markdown)); }

// Title and subtitle are plain text and escaped here, but the body goes in unchanged: it has to be
// HTML already, such as the result of html.
std::string page(std::string_view title, std::string_view subtitle, std::string_view body) {
  std::string out = "<!doctype html><html lang=\"";
  out += L10n::isEnglish() ? "en" : "de";
  out +=
      "\"><head><meta charset=\"utf-8\">\n<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\"><title>";
  out += escape(title) + "</title>\n<style>\n";
  for (auto* line : styleSheet) out += std::string(line) + "\n";
  out += "</style></head><body><header>" + std::string(Brand::name) + " · " + escape(subtitle) + "</header><h1>" +
         escape(title) + "</h1>\n";
  out += std::string(body) + "\n</body></html>";
  return out;
}

}  // namespace murvo::Markdown
