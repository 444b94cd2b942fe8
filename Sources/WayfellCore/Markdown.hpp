#pragma once
// Renders the Markdown of a report into a stand-alone HTML page: a small fixed set of block and inline
// rules, one pass over the lines, every "<", ">", "&" and double quote of the input escaped.
#include <string>
#include <string_view>

namespace murvo::Markdown {

// The HTML body for a Markdown text (no line feed at its end).
std::string html(std::string_view markdown);

// A complete HTML document around `body`, with the built-in light/dark style sheet.
std::string page(std::string_view title, std::string_view subtitle, std::string_view body);

// "&", "<", ">" and the double quote as HTML entities; single quotes stay.
std::string escape(std::string_view text);

}  // namespace murvo::Markdown
