/*
 * Decides what a link in a session's text does when activated, and how such text and its link
 * chips look. linkedTextHtml writes segments as HTML; commands and code get an href of the private
 * copy scheme, which forUrl later decodes back into text to copy. forLink makes the same kind of
 * decision for a parsed link without going through a URL. Both send local paths through forPath,
 * so the rule for opening is kept in one place. Opening and copying themselves are left to the
 * caller, which receives an Outcome.
 */
#include "Skiffwatch/Views/WorkItems/TaskLinkPresenter.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "Base/Text.hpp"
#include "Skiffwatch/Views/Files/FileBrowserPresenter.hpp"
#include "WayfellCore/L10n.hpp"
#include "WayfellCore/Markdown.hpp"

namespace murvo {

namespace {

// A command of 31 characters is cut to an ellipsis and its last 28, 29 in all; one of 30 stays
// whole.
constexpr std::size_t longCommand = 30;
constexpr std::size_t commandTail = 28;

bool isWebAddress(std::string_view url) {
  std::string low = Text::lowercased(url.substr(0, std::min<std::size_t>(url.size(), 8)));
  return low.starts_with("http://") || low.starts_with("https://") || low.starts_with("mailto:");
}

bool exists(const std::string& path) {
  struct stat status {};
  // lstat does not follow a symbolic link, so a link whose target is gone still counts as
  // existing.
  return !path.empty() && lstat(path.c_str(), &status) == 0;
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives an empty string, which ends
// the climb in nearestFolder.
std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A local path opens only when it is a plain file or a folder inside the project; anything else a session
// names (a program, a launcher, a link out of the project, a file elsewhere) is copied for the user to judge.
TaskLinkActions::Outcome forPath(const std::string& path, const std::optional<std::string>& project) {
  using Outcome = TaskLinkActions::Outcome;
  // Without a project there is no folder to measure against, so the path is copied.
  if (project && FileBrowser::opening(path, *project) == FileBrowser::Opening::open) return {Outcome::Kind::open, path};
  return {Outcome::Kind::copy, path};
}

std::string fileURLPath(std::string_view url) {
  // The caller has already matched the seven characters, in any case; a shorter text would make
  // substr throw.
  std::string_view rest = url.substr(std::string_view("file://").size());
  if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
  return std::string(rest);
}

std::string escaped(std::string_view text) { return Markdown::escape(text); }
// A text of the status as shown: without control characters and bidirectional overrides (see qtext), escaped.
std::string shown(std::string_view text) {
  return escaped(Text::withoutControls(text, Text::KeptControls::tabAndLineFeed));
}

// HexArgb puts the alpha first, as in "#ff336699" for an opaque colour.
std::string colorName(const QColor& color) { return color.name(QColor::HexArgb).toStdString(); }

std::string anchor(const std::optional<std::string>& href, const std::string& style, const std::string& inner) {
  // Without an href the text becomes a plain span, so it keeps its colour but cannot be clicked.
  if (!href) return "<span style=\"" + style + "\">" + inner + "</span>";
  return "<a href=\"" + escaped(*href) + "\" style=\"text-decoration: none; " + style + "\">" + inner + "</a>";
}

}  // namespace

namespace TaskLinkActions {

std::optional<std::string> copyLink(std::string_view text) {
  // After the scheme, "//" would introduce a host instead of a path. decodeCopyLink refuses the
  // same form, so the two must change together.
  if (text.starts_with("//")) return std::nullopt;
  return std::string(copyScheme) + ":" + TaskLinkParser::percentEncodedPath(text);
}

std::optional<std::string> decodeCopyLink(std::string_view link) {
  std::string prefix = std::string(copyScheme) + ":";
  if (!link.starts_with(prefix)) return std::nullopt;
  std::string_view path = link.substr(prefix.size());
  // A bare "?" or "#" would start a query or fragment, so the rest would not be one path; such a
  // link is refused, not cut.
  if (path.starts_with("//") || path.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  return TaskLinkParser::percentDecoded(path);
}

Outcome forUrl(std::string_view url, const std::optional<std::string>& project) {
  // Tested first, so that a copy link is decoded and not copied as a raw URL by the last line.
  if (url.starts_with(std::string(copyScheme) + ":")) {
    auto text = decodeCopyLink(url);
    if (!text) return {};
    return {Outcome::Kind::copy, *text};
  }
  if (isWebAddress(url)) return {Outcome::Kind::open, std::string(url)};
  if (Text::lowercased(url.substr(0, std::min<std::size_t>(url.size(), 7))) == "file://") {
    // Decoded before the check, so that forPath judges the real file name: "%20" has become a
    // space by then.
    auto path = TaskLinkParser::percentDecoded(fileURLPath(url));
    if (!path) return {};
    return forPath(*path, project);
  }
  // Any other scheme is handed back to be copied, never opened.
  return {Outcome::Kind::copy, std::string(url)};
}

std::optional<std::string> nearestFolder(const std::string& target) {
  // For "/p/a/b.txt" with only "/p" present, the candidates are "/p/a" and then "/p". The climb
  // ends at "/" at the latest; a name without a slash has no parent and gives no folder.
  std::string candidate = parentOf(target);
  while (!candidate.empty() && candidate != "/" && !exists(candidate)) candidate = parentOf(candidate);
  if (candidate.empty()) return std::nullopt;
  return candidate;
}

Outcome forLink(const TaskLink& link, const std::optional<std::string>& project) {
  switch (link.kind) {
    case TaskLink::Kind::web:
      // Needs both a URL that can be formed and one of the web prefixes; otherwise the default
      // outcome is returned.
      if (!link.url() || !isWebAddress(link.target)) return {};
      return {Outcome::Kind::open, link.target};
    case TaskLink::Kind::file:
    case TaskLink::Kind::folder:
      return forPath(link.target, project);
    case TaskLink::Kind::missing: {
      auto folder = nearestFolder(link.target);
      if (!folder) return {};
      Outcome outcome = forPath(*folder, project);
      // If the nearest folder may not be opened, the user gets the path that was named, not the
      // folder found in its place.
      if (outcome.kind == Outcome::Kind::copy) outcome.value = link.target;
      return outcome;
    }
    case TaskLink::Kind::command:
      return {Outcome::Kind::copy, link.target};
  }
  return {};
}

}  // namespace TaskLinkActions

std::string linkedTextHtml(const LinkedText& text, qreal size, const Theme& theme) {
  // pre-wrap keeps the line feeds and repeated spaces that HTML would otherwise fold into one
  // space.
  std::string out = "<span style=\"white-space: pre-wrap\">";
  for (const LinkedText::Segment& segment : text.segments) {
    switch (segment.kind) {
      case LinkedText::Segment::Kind::text:
        out += shown(segment.text);
        break;
      case LinkedText::Segment::Kind::code: {
        // The style ends up inside a double-quoted attribute, so the font name takes single
        // quotes.
        std::string style =
            "font-family: 'DejaVu Sans Mono', monospace; font-size: " + QString::number(size - 0.5).toStdString() +
            "px; color: " + colorName(theme.fg) + ";";
        out += anchor(TaskLinkActions::copyLink(segment.text), style, shown(segment.text));
        break;
      }
      case LinkedText::Segment::Kind::link: {
        const TaskLink& link = segment.link;
        // A command has no address to follow, so its link carries the text to copy.
        std::optional<std::string> href =
            link.kind == TaskLink::Kind::command ? TaskLinkActions::copyLink(link.target) : link.url();
        QColor color = link.kind == TaskLink::Kind::missing ? theme.fg3 : theme.link;
        out += anchor(href, "color: " + colorName(color) + ";", shown(link.label));
        break;
      }
    }
  }
  return out + "</span>";
}

// Counts characters across segments: with 5 allowed, "abc" and "defgh" become "abc" and "de",
// followed by the ending. The ending is added even when nothing was cut, so the caller decides
// whether a cut is needed.
LinkedText shownPrefix(const LinkedText& text, std::size_t characters, const std::string& ending) {
  LinkedText cut;
  for (const LinkedText::Segment& segment : text.segments) {
    if (characters == 0) break;
    LinkedText::Segment part = segment;
    // A link is measured and cut by its label; its target stays whole, so a shortened link still
    // leads to the same place.
    std::string& shown = part.kind == LinkedText::Segment::Kind::link ? part.link.label : part.text;
    std::size_t length = Text::length(shown);
    if (length > characters) shown = Text::prefix(shown, characters);
    // The min stops the unsigned count at 0, where a plain subtraction would wrap to a huge
    // number.
    characters -= std::min(length, characters);
    cut.segments.push_back(std::move(part));
  }
  cut.segments.push_back(LinkedText::Segment::plainText(ending));
  return cut;
}

std::vector<TaskLink> chipLinks(const std::optional<std::string>& hint, const std::optional<std::string>& waiting,
                                const std::optional<std::string>& base) {
  std::vector<TaskLink> all;
  if (hint) all = TaskLinkParser::parse(*hint, base).links();
  if (waiting) {
    // Commands count as chips only when they come from the hint; from the waiting text they are
    // dropped.
    for (TaskLink& link : TaskLinkParser::parse(*waiting, base).links())
      if (link.kind != TaskLink::Kind::command) all.push_back(std::move(link));
  }
  std::vector<TaskLink> chips;
  std::set<std::string> seen;
  for (TaskLink& link : all) {
    // The first link with an id wins, so a hint's link comes before the same one in the waiting
    // text, and repeats do not use up the limit.
    if (!seen.insert(link.id()).second) continue;
    chips.push_back(std::move(link));
    if (chips.size() == maxChips) break;
  }
  return chips;
}

std::string chipLabel(const TaskLink& link) {
  if (link.kind != TaskLink::Kind::command || Text::length(link.label) <= longCommand) return link.label;
  return "\u2026" + Text::suffix(link.label, commandTail);
}

// The tooltip carries the full target, so a command shortened by chipLabel can still be read
// whole.
ChipLook chipLook(const TaskLink& link) {
  switch (link.kind) {
    case TaskLink::Kind::web:
      return {"arrow.up.right", &Theme::link, chipLabel(link), link.target};
    case TaskLink::Kind::file:
      return {"doc", &Theme::fg, chipLabel(link), link.target};
    case TaskLink::Kind::folder:
      return {"folder", &Theme::fg, chipLabel(link), link.target};
    case TaskLink::Kind::missing:
      return {"questionmark.folder", &Theme::fg3, chipLabel(link), L("Nicht gefunden: ", "Not found: ") + link.target};
    case TaskLink::Kind::command:
      return {"doc.on.doc", &Theme::fg, chipLabel(link), L("Klick kopiert: ", "Click copies: ") + link.target, true};
  }
  return {};
}

std::vector<ChipMenuEntry> chipMenu(TaskLink::Kind kind) {
  using Action = ChipMenuEntry::Action;
  switch (kind) {
    case TaskLink::Kind::web:
      return {{L("Im Browser öffnen", "Open in browser"), Action::perform},
              {L("Adresse kopieren", "Copy address"), Action::copy}};
    case TaskLink::Kind::file:
    case TaskLink::Kind::folder:
      return {{L("Öffnen", "Open"), Action::perform},
              {L("Im Dateimanager zeigen", "Show in file manager"), Action::reveal},
              {L("Pfad kopieren", "Copy path"), Action::copy}};
    // Nothing exists at the path, so opening and revealing are not offered.
    case TaskLink::Kind::missing:
      return {{L("Pfad kopieren", "Copy path"), Action::copy}};
    case TaskLink::Kind::command:
      return {{L("Kopieren", "Copy"), Action::copy, true}};
  }
  return {};
}

}  // namespace murvo
