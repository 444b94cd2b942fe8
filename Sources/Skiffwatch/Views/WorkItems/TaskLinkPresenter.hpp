#pragma once
// What links in session-written texts look like and do, as pure functions: the copy links of code spans and
// commands, the rich text of a linked text, the chips of a card, a chip's label, help and menu, and what a
// click may do on this computer. A session writes these texts, so only web and mail addresses and plain
// files (or folders) inside the project open; anything else is copied instead of run.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Skiffwatch/Views/Controls/Theme.hpp"
#include "WayfellCore/TaskLinks.hpp"

namespace murvo {

namespace TaskLinkActions {

inline constexpr std::string_view copyScheme = "wayfell-copy";

// "wayfell-copy:" and the percent-encoded text; none for a text beginning with "//" (it would read as a host).
std::optional<std::string> copyLink(std::string_view text);
// The text of a copy link; none when the link is not one or cannot be decoded.
std::optional<std::string> decodeCopyLink(std::string_view link);

// What a click does: open a web address or a path with the desktop's handler, put a text on the clipboard, or
// nothing.
struct Outcome {
  enum class Kind { open, copy, nothing };
  Kind kind = Kind::nothing;
  std::string value;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// A click on a link inside linked text; `project` is the folder whose files may open.
Outcome forUrl(std::string_view url, const std::optional<std::string>& project);
// A click on a chip; only the link's target and kind count.
Outcome forLink(const TaskLink& link, const std::optional<std::string>& project);
// The nearest existing folder above a missing path ("/" at the latest); none for a relative path whose
// folders do not exist.
std::optional<std::string> nearestFolder(const std::string& target);

}  // namespace TaskLinkActions

// The rich text of a linked text: plain text escaped, code spans in a monospaced font at `size` − 0.5 as copy
// links in `fg`, link labels in `link` (`fg3` for a missing path). Nothing of the input becomes markup.
std::string linkedTextHtml(const LinkedText& text, qreal size, const Theme& theme);
// The first `characters` characters (as the user sees them) of the text as shown, then `ending`; a link or code
// span cut short keeps its target.
LinkedText shownPrefix(const LinkedText& text, std::size_t characters, const std::string& ending);

// The links of a card's chip row: the hint's links and code spans, then the waiting text's links without its
// commands, each id once, at most six.
std::vector<TaskLink> chipLinks(const std::optional<std::string>& hint, const std::optional<std::string>& waiting,
                                const std::optional<std::string>& base);
inline constexpr std::size_t maxChips = 6;

struct ChipLook {
  std::string symbol;
  ThemeColor color;
  std::string label;
  std::string help;
  bool monospaced = false;
};
ChipLook chipLook(const TaskLink& link);
// A command label longer than 30 characters as "…" and its last 28; every other label unchanged.
std::string chipLabel(const TaskLink& link);

// One entry of a chip's context menu.
struct ChipMenuEntry {
  enum class Action { perform, copy, reveal };
  std::string title;
  Action action;
  bool flashes = false;  // the chip shows "Copied" afterwards
};
std::vector<ChipMenuEntry> chipMenu(TaskLink::Kind kind);

}  // namespace murvo
